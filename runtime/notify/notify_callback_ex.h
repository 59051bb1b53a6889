// The ICallbackEx notifier: three inline subscription slots, then an ordered
// set (by target address, then key). Each event goes to every subscription in
// that order, called at once on the firing thread or posted (forced) to the
// subscription's dispatcher queue.
//
// A state notifier (SetStateNotifier) keeps at most one call waiting per
// subscription with a dispatcher: an event with the same values as the call
// that waits joins it (see CNotifyWaitingCall). The first event of a burst is
// always delivered; the subscriber reads the latest state when it runs.
//
// Fire, Register and Unregister may come from any thread. The walk holds the
// notifier's recursive lock, so a subscriber called at once may register or
// unregister (itself or others) on the same notifier; it must not wait for
// another thread that may be firing it.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/notify.h>
#include <set>

#include "runtime/app/object_block.h"
#include "runtime/notify/notify_waiting_call.h"

class CNotifyCallbackEx : public CUnknownObject<CNotifyCallbackEx, INotifyCallbackEx> {
public:
    static REFIID Iid() { return IID_INotifyCallbackEx; }

    // `defaultDispatcher` (one reference held, may be NULL) serves
    // registrations that name no dispatcher.
    explicit CNotifyCallbackEx(ITaskQueue* defaultDispatcher = nullptr);
    ~CNotifyCallbackEx();

    void Fire(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5);

    BOOL STDMETHODCALLTYPE Register(ICallbackEx* target, IUnknown* context, LONGLONG key) override;
    BOOL STDMETHODCALLTYPE RegisterEx(ICallbackEx* target, IUnknown* context, LONGLONG key,
                                      ITaskQueue* dispatcher, BOOL cancelOnUnregister) override;
    BOOL STDMETHODCALLTYPE Unregister(ICallbackEx* target, IUnknown* context, LONGLONG key) override;

    // Number of subscriptions.
    LONG Count();

    // For the records of live state, before anyone subscribes: events posted
    // to a dispatcher join the subscription's waiting call.
    void SetStateNotifier() { m_state = TRUE; }

private:
    struct Subscription {
        LONGLONG key = 0;
        IUnknown* context = nullptr;       // one reference each while subscribed
        ITaskQueue* dispatcher = nullptr;
        ICallbackEx* target = nullptr;
        UINT_PTR targetAddress = 0;        // 0 marks a free inline slot
        BOOL cancelOnUnregister = FALSE;
        CNotifyWaitingCall* waiting = nullptr;   // state notifiers with a dispatcher; one reference

        void AddRefAll() const;
        void ReleaseAll() const;
    };
    struct Order {
        bool operator()(const Subscription& a, const Subscription& b) const {
            if (a.targetAddress != b.targetAddress)
                return a.targetAddress < b.targetAddress;
            return a.key < b.key;
        }
    };
    static void Deliver(const Subscription& s, IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5);

    volatile LONG m_enabled = 0;   // read without the lock by Fire
    BOOL m_state = FALSE;
    CCriticalSection m_lock;
    LONG m_count = 0;
    ITaskQueue* m_defaultDispatcher;
    Subscription m_inline[3];
    std::set<Subscription, Order> m_set;
};
