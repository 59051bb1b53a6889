// kelx_video_mjpeg.dll entry points.
#include "dll_video_mjpeg.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

// The plug-in's entry object as IDllBase, owned by the plug-in (no reference
// added); valid while the library is loaded.
extern "C" IDllBase* STDMETHODCALLTYPE GetDllIfBase() {
    return static_cast<IDllBase*>(&VideoMjpegEntry());
}
