// What the FIFO and the timed list share: the lock, the limit, the observer
// with its event code, the node pool, and dropping items with their notices.
#pragma once

#include <afx/afx_sync.h>
#include <vector>

#include "runtime/tasks/task_item.h"
#include "runtime/tasks/task_node_pool.h"
#include "runtime/tasks/task_queue_observer.h"

class CTaskContainerBase {
public:
    // 0 when an observer is set and `observer` is not NULL; otherwise stores
    // both and returns 1 (NULL detaches).
    BOOL SetObserver(CTaskQueueObserver* observer, int code);

    // Owners that must act on the container and their own state at once
    // (the pool's Start) take this; it is recursive.
    CCriticalSection& Lock() { return m_lock; }
    unsigned PoolBlocks() const { return m_pool.BlockCount(); }

protected:
    // Which items Cancel (call), CancelAll (callback) and Clear (all) drop:
    // callbacks and contexts by pointer, keys whole.
    struct TaskMatch {
        enum Kind { kCall, kCallback, kAll } kind;
        IUnknown* context;
        LONGLONG key;
        ICallbackEx* callback;
        bool operator()(const TaskItem& item) const {
            switch (kind) {
            case kCall:
                return item.callbackRaw == callback && item.key == key && item.contextRaw == context;
            case kCallback:
                return item.callbackRaw == callback;
            default:
                return true;
            }
        }
        static TaskMatch Call(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
            return {kCall, context, key, callback};
        }
        static TaskMatch Callback(ICallbackEx* callback) { return {kCallback, nullptr, 0, callback}; }
        static TaskMatch All() { return {kAll, nullptr, 0, nullptr}; }
    };

    explicit CTaskContainerBase(UINT limit) : m_limit(limit) {}
    ~CTaskContainerBase() = default;

    // Takes every item that `match` accepts out of `items` (the caller holds
    // the lock). Out of memory, nothing is taken.
    template <class Items, class ItemOf, class Match>
    static std::vector<TaskItem> TakeItems(Items& items, ItemOf itemOf, Match match);
    // Gives each taken item its drop notice and releases it, under the lock.
    // Notices and releases may post to or cancel on this container again: the
    // items are out of it by then.
    static void DropTaken(std::vector<TaskItem>& taken);

    CCriticalSection m_lock;
    const UINT m_limit;
    CTaskQueueObserver* m_observer = nullptr;
    int m_eventCode = -1;
    CTaskNodePool m_pool;    // before the item container, which frees into it
};

inline BOOL CTaskContainerBase::SetObserver(CTaskQueueObserver* observer, int code) {
    CCriticalSectionLock hold(m_lock);
    if (m_observer && observer)
        return FALSE;
    m_observer = observer;
    m_eventCode = code;
    return TRUE;
}

template <class Items, class ItemOf, class Match>
std::vector<TaskItem> CTaskContainerBase::TakeItems(Items& items, ItemOf itemOf, Match match) {
    std::vector<TaskItem> taken;
    try {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (match(itemOf(*it)))
                taken.push_back(itemOf(*it));
        }
    } catch (...) {
        return {};
    }
    if (taken.empty())
        return taken;
    for (auto it = items.begin(); it != items.end();) {
        if (match(itemOf(*it)))
            it = items.erase(it);
        else
            ++it;
    }
    return taken;
}

inline void CTaskContainerBase::DropTaken(std::vector<TaskItem>& taken) {
    for (TaskItem& item : taken) {
        item.NotifyCancelled();
        item.Release();
    }
}
