// The call a state notifier keeps waiting in one subscription's dispatcher.
// While it waits, further events of the subscription that carry the same
// values join it instead of queueing another call: the subscriber reads the
// record's latest state when the call runs, so a burst of reports costs the
// dispatcher's thread one call per subscription, not one per report.
//
// Posted in place of the subscriber; it forwards the call and is marked free
// again just before it does, so an event that arrives while the subscriber
// runs queues the next call.
#pragma once

#include <tarn/tasks.h>

#include "runtime/app/object_block.h"

class CNotifyWaitingCall final : public CUnknownObject<CNotifyWaitingCall, ICallbackEx> {
public:
    static REFIID Iid() { return IID_ICallbackEx; }

    // One reference on the target until destruction.
    explicit CNotifyWaitingCall(ICallbackEx* target);
    ~CNotifyWaitingCall();

    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD x2, DWORD x3, DWORD x4,
                                  DWORD x5) override;

    // Under the notifier's lock. TRUE when an event with these values can
    // join the call that waits; otherwise the call counts as waiting with
    // these values from here on, and the caller posts it.
    BOOL Join(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5);
    // The post was refused: nothing waits.
    void PostFailed() { InterlockedExchange(&m_waiting, 0); }
    // The subscription went with its calls cancelled: a call that still
    // reaches this object forwards nothing.
    void Drop() { InterlockedExchange(&m_dropped, 1); }

private:
    ICallbackEx* m_target;
    volatile LONG m_waiting = 0;
    volatile LONG m_dropped = 0;
    DWORD m_values[4] = {};   // of the waiting call; under the notifier's lock
};
