/*
 * Runs the executor's loop on the worker thread and reports its exit before CWinThread's
 * auto-delete destroys the object.
 */
#include "runtime/tasks/task_thread.h"
#include "runtime/tasks/task_executor.h"

CTaskThread::CTaskThread(CTaskExecutorBase* executor, CTaskThreadObserver* observer)
    : m_executor(executor), m_observer(observer) {
    m_bAutoDelete = TRUE;
}

int CTaskThread::Run() {
    m_executor->Run();
    m_observer->OnThreadExit(this);
    return 0;
}
