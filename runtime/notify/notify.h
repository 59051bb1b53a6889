// The notifier embedded in model objects: one event reaches its ICallbackEx
// subscribers, then its ICallback targets, then its window registrations.
#pragma once

#include "runtime/notify/notify_callback.h"
#include "runtime/notify/notify_callback_ex.h"
#include "runtime/notify/notify_message.h"

class CNotify : public CUnknownObject<CNotify, INotify> {
public:
    static REFIID Iid() { return IID_INotify; }

    // What the notifier reports. kState: a record's live state, re-read by
    // every subscriber when it runs; a call waiting in a subscription's
    // dispatcher takes in later equal events (CNotifyCallbackEx).
    enum Kind { kEvents, kState };

    CNotify() = default;
    explicit CNotify(Kind kind) {
        if (kind == kState)
            m_callbackEx.SetStateNotifier();
    }

    // x1 0, x2 param, x3 0, x4:x5 value sign-extended to 64 bits; windows get
    // param as wParam and value as lParam where the event carries them.
    void Fire();
    void FireParam(int param);
    void FireValue(int value);
    void FireParamValue(int param, int value);

    // The embedded notifiers, without a reference: they live as long as this.
    INotifyMessage* STDMETHODCALLTYPE GetMessageNotifier() override { return &m_message; }
    INotifyCallback* STDMETHODCALLTYPE GetCallbackNotifier() override { return &m_callback; }
    INotifyCallbackEx* STDMETHODCALLTYPE GetCallbackExNotifier() override { return &m_callbackEx; }

    CNotifyMessage& Message() { return m_message; }
    CNotifyCallback& Callback() { return m_callback; }
    CNotifyCallbackEx& CallbackEx() { return m_callbackEx; }

private:
    void FireAll(DWORD param, LONGLONG value, BOOL useParam, BOOL useValue);

    CNotifyMessage m_message;
    CNotifyCallback m_callback;
    CNotifyCallbackEx m_callbackEx;
};
