#include "runtime/notify/notify_waiting_call.h"

#include <cstring>

CNotifyWaitingCall::CNotifyWaitingCall(ICallbackEx* target) : m_target(target) {
    m_target->AddRef();
}

CNotifyWaitingCall::~CNotifyWaitingCall() {
    m_target->Release();
}

LONG CNotifyWaitingCall::Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD x2, DWORD x3, DWORD x4,
                                DWORD x5) {
    // Free first: an event after this point is not covered by what the target
    // is about to read, so it must queue a call of its own.
    InterlockedExchange(&m_waiting, 0);
    if (m_dropped)
        return 0;
    return m_target->Invoke(context, key, arg, x2, x3, x4, x5);
}

BOOL CNotifyWaitingCall::Join(IUnknown* x1, DWORD x2, DWORD x3, DWORD x4, DWORD x5) {
    const DWORD values[4] = {x2, x3, x4, x5};
    // An argument object travels with its own call; so do other values.
    if (!x1 && m_waiting && memcmp(values, m_values, sizeof(values)) == 0)
        return TRUE;
    memcpy(m_values, values, sizeof(values));
    InterlockedExchange(&m_waiting, 1);
    return FALSE;
}
