// The module (DLL or program) this code is linked into, for window classes.
#pragma once

#include <windows.h>

inline HINSTANCE ThisModuleHandle() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModuleHandle), &module);
    return module;
}
