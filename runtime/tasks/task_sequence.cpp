#include "runtime/tasks/task_sequence.h"

CTaskSequence::CTaskSequence(ITaskQueue* target, UINT limit) : m_target(target), m_fifo(limit) {
    if (m_target)
        m_target->AddRef();
}

CTaskSequence::~CTaskSequence() {
    if (m_target)
        m_target->Release();
}

void CTaskSequence::PostRun() {
    // A target that refuses even a forced post leaves no run pending, so the
    // next post tries again.
    m_runPending = m_target->PostEx(nullptr, 0, nullptr, m_ticket, 0, 0, 0, RunCallback(), TRUE);
}

BOOL CTaskSequence::Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) {
    return PostEx(context, key, nullptr, 0, 0, 0, 0, callback, force);
}

BOOL CTaskSequence::PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                           DWORD a8, ICallbackEx* callback, BOOL force) {
    // The own FIFO's lock and the sequence's are never held together.
    BOOL accepted = m_fifo.Post(context, key, arg, a5, a6, a7, a8, callback, force);
    if (accepted && m_target) {
        CCriticalSectionLock hold(m_lock);
        if (!m_runPending)
            PostRun();
    }
    return accepted;
}

void CTaskSequence::Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
    m_fifo.Cancel(context, key, callback);
}

void CTaskSequence::CancelAll(ICallbackEx* callback) {
    m_fifo.CancelAll(callback);
}

LONG CTaskSequence::Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD ticket, DWORD, DWORD, DWORD) {
    {
        CCriticalSectionLock hold(m_lock);
        if (ticket != m_ticket || m_executing)
            return 0;   // withdrawn by Clear; a newer run serves the calls
        m_executing = TRUE;
    }
    m_fifo.RunOne();
    CCriticalSectionLock hold(m_lock);
    m_executing = FALSE;
    m_runPending = FALSE;
    // Without the FIFO's lock: a post counted after this read takes m_lock
    // later and finds no run pending, so it queues the run itself.
    if (m_fifo.PeekCount() > 0)
        PostRun();
    return 0;
}

void CTaskSequence::Clear() {
    if (m_target) {
        CCriticalSectionLock hold(m_lock);
        m_target->CancelAll(RunCallback());
        if (!m_executing) {
            // Whatever run was queued is withdrawn or, if the target had
            // already taken it out, stale: the next post queues a new one.
            m_runPending = FALSE;
            ++m_ticket;
        }
    }
    m_fifo.Clear();
}
