// One worker thread of the pool: runs the executor's loop, then tells its
// observer (the pool's thread list) and deletes itself.
#pragma once

#include <afx/afx_thread.h>

class CTaskExecutorBase;
class CTaskThread;

class CTaskThreadObserver {
public:
    // On the ending worker thread, after its loop has returned.
    virtual void STDMETHODCALLTYPE OnThreadExit(CTaskThread* thread) = 0;
};

class CTaskThread : public CWinThread {
public:
    CTaskThread(CTaskExecutorBase* executor, CTaskThreadObserver* observer);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

private:
    CTaskExecutorBase* m_executor;
    CTaskThreadObserver* m_observer;
};
