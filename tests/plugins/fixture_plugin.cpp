// A codec plug-in for the loader's tests. One build serves many cases: the
// file name it is copied under chooses its answers, so a test folder can hold
// several differently behaving plug-ins. Every call the loader makes is
// written to the host program's journal ("TarnFixtureJournal" exported by
// the test program), as "<file name>:<event>".
//
// Name tokens: _k4 kind 4; _v0 version 0; _nover no IDllVersion; _initfail
// Initialize fails; _nullbase GetDllIfBase gives NULL; _plain no optional
// loader interfaces; _longname a display name of 300 characters.
#include <initguid.h>
#include <tarn/codec_plugin.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#ifdef TARN_FIXTURE_NEEDS_DEP
extern "C" __declspec(dllimport) int __stdcall FixtureDepAnswer();
#endif

namespace {

HMODULE g_self;
char g_name[MAX_PATH];   // lower-case file name of this copy

bool Has(const char* token) {
    return strstr(g_name, token) != nullptr;
}

void Journal(const char* event) {
    typedef void (*JournalFn)(const char*);
    auto journal = reinterpret_cast<JournalFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "TarnFixtureJournal")));
    if (journal) {
        std::string line = std::string(g_name) + ":" + event;
        journal(line.c_str());
    }
}

// Every object of the fixture counts into one number, journalled at
// Uninitialize: the loader must give back what it took.
volatile LONG g_references = 0;

class CFixtureVersion : public IDllVersion {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&g_references); }
    int STDMETHODCALLTYPE GetKind() override { return Has("_k4") ? 4 : 3; }
    int STDMETHODCALLTYPE GetVersion() override { return Has("_v0") ? 0 : 2; }
};

class CFixtureLogSink : public IDllLogSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&g_references); }
    void STDMETHODCALLTYPE SetLogSink(IAppLog* log) override {
        Journal(log ? "SetLogSink set" : "SetLogSink null");
    }
};

class CFixtureOption : public IDllOption {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&g_references); }
    void STDMETHODCALLTYPE SetOption(int option) override {
        char line[64];
        snprintf(line, sizeof line, "SetOption %d", option);
        Journal(line);
    }
};

CFixtureVersion g_version;
CFixtureLogSink g_logSink;
CFixtureOption g_option;

class CFixtureBase : public IDllBase {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!Has("_plain") && IsEqualGUID(iid, IID_IDllLogSink))
            *out = static_cast<IDllLogSink*>(&g_logSink);
        else if (!Has("_plain") && IsEqualGUID(iid, IID_IDllOption))
            *out = static_cast<IDllOption*>(&g_option);
        else if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDllBase))
            *out = static_cast<IDllBase*>(this);
        if (!*out)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&g_references); }
    BOOL STDMETHODCALLTYPE Initialize() override {
#ifdef TARN_FIXTURE_NEEDS_DEP
        Journal(FixtureDepAnswer() == 42 ? "Initialize dep" : "Initialize dep-wrong");
#else
        Journal("Initialize");
#endif
        return Has("_initfail") ? FALSE : TRUE;
    }
    void STDMETHODCALLTYPE Uninitialize() override {
        char line[64];
        snprintf(line, sizeof line, "Uninitialize refs=%ld", g_references);
        Journal(line);
    }
    void* STDMETHODCALLTYPE GetInterface(REFIID iid) override {
        if (IsEqualGUID(iid, IID_IDllVersion) && !Has("_nover"))
            return static_cast<IDllVersion*>(&g_version);
        return nullptr;
    }
    const WCHAR* STDMETHODCALLTYPE GetName() override {
        Journal("GetName");
        if (Has("_longname")) {
            static WCHAR longName[301];
            for (int i = 0; i < 300; ++i)
                longName[i] = static_cast<WCHAR>(L'A' + i % 26);
            return longName;
        }
        static WCHAR name[MAX_PATH + 8] = L"Fixture ";
        MultiByteToWideChar(CP_ACP, 0, g_name, -1, name + 8, MAX_PATH);
        return name;
    }
};

CFixtureBase g_base;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        char path[MAX_PATH];
        GetModuleFileNameA(instance, path, MAX_PATH);
        const char* slash = strrchr(path, '\\');
        strcpy(g_name, slash ? slash + 1 : path);
        for (char* c = g_name; *c; ++c)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        Journal("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Journal("detach");
    }
    return TRUE;
}

extern "C" IDllBase* STDMETHODCALLTYPE GetDllIfBase() {
    Journal("GetDllIfBase");
    return Has("_nullbase") ? nullptr : &g_base;
}
