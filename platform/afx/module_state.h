// Module state: which module's resources the calling thread uses. A thread
// starts in the process's state (the host executable); operations of the
// library that load resources switch to the library's state for their
// duration with CModuleStateGuard and restore the caller's on every return.
#pragma once

#include <windows.h>

struct CModuleState {
    HMODULE module;       // the module the state belongs to
    HINSTANCE resources;  // where resources are looked up
};

// The library's state. Its module is the one this code is linked into (the
// DLL, or a test program that links the code statically) unless the DLL's
// entry has registered its handle.
CModuleState* GetLibraryModuleState();
void RegisterLibraryModule(HMODULE module);

// The calling thread's current state.
CModuleState* GetCurrentModuleState();
// The current state's resource handle.
HINSTANCE GetResourceHandle();

// The module whose resources hold `name` of `type`: the current state's
// resource module when it has it, else the library's; the current state's
// when neither has it.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

// Makes the library's state current for a scope on this thread; nests.
class CModuleStateGuard {
public:
    CModuleStateGuard();
    ~CModuleStateGuard();
    CModuleStateGuard(const CModuleStateGuard&) = delete;
    CModuleStateGuard& operator=(const CModuleStateGuard&) = delete;

private:
    CModuleState* m_previous;
};
