// The codec plug-in manager: finds "kelx_sound_*.dll" / "kelx_video_*.dll"
// libraries, takes each one's IDllBase from its "GetDllIfBase" export,
// initialises it, checks its kind and version and keeps the accepted ones in
// load order. It has no lock: the factory loads and unloads on its Init and
// Shutdown thread, and the list is only read in between.
#pragma once

#include <vector>

#include <tarn/app_log.h>
#include <tarn/codec_plugin.h>

#include "runtime/app/object_block.h"

// An entry of a load: the file name relative to the folder (NUL-terminated).
struct DLL_MODULE_NAME {
    char fileName[128];
    char reserved[128];   // zero in every entry the library builds
};
static_assert(sizeof(DLL_MODULE_NAME) == 256, "DLL_MODULE_NAME is 256 bytes");

// One accepted module.
struct DLL_MODULE {
    IDllBase* base;          // owned by the module, valid while it is loaded; not counted
    char fileName[260];
    char description[260];   // IDllBase::GetName in the thread's ANSI code page
    HMODULE module;
};
static_assert(sizeof(DLL_MODULE) == 528, "DLL_MODULE is 528 bytes");

// The caller's list of modules for LoadFromList (an element tree of the
// host's, outside the library).
#undef INTERFACE
#define INTERFACE IDllListItem
DECLARE_INTERFACE_(IDllListItem, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, IsNamed)(THIS_ const WCHAR* name) PURE;
    // Text of the attribute, or NULL; valid while the item is held.
    STDMETHOD_(const WCHAR*, GetAttribute)(THIS_ const WCHAR* name) PURE;
};

#undef INTERFACE
#define INTERFACE IDllList
DECLARE_INTERFACE_(IDllList, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetCount)(THIS) PURE;
    // The item with one reference, or NULL.
    STDMETHOD_(IDllListItem*, GetItem)(THIS_ int index) PURE;
};

#undef INTERFACE
#define INTERFACE IDllManager
DECLARE_INTERFACE_(IDllManager, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetModuleCount)(THIS) PURE;
    STDMETHOD_(const char*, GetModuleDescription)(THIS_ int index) PURE;
    STDMETHOD_(const char*, GetModuleFileName)(THIS_ int index) PURE;
    STDMETHOD_(IDllBase*, GetModule)(THIS_ int index) PURE;
    STDMETHOD_(void*, FindInterface)(THIS_ REFIID iid) PURE;
    STDMETHOD_(void, LoadFromList)(THIS_ const char* folder, IDllList* list, unsigned kind,
                                   unsigned minVersion, IAppLog* logSink, int option) PURE;
    STDMETHOD_(void, LoadModules)(THIS_ const char* folder, const DLL_MODULE_NAME* entries,
                                  int count, unsigned kind, unsigned minVersion,
                                  IAppLog* logSink, int option) PURE;
    STDMETHOD_(void, LoadFolder)(THIS_ const char* folder, const char* pattern, unsigned kind,
                                 unsigned minVersion, IAppLog* logSink, int option) PURE;
    STDMETHOD_(const char*, GetFolder)(THIS) PURE;
    STDMETHOD_(void, UnloadAll)(THIS) PURE;
    STDMETHOD_(BOOL, IsLoaded)(THIS) PURE;
};

#undef INTERFACE
#define INTERFACE IDllManagerEx
DECLARE_INTERFACE_(IDllManagerEx, IDllManager)
{
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
    STDMETHOD_(int, GetModules)(THIS_ IDllBase** bases, int max) PURE;
};
#undef INTERFACE

extern const IID IID_IDllManager;
extern const IID IID_IDllManagerEx;

// TRUE when kind or minVersion is 0 or base is NULL; otherwise the module's
// IDllVersion must report that kind and at least that version (unsigned).
BOOL CheckModuleVersion(IDllBase* base, unsigned kind, unsigned minVersion);

class CDllManager : public CUnknownObject<CDllManager, IDllManagerEx> {
public:
    static REFIID Iid() { return IID_IDllManagerEx; }

    // The folder becomes the host executable's drive and directory.
    CDllManager();
    // Frees the list only: nothing is uninitialised or unloaded.
    ~CDllManager() = default;

    int STDMETHODCALLTYPE GetModuleCount() override;
    const char* STDMETHODCALLTYPE GetModuleDescription(int index) override;
    const char* STDMETHODCALLTYPE GetModuleFileName(int index) override;
    IDllBase* STDMETHODCALLTYPE GetModule(int index) override;
    void* STDMETHODCALLTYPE FindInterface(REFIID iid) override;
    void STDMETHODCALLTYPE LoadFromList(const char* folder, IDllList* list, unsigned kind,
                                        unsigned minVersion, IAppLog* logSink, int option) override;
    void STDMETHODCALLTYPE LoadModules(const char* folder, const DLL_MODULE_NAME* entries, int count,
                                       unsigned kind, unsigned minVersion, IAppLog* logSink,
                                       int option) override;
    void STDMETHODCALLTYPE LoadFolder(const char* folder, const char* pattern, unsigned kind,
                                      unsigned minVersion, IAppLog* logSink, int option) override;
    const char* STDMETHODCALLTYPE GetFolder() override;
    void STDMETHODCALLTYPE UnloadAll() override;
    BOOL STDMETHODCALLTYPE IsLoaded() override;
    int STDMETHODCALLTYPE GetModules(IDllBase** bases, int max) override;
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Limits of the fixed buffers: a file name must be shorter than
    // kMaxFileName characters, folder + separator + name at most kMaxPath;
    // longer ones are skipped, never cut. Log texts are cut to kMaxLogText.
    static constexpr size_t kMaxFileName = 128;
    static constexpr size_t kMaxPath = 259;
    static constexpr size_t kMaxLogText = 255;

private:
    void Log(IAppLog* sink, const char* first, const char* second);
    bool LoadOne(const char* fileName, const char* path, unsigned kind, unsigned minVersion,
                 IAppLog* logSink, int option);

    BOOL m_loaded = FALSE;
    char m_source[1] = {};        // source text of the log lines: empty
    char m_folder[260] = {};      // with its trailing backslash
    std::vector<DLL_MODULE> m_modules;
};
