// The executor of the worker pool: one completion packet per queued call on
// its port, and the loop each worker thread runs.
#pragma once

#include "runtime/tasks/io_completion_port.h"
#include "runtime/tasks/task_error_handler.h"
#include "runtime/tasks/task_fifo.h"

// Keys of the packets (0 bytes, no OVERLAPPED); other keys are ignored.
enum : ULONG_PTR {
    COMPLETION_KEY_QUEUE_1 = 1,    // run one queued call
    COMPLETION_KEY_SHUTDOWN = 3    // end this worker
};

class CTaskExecutorBase {
public:
    virtual void STDMETHODCALLTYPE Run() = 0;
    virtual void STDMETHODCALLTYPE PostShutdown() = 0;
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
};

class CTaskExecutor1 : public CTaskExecutorBase, public CTaskQueueObserver {
public:
    // `fifo` is the container served; `handler` may be NULL (nothing reported).
    CTaskExecutor1(CTaskFifo* fifo, CTaskErrorHandler* handler);

    // Worker loop: waits on the port, runs one call per queue packet, ends on
    // a shutdown packet. A failed wait is reported (not fatal) and waited again.
    void STDMETHODCALLTYPE Run() override;
    // Posts one shutdown packet; a failed post is fatal.
    void STDMETHODCALLTYPE PostShutdown() override;
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    // Code 1: a call was queued (under the FIFO's lock, on the posting thread);
    // its packet is owed from now on. Other codes are ignored.
    void STDMETHODCALLTYPE OnQueueEvent(int code) override;
    // Posts the packets owed, one per queued call; the poster calls it right
    // after the FIFO's lock is left. A failed post is fatal.
    void PostOwedPackets();

    CIoCompletionPort& Port() { return m_port; }

private:
    void Report(const char* what, DWORD error, BOOL fatal);

    CIoCompletionPort m_port;
    CTaskFifo* m_fifo;
    CTaskErrorHandler* m_handler;
    // Packets owed for queued calls. Posting a packet is a kernel call (under
    // Wine a server round trip); made under the FIFO's lock it would hold up
    // every other poster and worker for its length.
    volatile LONG m_owed = 0;
};
