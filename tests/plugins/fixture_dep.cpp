// A DLL that a fixture plug-in imports: it is found only in the host's
// "libs" folder, through the DLL directory the process set-up gives.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall FixtureDepAnswer() {
    return 42;
}
