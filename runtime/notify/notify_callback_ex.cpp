#include "runtime/notify/notify_callback_ex.h"

void CNotifyCallbackEx::Subscription::AddRefAll() const {
    target->AddRef();
    if (context)
        context->AddRef();
    if (dispatcher)
        dispatcher->AddRef();
    if (waiting)
        waiting->AddRef();
}

void CNotifyCallbackEx::Subscription::ReleaseAll() const {
    if (waiting)
        waiting->Release();
    if (dispatcher)
        dispatcher->Release();
    if (context)
        context->Release();
    target->Release();
}

CNotifyCallbackEx::CNotifyCallbackEx(ITaskQueue* defaultDispatcher) : m_defaultDispatcher(defaultDispatcher) {
    if (m_defaultDispatcher)
        m_defaultDispatcher->AddRef();
}

CNotifyCallbackEx::~CNotifyCallbackEx() {
    for (Subscription& s : m_inline) {
        if (s.targetAddress)
            s.ReleaseAll();
    }
    for (const Subscription& s : m_set)
        s.ReleaseAll();
    if (m_defaultDispatcher)
        m_defaultDispatcher->Release();
}

BOOL CNotifyCallbackEx::Register(ICallbackEx* target, IUnknown* context, LONGLONG key) {
    return RegisterEx(target, context, key, nullptr, FALSE);
}

BOOL CNotifyCallbackEx::RegisterEx(ICallbackEx* target, IUnknown* context, LONGLONG key,
                                   ITaskQueue* dispatcher, BOOL cancelOnUnregister) {
    if (!dispatcher)
        dispatcher = m_defaultDispatcher;   // may be NULL: called at once
    CCriticalSectionLock hold(m_lock);
    if (!target)
        return FALSE;
    Subscription s;
    s.key = key;
    s.context = context;
    s.dispatcher = dispatcher;
    s.target = target;
    s.targetAddress = reinterpret_cast<UINT_PTR>(target);
    s.cancelOnUnregister = cancelOnUnregister;
    CNotifyWaitingCall* waiting = nullptr;   // the creation reference, handed to the stored entry
    if (m_state && dispatcher) {
        waiting = new (std::nothrow) CNotifyWaitingCall(target);
        if (!waiting)
            return FALSE;
        waiting->Block().deleteOnRelease = TRUE;
        waiting->AddRef();
        s.waiting = waiting;
    }

    Subscription* slot = nullptr;
    for (Subscription& candidate : m_inline) {
        if (!candidate.targetAddress) {
            slot = &candidate;
            break;
        }
    }
    if (slot) {
        *slot = s;
    } else {
        bool inserted = false;
        try {
            inserted = m_set.insert(s).second;
        } catch (...) {
            inserted = false;
        }
        // The same target and key is subscribed once: nothing more is held.
        if (!inserted) {
            if (waiting)
                waiting->Release();
            return m_set.find(s) != m_set.end();
        }
    }
    // References only for what was stored; the waiting call came with its own.
    s.waiting = nullptr;
    s.AddRefAll();
    ++m_count;
    m_enabled = m_count > 0;
    return TRUE;
}

BOOL CNotifyCallbackEx::Unregister(ICallbackEx* target, IUnknown*, LONGLONG key) {
    Subscription removed;
    {
        CCriticalSectionLock hold(m_lock);
        if (!target)
            return FALSE;
        const UINT_PTR address = reinterpret_cast<UINT_PTR>(target);
        bool found = false;
        for (Subscription& s : m_inline) {
            if (s.targetAddress == address && s.key == key) {
                removed = s;
                s = Subscription();
                found = true;
                break;
            }
        }
        if (!found) {
            Subscription probe;
            probe.key = key;
            probe.targetAddress = address;
            auto it = m_set.find(probe);
            if (it != m_set.end()) {
                removed = *it;
                m_set.erase(it);
                found = true;
            }
        }
        if (!found)
            return FALSE;
        --m_count;
        m_enabled = m_count > 0;
    }
    // Outside the lock, with the subscription's references still held, so the
    // dispatcher lives until Cancel returns. The calls were posted with the
    // stored context, so that is the one to cancel with.
    if (removed.dispatcher && removed.cancelOnUnregister) {
        if (removed.waiting) {
            removed.waiting->Drop();
            removed.dispatcher->Cancel(removed.context, removed.key, removed.waiting);
        } else {
            removed.dispatcher->Cancel(removed.context, removed.key, removed.target);
        }
    }
    removed.ReleaseAll();
    return TRUE;
}

LONG CNotifyCallbackEx::Count() {
    CCriticalSectionLock hold(m_lock);
    return m_count;
}

void CNotifyCallbackEx::Deliver(const Subscription& s, IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5) {
    if (s.waiting) {
        if (s.waiting->Join(x1, x2, x3, x4, x5))
            return;
        if (!s.dispatcher->PostEx(s.context, s.key, x1, x2, x3, x4, x5, s.waiting, TRUE))
            s.waiting->PostFailed();
    } else if (s.dispatcher)
        s.dispatcher->PostEx(s.context, s.key, x1, x2, x3, x4, x5, s.target, TRUE);
    else
        s.target->Invoke(s.context, s.key, x1, x2, x3, x4, x5);
}

void CNotifyCallbackEx::Fire(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5) {
    if (!m_enabled)
        return;
    CCriticalSectionLock hold(m_lock);
    // Each delivery works on a copy holding its own references: a subscriber
    // may unregister itself or others, or drop the last reference it had to
    // its target, while it is being called.
    for (int i = 0; i < 3; ++i) {
        if (!m_inline[i].targetAddress)
            continue;
        const Subscription s = m_inline[i];
        s.AddRefAll();
        Deliver(s, x1, x2, x3, x4, x5);
        s.ReleaseAll();
    }
    // The next set entry is looked up after each call, so removals made by
    // the call never leave the walk on an erased entry.
    for (auto it = m_set.begin(); it != m_set.end();) {
        const Subscription s = *it;
        s.AddRefAll();
        Deliver(s, x1, x2, x3, x4, x5);
        s.ReleaseAll();
        it = m_set.upper_bound(s);
    }
}
