// kelx_sound_g7221.dll entry points.
#include <tarn/tarn_com.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

// The plug-in's entry interface, owned by the plug-in.
extern "C" void* STDMETHODCALLTYPE GetDllIfBase() {
    return nullptr;
}
