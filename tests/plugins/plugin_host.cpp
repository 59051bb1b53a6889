// A host program for the process set-up and the plug-in search beside the
// host executable: the test copies it into a folder of its own with plug-ins
// and a "libs" folder and reads what it prints.
//   tarn_plugin_host.exe setup|nosetup <pattern>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "runtime/plugins/dll_manager.h"
#include "runtime/plugins/process_setup.h"

namespace {

std::string Escaped(const char* text) {
    std::string out;
    for (; *text; ++text) {
        if (*text == '\r')
            out += "\\r";
        else if (*text == '\n')
            out += "\\n";
        else
            out += *text;
    }
    return out;
}

class CPrintLog : public IAppLog {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int STDMETHODCALLTYPE Log(int level, const char* text, const char*, const char*) override {
        printf("log %d: %s\n", level, Escaped(text).c_str());
        return 1;
    }
};

}  // namespace

extern "C" __declspec(dllexport) void TarnFixtureJournal(const char* event) {
    printf("journal: %s\n", event);
}

int main(int argc, char** argv) {
    const char* pattern = argc > 2 ? argv[2] : "kelx_sound_*.dll";
    if (argc > 1 && strcmp(argv[1], "setup") == 0) {
        BOOL done = SetupProcess();
        char path[32767];
        DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
        char dllDirectory[MAX_PATH] = "";
        GetDllDirectoryA(MAX_PATH, dllDirectory);
        printf("setup=%d\npath=%s\ndlldir=%s\n", done, length ? path : "", dllDirectory);
    }
    CDllManager manager;
    printf("folder=%s\n", manager.GetFolder());
    CPrintLog log;
    manager.LoadFolder(manager.GetFolder(), pattern, DLL_KIND_CODEC, DLL_MIN_VERSION, &log, -1);
    printf("count=%d\n", manager.GetModuleCount());
    for (int i = 0; i < manager.GetModuleCount(); ++i)
        printf("module=%s|%s\n", manager.GetModuleFileName(i), manager.GetModuleDescription(i));
    manager.UnloadAll();
    printf("unloaded\n");
    fflush(stdout);
    return 0;
}
