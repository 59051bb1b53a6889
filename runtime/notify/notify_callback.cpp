#include "runtime/notify/notify_callback.h"

BOOL CNotifyCallback::Register(ICallback* target, LONGLONG key) {
    CCriticalSectionLock hold(m_lock);
    if (!target)
        return FALSE;
    bool inserted = false;
    try {
        inserted = m_targets.emplace(key, reinterpret_cast<UINT_PTR>(target)).second;
    } catch (...) {
        return FALSE;
    }
    m_enabled = !m_targets.empty();
    return inserted;
}

BOOL CNotifyCallback::Unregister(ICallback* target, LONGLONG key) {
    CCriticalSectionLock hold(m_lock);
    BOOL removed = m_targets.erase(std::make_pair(key, reinterpret_cast<UINT_PTR>(target))) > 0;
    m_enabled = !m_targets.empty();
    return removed;
}

void CNotifyCallback::Fire(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5) {
    if (!m_enabled)
        return;
    CCriticalSectionLock hold(m_lock);
    // The next registration is looked up after each call: a target may
    // unregister itself or others from inside it.
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        const auto current = *it;
        reinterpret_cast<ICallback*>(current.second)->Invoke(x1, current.first, x2, x3, x4, x5);
        it = m_targets.upper_bound(current);
    }
}
