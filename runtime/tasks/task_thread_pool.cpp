#include "runtime/tasks/task_thread_pool.h"

CTaskThreadPoolBase::CTaskThreadPoolBase(UINT queueLimit, CTaskErrorHandler* handler)
    : m_fifo(queueLimit), m_executor(&m_fifo, handler) {}

CTaskThreadPool::CTaskThreadPool(CTaskErrorHandler* handler, int threads, UINT queueLimit)
    : CTaskThreadPoolBase(queueLimit, handler),
      m_handler(handler),
      m_threads(&m_executor),
      m_threadCount(threads < 1 ? 1 : threads) {}

CTaskThreadPool::~CTaskThreadPool() = default;

BOOL CTaskThreadPool::Start() {
    if (m_running)
        return FALSE;
    m_running = TRUE;
    {
        // Attaching and counting under the FIFO's lock: each queued call gets
        // exactly one packet, whether it came before or after the attach.
        CCriticalSectionLock hold(m_fifo.Lock());
        m_fifo.SetObserver(&m_executor, 1);
        for (UINT counted = 0; counted < m_fifo.Count(); ++counted)
            m_executor.OnQueueEvent(1);
    }
    m_executor.PostOwedPackets();
    m_threads.StartThreads(m_threadCount);
    return TRUE;
}

BOOL CTaskThreadPool::Stop() {
    if (!m_running)
        return FALSE;
    m_running = FALSE;
    // The port hands packets out in posting order: every call whose packet
    // went in before the shutdown packets runs before its worker ends.
    m_threads.PostShutdowns();
    while (m_threads.LiveCount() > 0)
        Sleep(10);
    m_fifo.SetObserver(nullptr, 0);
    m_fifo.Clear();
    return TRUE;
}

BOOL CTaskThreadPool::Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) {
    return PostEx(context, key, nullptr, 0, 0, 0, 0, callback, force);
}

BOOL CTaskThreadPool::PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                             DWORD a8, ICallbackEx* callback, BOOL force) {
    BOOL accepted = m_fifo.Post(context, key, arg, a5, a6, a7, a8, callback, force);
    m_executor.PostOwedPackets();   // outside the FIFO's lock
    return accepted;
}

void CTaskThreadPool::Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
    m_fifo.Cancel(context, key, callback);
}

void CTaskThreadPool::CancelAll(ICallbackEx* callback) {
    m_fifo.CancelAll(callback);
}
