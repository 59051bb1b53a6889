// First-in-first-out container of queued calls with a limit: N + 1 unforced
// posts are accepted (counts 0..N admit one more), forced posts always are.
// Every operation takes the container's recursive lock; observer and cancel
// notices run under it, calls never do.
#pragma once

#include <list>

#include "runtime/tasks/task_container_base.h"

class CTaskFifo : public CTaskContainerBase {
public:
    explicit CTaskFifo(UINT limit);
    // Releases every item's references, without cancel notices.
    ~CTaskFifo();

    // 0 for a NULL callback, and for an unforced post while the count is above
    // the limit (an arg offering ITaskCancelNotify hears of that refusal).
    BOOL Post(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
              ICallbackEx* callback, BOOL force);
    // Runs the oldest call on this thread, outside the lock. 0 when empty.
    BOOL RunOne();

    // Drops the items whose callback, key and context equal the arguments.
    void Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
        Drop(TaskMatch::Call(context, key, callback));
    }
    void CancelAll(ICallbackEx* callback) { Drop(TaskMatch::Callback(callback)); }
    void Clear() { Drop(TaskMatch::All()); }

    UINT Count();
    // The count read without the lock: exact for a caller whose own lock
    // orders it against the posts it cares about.
    UINT PeekCount() const { return static_cast<UINT>(m_count); }

private:
    void Drop(const TaskMatch& match);

    std::list<TaskItem, CTaskNodeAllocator<TaskItem>> m_items;
    volatile LONG m_count = 0;   // m_items.size(), written under the lock
};
