// Calls ordered by due time (signed 64-bit, ascending; equal due times in
// posting order). Due times below 1 are kept as 1, so they are due at once and
// NextDueTime's 0 always means "empty". Every operation takes the list's
// recursive lock; observer and cancel notices run under it, calls never do.
#pragma once

#include <functional>
#include <map>

#include "runtime/tasks/task_container_base.h"

class CTaskTimedList : public CTaskContainerBase {
public:
    explicit CTaskTimedList(UINT limit);
    // Releases every item's references, without cancel notices.
    ~CTaskTimedList();

    // 0 for a NULL callback, and for an unforced post while the count is above
    // the limit (no notice to arg). The observer hears only of a post that
    // became the first item.
    BOOL PostAt(LONGLONG due, IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6,
                DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force);
    // Runs the first call when it is due at `time` (due <= time), outside the
    // lock. One call at most.
    BOOL RunDue(LONGLONG time);
    // The earliest due time; 0 when the list is empty.
    LONGLONG NextDueTime();

    void Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
        Drop(TaskMatch::Call(context, key, callback));
    }
    void CancelAll(ICallbackEx* callback) { Drop(TaskMatch::Callback(callback)); }
    void Clear() { Drop(TaskMatch::All()); }

    UINT Count();

private:
    using Entry = std::pair<const LONGLONG, TaskItem>;
    void Drop(const TaskMatch& match);

    std::multimap<LONGLONG, TaskItem, std::less<LONGLONG>, CTaskNodeAllocator<Entry>> m_items;
};
