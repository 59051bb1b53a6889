#include "runtime/tasks/task_executor.h"

#include <new>

CTaskExecutor1::CTaskExecutor1(CTaskFifo* fifo, CTaskErrorHandler* handler)
    : m_fifo(fifo), m_handler(handler) {}

void CTaskExecutor1::DeletingDestructor(UINT flags) {
    this->~CTaskExecutor1();
    if (flags & 1)
        ::operator delete(this);
}

void CTaskExecutor1::Report(const char* what, DWORD error, BOOL fatal) {
    if (m_handler)
        m_handler->OnTaskError(what, error, fatal);
}

void CTaskExecutor1::OnQueueEvent(int code) {
    if (code == 1)
        InterlockedIncrement(&m_owed);
}

void CTaskExecutor1::PostOwedPackets() {
    // Each packet is claimed once, whoever claims it: the number posted
    // always equals the number of calls queued.
    for (;;) {
        const LONG owed = m_owed;
        if (owed <= 0)
            return;
        if (InterlockedCompareExchange(&m_owed, owed - 1, owed) != owed)
            continue;
        if (!PostQueuedCompletionStatus(m_port.Handle(), 0, COMPLETION_KEY_QUEUE_1, nullptr))
            Report("::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_QUEUE_1, NULL )",
                   GetLastError(), TRUE);
    }
}

void CTaskExecutor1::PostShutdown() {
    if (!PostQueuedCompletionStatus(m_port.Handle(), 0, COMPLETION_KEY_SHUTDOWN, nullptr))
        Report("::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_SHUTDOWN, NULL )",
               GetLastError(), TRUE);
}

void CTaskExecutor1::Run() {
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!GetQueuedCompletionStatus(m_port.Handle(), &bytes, &key, &overlapped, INFINITE)) {
            Report("bGetQueuedCompletionStatus", GetLastError(), FALSE);
            continue;
        }
        if (overlapped)
            continue;
        if (key == COMPLETION_KEY_QUEUE_1)
            m_fifo->RunOne();
        else if (key == COMPLETION_KEY_SHUTDOWN)
            return;
    }
}
