// The process-wide lock held around the creation of every socket of the
// library, so socket handles are made one at a time.
#pragma once

#include <windows.h>

CRITICAL_SECTION* SocketCreateLock();

// Holds SocketCreateLock for its scope.
class CSocketCreateGuard {
public:
    CSocketCreateGuard() { EnterCriticalSection(SocketCreateLock()); }
    ~CSocketCreateGuard() { LeaveCriticalSection(SocketCreateLock()); }
    CSocketCreateGuard(const CSocketCreateGuard&) = delete;
    CSocketCreateGuard& operator=(const CSocketCreateGuard&) = delete;
};
