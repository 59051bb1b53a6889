/*
 * Keeps calls in a multimap keyed by due time, so the next one to run is at begin(). Nothing here
 * reads a clock or waits: the caller passes the time to RunDue and can ask NextDueTime how long
 * that may rest. The observer hears when a post changes the earliest entry.
 */
#include "runtime/tasks/task_timed_list.h"

namespace {
TaskItem& ItemOf(std::pair<const LONGLONG, TaskItem>& entry) { return entry.second; }
}  // namespace

CTaskTimedList::CTaskTimedList(UINT limit)
    : CTaskContainerBase(limit), m_items(std::less<LONGLONG>(), CTaskNodeAllocator<Entry>(&m_pool)) {}

CTaskTimedList::~CTaskTimedList() {
    CCriticalSectionLock hold(m_lock);
    for (Entry& entry : m_items)
        entry.second.Release();
    m_items.clear();
}

BOOL CTaskTimedList::PostAt(LONGLONG due, IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5,
                            DWORD a6, DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force) {
    CCriticalSectionLock hold(m_lock);
    if (!callback)
        return FALSE;
    if (!force && static_cast<UINT>(m_items.size()) > m_limit)
        return FALSE;
    if (due < 1)
        due = 1;
    decltype(m_items)::iterator it;
    try {
        it = m_items.emplace(due, TaskItem());   // after the equal due times already there
    } catch (...) {
        return FALSE;
    }
    it->second.Assign(context, key, arg, a5, a6, a7, a8, callback);
    // With 50 as the first due time, a post at 40 is reported; one at 70, or another at 50, goes
    // behind it and is not.
    if (it == m_items.begin() && m_observer)
        m_observer->OnQueueEvent(m_eventCode);
    return TRUE;
}

BOOL CTaskTimedList::RunDue(LONGLONG time) {
    TaskItem item;
    {
        CCriticalSectionLock hold(m_lock);
        // A first due time of 50 does not run at time 49 but does at 50; two calls due at 50 need
        // two RunDue calls.
        if (m_items.empty() || m_items.begin()->first > time)
            return FALSE;
        item = m_items.begin()->second;
        // Erasing gives back only the node; the references stay with the copy until its Release
        // below.
        m_items.erase(m_items.begin());
    }
    item.Invoke();
    item.Release();
    return TRUE;
}

LONGLONG CTaskTimedList::NextDueTime() {
    CCriticalSectionLock hold(m_lock);
    return m_items.empty() ? 0 : m_items.begin()->first;
}

void CTaskTimedList::Drop(const TaskMatch& match) {
    CCriticalSectionLock hold(m_lock);
    std::vector<TaskItem> taken = TakeItems(m_items, ItemOf, match);
    DropTaken(taken);
}

UINT CTaskTimedList::Count() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<UINT>(m_items.size());
}
