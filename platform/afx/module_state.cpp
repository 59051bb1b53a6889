#include "afx/module_state.h"

#include "afx/load_order.h"

namespace {

HMODULE ModuleOfThisCode() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ModuleOfThisCode), &module);
    return module;
}

// Built first of the library's globals, when the module is loaded.
CModuleState g_libraryState TARN_LOAD_ORDER(kLoadOrderModuleState) = [] {
    HMODULE module = ModuleOfThisCode();
    return CModuleState{module, module};
}();

CModuleState& LibraryState() {
    return g_libraryState;
}

CModuleState& ProcessState() {
    static CModuleState state = [] {
        HMODULE module = GetModuleHandleA(nullptr);
        return CModuleState{module, module};
    }();
    return state;
}

// NULL: the thread has not switched and uses the process's state.
thread_local CModuleState* t_current = nullptr;

}  // namespace

CModuleState* GetLibraryModuleState() {
    return &LibraryState();
}

void RegisterLibraryModule(HMODULE module) {
    if (module)
        LibraryState() = CModuleState{module, module};
}

CModuleState* GetCurrentModuleState() {
    return t_current ? t_current : &ProcessState();
}

HINSTANCE GetResourceHandle() {
    return GetCurrentModuleState()->resources;
}

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
    HINSTANCE current = GetResourceHandle();
    if (FindResourceA(current, name, type))
        return current;
    HINSTANCE library = LibraryState().resources;
    if (library && FindResourceA(library, name, type))
        return library;
    return current;
}

CModuleStateGuard::CModuleStateGuard() : m_previous(t_current) {
    t_current = &LibraryState();
}

CModuleStateGuard::~CModuleStateGuard() {
    t_current = m_previous;
}
