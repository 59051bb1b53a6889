// Synchronisation objects of the class library: a recursive critical section
// with its scope guard, and owners for kernel handles and events.
#pragma once

#include <windows.h>

// A Win32 critical section: recursive, so the thread that holds it may take it
// again (queue observers call back into their queue under its lock).
class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }
    BOOL TryLock() { return TryEnterCriticalSection(&m_section); }
    CRITICAL_SECTION* Native() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

// Holds a critical section for its scope.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~CCriticalSectionLock() { m_section.Unlock(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& m_section;
};

// Owns one kernel handle whose invalid value is NULL (threads, events, ports).
// Closing keeps the thread's last error as it was.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_handle(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    void Attach(HANDLE handle) {
        Close();
        m_handle = handle;
    }
    HANDLE Detach() {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Close() {
        if (m_handle) {
            DWORD error = GetLastError();
            CloseHandle(m_handle);
            SetLastError(error);
            m_handle = nullptr;
        }
    }

private:
    HANDLE m_handle = nullptr;
};

// A Win32 event, manual or automatic reset, created at construction.
class CEvent {
public:
    explicit CEvent(BOOL manualReset = FALSE, BOOL initialState = FALSE)
        : m_handle(CreateEventA(nullptr, manualReset, initialState, nullptr)) {}

    HANDLE Get() const { return m_handle.Get(); }
    BOOL Set() { return SetEvent(m_handle.Get()); }
    BOOL Reset() { return ResetEvent(m_handle.Get()); }
    // TRUE when the event was signalled within `milliseconds`.
    BOOL Wait(DWORD milliseconds = INFINITE) {
        return WaitForSingleObject(m_handle.Get(), milliseconds) == WAIT_OBJECT_0;
    }

private:
    CHandle m_handle;
};
