// tarn_sdk.dll entry points.
#include <tarn/tarn_com.h>

#include "afx/module_state.h"

static HMODULE g_module;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        RegisterLibraryModule(instance);   // resources come from this DLL
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// Returns the one client factory of the process, without a reference.
extern "C" void* STDMETHODCALLTYPE GetTarnClientFactory() {
    return nullptr;
}
