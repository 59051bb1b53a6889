// The library's default worker pool: an ITaskQueue whose calls wait in a FIFO
// with a limit and run on a fixed set of worker threads, each woken by one
// completion packet per queued call.
//
// Start and Stop belong to one controlling thread (never a worker); posts and
// cancels may come from any thread, also while the pool is stopped (the calls
// then wait for Start).
#pragma once

#include "runtime/app/object_block.h"
#include "runtime/tasks/task_executor.h"
#include "runtime/tasks/task_fifo.h"
#include "runtime/tasks/task_thread_list.h"

// The FIFO and its executor; the queue operations pass straight to the FIFO.
class CTaskThreadPoolBase {
public:
    CTaskThreadPoolBase(UINT queueLimit, CTaskErrorHandler* handler);

    CTaskFifo& Fifo() { return m_fifo; }
    CTaskExecutor1& Executor() { return m_executor; }

protected:
    CTaskFifo m_fifo;
    CTaskExecutor1 m_executor;
};

class CTaskThreadPool : public CUnknownObject<CTaskThreadPool, ITaskQueue>, public CTaskThreadPoolBase {
public:
    static REFIID Iid() { return IID_ITaskQueue; }

    // `threads` below 1 runs one worker; `handler` may be NULL.
    CTaskThreadPool(CTaskErrorHandler* handler, int threads, UINT queueLimit);
    // The owner stops the pool first; queued calls are released without notice.
    ~CTaskThreadPool();

    // 1 when it started the pool now, 0 when it was already running.
    BOOL Start();
    // Runs every call queued when it began, ends every worker, then drops the
    // calls left (with cancel notices). 1 when it stopped a running pool.
    BOOL Stop();

    BOOL STDMETHODCALLTYPE Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) override;
    BOOL STDMETHODCALLTYPE PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6,
                                  DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force) override;
    void STDMETHODCALLTYPE Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) override;
    void STDMETHODCALLTYPE CancelAll(ICallbackEx* callback) override;

    int ThreadCount() const { return m_threadCount; }
    int LiveThreads() { return m_threads.LiveCount(); }
    BOOL IsRunning() const { return m_running; }

private:
    CTaskErrorHandler* m_handler;
    BOOL m_running = FALSE;
    CTaskThreadList m_threads;
    int m_threadCount;
};
