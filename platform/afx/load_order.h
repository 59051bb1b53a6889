// The order in which the library's global objects are built when the DLL is
// loaded (and destroyed, in reverse, when it is unloaded). The globals live
// in different source files, where the language leaves their order open; the
// priorities below fix it. Lower numbers are built first.
#pragma once

enum : int {
    kLoadOrderModuleState = 1001,     // the class library's module state of the DLL
    kLoadOrderClientFactory = 1002,   // the one static client factory
    kLoadOrderApplication = 1003,     // the application object
    kLoadOrderNotifyWndLock = 1004,   // held around every notify-window creation
    kLoadOrderSocketLock = 1005,      // held around every socket creation
    kLoadOrderGlobalLog = 1006,       // the global log wrapper
};

#define TARN_LOAD_ORDER(order) __attribute__((init_priority(order)))
