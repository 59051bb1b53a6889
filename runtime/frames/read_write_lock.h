// CReadWriteLock: a reader/writer lock that prefers writers. A new reader
// waits as soon as a writer waits; a woken thread already owns the lock (the
// unlocking thread set the state for it). Not recursive: a thread holding
// the read lock must not take it again (with a writer waiting it would wait
// for ever).
#pragma once

#include <windows.h>

class CReadWriteLock {
public:
    CReadWriteLock();
    ~CReadWriteLock();
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void LockRead();
    void LockWrite();
    // Releases either kind.
    void Unlock();

    // The critical section that guards the state; also held briefly by users
    // that must read and reference a pointer as one step.
    CRITICAL_SECTION* Guard() { return &m_guard; }

    // For tests: threads waiting, and the state (n > 0 readers, -1 a writer).
    LONG WaitingReaders();
    LONG WaitingWriters();
    LONG State();

private:
    // A semaphore handle, closed with the lock.
    class Semaphore {
    public:
        Semaphore() : m_handle(CreateSemaphoreA(nullptr, 0, 0x7fffffff, nullptr)) {}
        ~Semaphore() {
            if (m_handle)
                CloseHandle(m_handle);
        }
        Semaphore(const Semaphore&) = delete;
        Semaphore& operator=(const Semaphore&) = delete;
        HANDLE Get() const { return m_handle; }

    private:
        HANDLE m_handle;
    };

    CRITICAL_SECTION m_guard;
    Semaphore m_readers;       // released once per reader let in
    Semaphore m_writers;       // released once per writer let in
    LONG m_waitingReaders = 0; // guarded by m_guard
    LONG m_waitingWriters = 0;
    LONG m_state = 0;          // n > 0: n readers hold it; -1: a writer; 0: free
};
