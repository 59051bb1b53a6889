/*
 * Shares one signed state between readers and writers, with a critical section held only long
 * enough to inspect or change it. A thread that cannot enter counts itself as waiting, leaves the
 * critical section and sleeps on the semaphore of its kind. Unlock picks who goes next and sets
 * the state on their behalf, so a woken thread returns without looking at it again.
 */
#include "runtime/frames/read_write_lock.h"

CReadWriteLock::CReadWriteLock() {
    InitializeCriticalSection(&m_guard);
}

CReadWriteLock::~CReadWriteLock() {
    DeleteCriticalSection(&m_guard);
}

void CReadWriteLock::LockRead() {
    EnterCriticalSection(&m_guard);
    if (m_waitingWriters == 0 && m_state >= 0) {
        ++m_state;
        LeaveCriticalSection(&m_guard);
        return;
    }
    ++m_waitingReaders;
    LeaveCriticalSection(&m_guard);
    // A release that comes before this wait is not lost: the semaphore keeps its count until the
    // thread arrives.
    WaitForSingleObject(m_readers.Get(), INFINITE);
}

void CReadWriteLock::LockWrite() {
    EnterCriticalSection(&m_guard);
    if (m_state == 0) {
        m_state = -1;
        LeaveCriticalSection(&m_guard);
        return;
    }
    ++m_waitingWriters;
    LeaveCriticalSection(&m_guard);
    WaitForSingleObject(m_writers.Get(), INFINITE);
}

void CReadWriteLock::Unlock() {
    HANDLE wake = nullptr;
    LONG count = 0;
    EnterCriticalSection(&m_guard);
    if (m_state > 0)
        --m_state;
    else if (m_state < 0)
        m_state = 0;
    // With 3 readers inside, the first two Unlock calls only lower the state to 2 and 1; the third
    // reaches this hand-over. One writer is let in alone, waiting readers all together.
    if (m_state == 0) {
        if (m_waitingWriters > 0) {
            m_state = -1;
            --m_waitingWriters;
            wake = m_writers.Get();
            count = 1;
        } else if (m_waitingReaders > 0) {
            m_state = m_waitingReaders;
            count = m_waitingReaders;
            m_waitingReaders = 0;
            wake = m_readers.Get();
        }
    }
    LeaveCriticalSection(&m_guard);
    if (wake)
        ReleaseSemaphore(wake, count, nullptr);
}

LONG CReadWriteLock::WaitingReaders() {
    EnterCriticalSection(&m_guard);
    LONG n = m_waitingReaders;
    LeaveCriticalSection(&m_guard);
    return n;
}

LONG CReadWriteLock::WaitingWriters() {
    EnterCriticalSection(&m_guard);
    LONG n = m_waitingWriters;
    LeaveCriticalSection(&m_guard);
    return n;
}

LONG CReadWriteLock::State() {
    EnterCriticalSection(&m_guard);
    LONG n = m_state;
    LeaveCriticalSection(&m_guard);
    return n;
}
