/*
 * Keeps posted calls in a list whose nodes come from the container's pool and hands them out
 * oldest first. Post fills a record in place under the lock and then tells the observer. RunOne
 * takes the front record out under the lock but invokes it after leaving, so a call may itself
 * post to or cancel on this container.
 */
#include "runtime/tasks/task_fifo.h"

namespace {
TaskItem& ItemOf(TaskItem& item) { return item; }
}  // namespace

CTaskFifo::CTaskFifo(UINT limit)
    : CTaskContainerBase(limit), m_items(CTaskNodeAllocator<TaskItem>(&m_pool)) {}

CTaskFifo::~CTaskFifo() {
    CCriticalSectionLock hold(m_lock);
    for (TaskItem& item : m_items)
        item.Release();
    m_items.clear();
}

BOOL CTaskFifo::Post(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                     DWORD a8, ICallbackEx* callback, BOOL force) {
    CCriticalSectionLock hold(m_lock);
    if (!callback)
        return FALSE;
    // With m_limit 2, an unforced post at count 2 passes (2 > 2 is false) and makes 3; the next is
    // refused.
    if (!force && static_cast<UINT>(m_items.size()) > m_limit) {
        NotifyTaskCancelled(arg);
        return FALSE;
    }
    try {
        // A failed allocation leaves the list as it was, and no reference is taken until Assign
        // below.
        m_items.emplace_back();
    } catch (...) {
        return FALSE;
    }
    m_items.back().Assign(context, key, arg, a5, a6, a7, a8, callback);
    m_count = static_cast<LONG>(m_items.size());
    if (m_observer)
        m_observer->OnQueueEvent(m_eventCode);
    return TRUE;
}

BOOL CTaskFifo::RunOne() {
    TaskItem item;
    {
        CCriticalSectionLock hold(m_lock);
        if (m_items.empty())
            return FALSE;
        // TaskItem has no destructor, so popping the node releases nothing.
        item = m_items.front();   // the references move with the record
        m_items.pop_front();
        m_count = static_cast<LONG>(m_items.size());
    }
    item.Invoke();
    item.Release();
    return TRUE;
}

void CTaskFifo::Drop(const TaskMatch& match) {
    CCriticalSectionLock hold(m_lock);
    std::vector<TaskItem> taken = TakeItems(m_items, ItemOf, match);
    m_count = static_cast<LONG>(m_items.size());
    DropTaken(taken);
}

UINT CTaskFifo::Count() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<UINT>(m_items.size());
}
