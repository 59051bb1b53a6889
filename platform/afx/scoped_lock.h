// Holds a Win32 critical section for a scope.
#pragma once

#include <windows.h>

class CScopedCs {
public:
    explicit CScopedCs(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CScopedCs() { LeaveCriticalSection(m_cs); }
    CScopedCs(const CScopedCs&) = delete;
    CScopedCs& operator=(const CScopedCs&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// A critical section that lives as long as its owner.
class COwnedCs {
public:
    COwnedCs() { InitializeCriticalSection(&m_cs); }
    ~COwnedCs() { DeleteCriticalSection(&m_cs); }
    COwnedCs(const COwnedCs&) = delete;
    COwnedCs& operator=(const COwnedCs&) = delete;
    CRITICAL_SECTION* Get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};
