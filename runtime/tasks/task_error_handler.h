// Receiver of the worker pool's error reports (the client factory implements
// it). A fatal report is not expected to return: the receiver records it and
// ends the process. A non-fatal one returns and the worker carries on.
#pragma once

#include <windows.h>

class CTaskErrorHandler {
public:
    // `what` names the failed call; `error` is its GetLastError value.
    virtual void STDMETHODCALLTYPE OnTaskError(const char* what, DWORD error, BOOL fatal) = 0;
};
