// The pool's live worker threads and the count of shutdown packets that no
// ending worker has answered yet. Guarded by its own lock, which is never held
// together with the FIFO's.
#pragma once

#include <afx/afx_sync.h>
#include <set>

#include "runtime/tasks/task_thread.h"

class CTaskThreadList : public CTaskThreadObserver {
public:
    explicit CTaskThreadList(CTaskExecutorBase* executor);

    // Starts `count` workers bound to the executor; a worker whose thread
    // cannot be created is not kept. Returns how many started.
    int StartThreads(int count);
    // Posts one shutdown packet per live worker not yet asked to end.
    void PostShutdowns();
    int LiveCount();

    void STDMETHODCALLTYPE OnThreadExit(CTaskThread* thread) override;

private:
    CCriticalSection m_lock;
    int m_stopping = 0;
    CTaskExecutorBase* m_executor;
    std::set<CTaskThread*> m_threads;
};
