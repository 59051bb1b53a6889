#include "engine/callback_proxy.h"

CCallbackProxyBase::CCallbackProxyBase(ITaskQueue* dispatcher, IUnknown* outer) : m_dispatcher(dispatcher) {
    SetOuter(outer);
    if (m_dispatcher)
        m_dispatcher->AddRef();
}

CCallbackProxyBase::~CCallbackProxyBase() {
    if (m_dispatcher) {
        m_dispatcher->CancelAll(this);
        m_dispatcher->Release();
    }
}

LONG STDMETHODCALLTYPE CCallbackProxyBase::Invoke(IUnknown*, LONGLONG key, IUnknown*, DWORD, DWORD, DWORD, DWORD) {
    BeforeCall();
    Call(key);
    AfterCall();
    return 0;
}
