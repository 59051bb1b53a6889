/*
 * Checks that a guard object makes the library's module state current for its scope and puts the
 * previous state back when it ends, including when guards are nested. The current state belongs to
 * a thread, and it decides which module GetResourceHandle answers with.
 */
#include <gtest/gtest.h>

#include "afx/module_state.h"

#include <thread>

namespace {

TEST(ModuleStateTest, GuardSwitchesToTheLibraryAndRestoresTheCallers) {
    CModuleState* process = GetCurrentModuleState();
    EXPECT_EQ(GetModuleHandleA(nullptr), process->module) << "a thread starts in the process's state";
    EXPECT_NE(GetLibraryModuleState(), process);
    {
        CModuleStateGuard outer;
        EXPECT_EQ(GetLibraryModuleState(), GetCurrentModuleState());
        {
            CModuleStateGuard inner;
            EXPECT_EQ(GetLibraryModuleState(), GetCurrentModuleState());
        }
        EXPECT_EQ(GetLibraryModuleState(), GetCurrentModuleState()) << "the inner guard restores the outer's";
        CModuleState* other = nullptr;
        // The thread starts while the guard is active here, yet sees the process's state. Joining
        // first makes the read of other safe.
        std::thread([&] { other = GetCurrentModuleState(); }).join();
        EXPECT_EQ(process, other) << "each thread has its own current state";
    }
    EXPECT_EQ(process, GetCurrentModuleState());
}

TEST(ModuleStateTest, RegisteredModuleGivesTheResourceHandle) {
    // This is a copy, because RegisterLibraryModule changes the shared state; the saved module is
    // registered again at the end so later tests see the original.
    CModuleState saved = *GetLibraryModuleState();
    // Linked statically, the library's code lives in the test program.
    EXPECT_EQ(GetModuleHandleA(nullptr), saved.module);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    RegisterLibraryModule(kernel);
    {
        CModuleStateGuard guard;
        EXPECT_EQ(kernel, GetResourceHandle());
    }
    EXPECT_EQ(GetModuleHandleA(nullptr), GetResourceHandle());
    RegisterLibraryModule(saved.module);
    EXPECT_EQ(saved.module, GetLibraryModuleState()->resources);
}

}  // namespace
