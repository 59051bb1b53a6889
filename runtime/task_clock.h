// The clock of task due times: UTC in 100-ns units since 1601-01-01.
#pragma once

#include <windows.h>

inline LONGLONG TaskUtcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}
