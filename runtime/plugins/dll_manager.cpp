#include "runtime/plugins/dll_manager.h"

#include <string.h>

#include <string>

#include "runtime/settings/host_folder.h"

// {9136CE4C-F33E-485D-B5D8-DA5A17ADEC27}
const IID IID_IDllManager = {0x9136CE4C, 0xF33E, 0x485D, {0xB5, 0xD8, 0xDA, 0x5A, 0x17, 0xAD, 0xEC, 0x27}};
// {0A47BA81-0AE8-49AD-B7B0-5B255EF59EA3}
const IID IID_IDllManagerEx = {0x0A47BA81, 0x0AE8, 0x49AD, {0xB7, 0xB0, 0x5B, 0x25, 0x5E, 0xF5, 0x9E, 0xA3}};

namespace {

typedef IDllBase*(STDMETHODCALLTYPE* GetDllIfBaseProc)();

// Copies a NUL-terminated text into a fixed field when it fits with its NUL.
bool CopyIfFits(char* field, size_t fieldSize, const char* text) {
    size_t length = strnlen(text, fieldSize);
    if (length >= fieldSize)
        return false;
    memcpy(field, text, length + 1);
    return true;
}

// The wide name in the thread's ANSI code page, cut at a character boundary
// to fit `size` bytes with its NUL.
void ConvertDescription(const WCHAR* name, char* out, int size) {
    out[0] = '\0';
    if (!name)
        return;
    // Every character takes at least one byte, so at most size - 1 of them
    // can fit; from there shorten until the conversion fits.
    int length = static_cast<int>(wcsnlen(name, size - 1));
    for (; length > 0; --length) {
        if (IS_HIGH_SURROGATE(name[length - 1]))
            continue;   // never end between the halves of a surrogate pair
        int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, name, length, out, size - 1, nullptr, nullptr);
        if (bytes > 0) {
            out[bytes] = '\0';
            return;
        }
    }
    out[0] = '\0';
}

// The folder with a backslash after it unless it already ends with one.
std::string WithSeparator(const char* folder) {
    std::string text = folder ? folder : "";
    if (text.empty() || text.back() != '\\')
        text += '\\';
    return text;
}

}  // namespace

BOOL CheckModuleVersion(IDllBase* base, unsigned kind, unsigned minVersion) {
    if (kind == 0 || minVersion == 0 || !base)
        return TRUE;
    auto* version = static_cast<IDllVersion*>(base->GetInterface(IID_IDllVersion));
    if (!version)
        return FALSE;
    if (static_cast<unsigned>(version->GetKind()) != kind)
        return FALSE;
    return static_cast<unsigned>(version->GetVersion()) >= minVersion;
}

CDllManager::CDllManager() {
    std::string folder;
    if (GetHostDriveAndDirectory(&folder))
        CopyIfFits(m_folder, sizeof m_folder, folder.c_str());
}

int STDMETHODCALLTYPE CDllManager::GetModuleCount() {
    return static_cast<int>(m_modules.size());
}

const char* STDMETHODCALLTYPE CDllManager::GetModuleDescription(int index) {
    if (index < 0 || index >= GetModuleCount())
        return nullptr;
    return m_modules[index].description;
}

const char* STDMETHODCALLTYPE CDllManager::GetModuleFileName(int index) {
    if (index < 0 || index >= GetModuleCount())
        return nullptr;
    return m_modules[index].fileName;
}

IDllBase* STDMETHODCALLTYPE CDllManager::GetModule(int index) {
    if (index < 0 || index >= GetModuleCount())
        return nullptr;
    return m_modules[index].base;
}

int STDMETHODCALLTYPE CDllManager::GetModules(IDllBase** bases, int max) {
    if (!bases || max <= 0)
        return 0;
    int count = GetModuleCount() < max ? GetModuleCount() : max;
    for (int i = 0; i < count; ++i)
        bases[i] = m_modules[i].base;
    return count;
}

void* STDMETHODCALLTYPE CDllManager::FindInterface(REFIID iid) {
    for (DLL_MODULE& module : m_modules) {
        if (void* found = module.base->GetInterface(iid))
            return found;
    }
    return nullptr;
}

void STDMETHODCALLTYPE CDllManager::LoadFolder(const char* folder, const char* pattern, unsigned kind,
                                               unsigned minVersion, IAppLog* logSink, int option) {
    // The same separator rule as LoadModules, so the search and the load look
    // in the same folder.
    std::string search = WithSeparator(folder) + (pattern ? pattern : "");
    std::vector<DLL_MODULE_NAME> entries;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(search.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Names are taken as the file system returns them, folders
            // included: loading sorts them out. A name that does not fit the
            // entry is skipped, so no shortened name can load another file.
            DLL_MODULE_NAME entry = {};
            if (CopyIfFits(entry.fileName, sizeof entry.fileName, found.cFileName))
                entries.push_back(entry);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (!entries.empty())
        LoadModules(folder, entries.data(), static_cast<int>(entries.size()), kind, minVersion,
                    logSink, option);
}

void STDMETHODCALLTYPE CDllManager::LoadFromList(const char* folder, IDllList* list, unsigned kind,
                                                 unsigned minVersion, IAppLog* logSink, int option) {
    if (!list)
        return;
    std::vector<DLL_MODULE_NAME> entries;
    int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
        IDllListItem* item = list->GetItem(i);
        if (!item)
            continue;
        const WCHAR* path = item->IsNamed(L"module") ? item->GetAttribute(L"path") : nullptr;
        if (path) {
            DLL_MODULE_NAME entry = {};
            char name[sizeof entry.fileName + 1];
            int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, path, -1, name, sizeof name, nullptr, nullptr);
            // A name that does not convert whole into the entry is skipped.
            if (bytes > 0 && CopyIfFits(entry.fileName, sizeof entry.fileName, name))
                entries.push_back(entry);
        }
        item->Release();
    }
    if (!entries.empty())
        LoadModules(folder, entries.data(), static_cast<int>(entries.size()), kind, minVersion,
                    logSink, option);
}

void STDMETHODCALLTYPE CDllManager::LoadModules(const char* folder, const DLL_MODULE_NAME* entries,
                                                int count, unsigned kind, unsigned minVersion,
                                                IAppLog* logSink, int option) {
    std::string prefix = WithSeparator(folder);

    std::vector<std::string> names;
    for (int i = 0; entries && i < count; ++i) {
        size_t length = strnlen(entries[i].fileName, sizeof entries[i].fileName);
        names.emplace_back(entries[i].fileName, length);
    }
    for (const std::string& name : names)
        Log(logSink, prefix.c_str(), name.c_str());

    for (const std::string& name : names) {
        std::string path = prefix + name;
        if (name.size() >= kMaxFileName || path.size() > kMaxPath) {
            Log(logSink, name.c_str(), " : Path too long ! \r\n");
            continue;
        }
        LoadOne(name.c_str(), path.c_str(), kind, minVersion, logSink, option);
    }
    m_loaded = TRUE;
}

bool CDllManager::LoadOne(const char* fileName, const char* path, unsigned kind, unsigned minVersion,
                          IAppLog* logSink, int option) {
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        Log(logSink, fileName, " : Could not load library ! \r\n");
        return false;
    }
    auto entry = reinterpret_cast<GetDllIfBaseProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetDllIfBase")));
    if (!entry) {
        FreeLibrary(module);
        Log(logSink, fileName, " : Invalid module, no entry point found ! \r\n");
        return false;
    }
    IDllBase* base = entry();
    if (!base) {
        FreeLibrary(module);
        Log(logSink, fileName, " : Invalid module, no IDllBase found ! \r\n");
        return false;
    }

    // The optional interfaces come before Initialize, so a plug-in can log
    // its own start-up.
    IDllLogSink* sinkSide = nullptr;
    if (SUCCEEDED(base->QueryInterface(IID_IDllLogSink, reinterpret_cast<void**>(&sinkSide))) && sinkSide) {
        sinkSide->SetLogSink(logSink);
        sinkSide->Release();
    }
    IDllOption* optionSide = nullptr;
    if (SUCCEEDED(base->QueryInterface(IID_IDllOption, reinterpret_cast<void**>(&optionSide))) && optionSide) {
        optionSide->SetOption(option);
        optionSide->Release();
    }

    if (!base->Initialize()) {
        base->Uninitialize();
        FreeLibrary(module);
        Log(logSink, fileName, " : Initialization failed ! \r\n");
        return false;
    }
    if (!CheckModuleVersion(base, kind, minVersion)) {
        base->Uninitialize();
        FreeLibrary(module);
        Log(logSink, fileName, " : Module has an incorrect version !\r\n");
        return false;
    }

    DLL_MODULE record;
    memset(&record, 0, sizeof record);
    record.base = base;
    record.module = module;
    ConvertDescription(base->GetName(), record.description, sizeof record.description);
    CopyIfFits(record.fileName, sizeof record.fileName, fileName);
    Log(logSink, record.fileName, record.description);
    m_modules.push_back(record);
    return true;
}

const char* STDMETHODCALLTYPE CDllManager::GetFolder() {
    return m_folder;
}

void STDMETHODCALLTYPE CDllManager::UnloadAll() {
    // Every plug-in is uninitialised before any library goes, since one
    // plug-in's Uninitialize may still use another's code.
    for (DLL_MODULE& module : m_modules)
        module.base->Uninitialize();
    for (DLL_MODULE& module : m_modules)
        FreeLibrary(module.module);
    m_modules.clear();
    m_loaded = FALSE;
}

BOOL STDMETHODCALLTYPE CDllManager::IsLoaded() {
    return m_loaded;
}

HRESULT STDMETHODCALLTYPE CDllManager::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, IID_IDllManager) ||
        IsEqualIidBytes(iid, IID_IDllManagerEx)) {
        *out = static_cast<IDllManagerEx*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void CDllManager::Log(IAppLog* sink, const char* first, const char* second) {
    if (!sink)
        return;
    std::string text = std::string(first) + second;
    if (text.size() > kMaxLogText)
        text.resize(kMaxLogText);
    sink->Log(25, text.c_str(), m_source, nullptr);
}
