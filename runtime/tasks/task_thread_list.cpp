/*
 * Starts workers, keeps them in a set until they report their own exit, and balances shutdown
 * packets against exits. The set's size less m_stopping is the number of workers still to be asked
 * to end.
 */
#include "runtime/tasks/task_thread_list.h"
#include "runtime/tasks/task_executor.h"

#include <new>

CTaskThreadList::CTaskThreadList(CTaskExecutorBase* executor) : m_executor(executor) {}

int CTaskThreadList::StartThreads(int count) {
    CCriticalSectionLock hold(m_lock);
    int started = 0;
    for (int i = 0; i < count; ++i) {
        CTaskThread* thread = new (std::nothrow) CTaskThread(m_executor, this);
        if (!thread)
            continue;
        try {
            m_threads.insert(thread);
        } catch (...) {
            delete thread;
            continue;
        }
        // The new thread may end only through OnThreadExit, which waits for
        // this lock, so it is in the set before it can leave it.
        if (!thread->CreateThread(0, 0)) {
            // The thread never ran, so no OnThreadExit will come to take it out.
            m_threads.erase(thread);
            delete thread;
            continue;
        }
        ++started;
    }
    return started;
}

void CTaskThreadList::PostShutdowns() {
    int wanted;
    {
        CCriticalSectionLock hold(m_lock);
        // With 4 workers and 1 packet unanswered, 3 are wanted.
        wanted = static_cast<int>(m_threads.size()) - m_stopping;
    }
    for (int i = 0; i < wanted; ++i) {
        CCriticalSectionLock hold(m_lock);
        // The lock is free between packets. An exit lowers both numbers alike, but another
        // caller's packet can use up the difference.
        if (static_cast<int>(m_threads.size()) - m_stopping < 1)
            break;
        m_executor->PostShutdown();
        ++m_stopping;
    }
}

int CTaskThreadList::LiveCount() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<int>(m_threads.size());
}

void CTaskThreadList::OnThreadExit(CTaskThread* thread) {
    CCriticalSectionLock hold(m_lock);
    // Only the entry goes: the object is still running this call.
    m_threads.erase(thread);
    --m_stopping;
}
