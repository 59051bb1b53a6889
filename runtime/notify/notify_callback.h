// The ICallback notifier: registrations ordered by key (signed), then target
// address; no reference is taken on a target. Any thread may fire, register
// and unregister; the walk holds the notifier's recursive lock.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/notify.h>
#include <set>
#include <utility>

#include "runtime/app/object_block.h"

class CNotifyCallback : public CUnknownObject<CNotifyCallback, INotifyCallback> {
public:
    static REFIID Iid() { return IID_INotifyCallback; }

    // Calls Invoke(x1, key, x2, x3, x4, x5) of every registration.
    void Fire(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5);

    // 0 for a NULL target or an equal registration.
    BOOL STDMETHODCALLTYPE Register(ICallback* target, LONGLONG key) override;
    BOOL STDMETHODCALLTYPE Unregister(ICallback* target, LONGLONG key) override;

private:
    volatile LONG m_enabled = 0;
    CCriticalSection m_lock;
    std::set<std::pair<LONGLONG, UINT_PTR>> m_targets;   // {key, target address}
};
