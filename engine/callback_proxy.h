// Notification adapter of an engine object: an ICallbackEx embedded in its
// owner that the owner subscribes to a notifier, usually with its UI-thread
// scheduler as dispatcher, so the owner's handler runs on that thread.
//
// CCallbackProxy<T, A1, ..., A5>: positions the handler does not take are
// _not_used_. With A2 = int the handler receives the low 32 bits of the
// subscription key; with all five _not_used_ it takes no argument.
//
// The proxy lives as long as its owner; Release never frees it. Destroying it
// cancels what its dispatcher still holds for it and releases the dispatcher.
#pragma once

#include <tarn/tasks.h>

#include <type_traits>

#include "runtime/object_block.h"

struct _not_used_ {};

class CCallbackProxyBase : public CUnknownObject<CCallbackProxyBase, ICallbackEx> {
public:
    static REFIID Iid() { return IID_ICallbackEx; }

    // Holds one reference on the dispatcher.
    explicit CCallbackProxyBase(ITaskQueue* dispatcher, IUnknown* outer = nullptr);
    ~CCallbackProxyBase();
    CCallbackProxyBase(const CCallbackProxyBase&) = delete;
    CCallbackProxyBase& operator=(const CCallbackProxyBase&) = delete;

    ITaskQueue* Dispatcher() const { return m_dispatcher; }

    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                                  DWORD a8) override;

protected:
    virtual void STDMETHODCALLTYPE BeforeCall() {}
    virtual void STDMETHODCALLTYPE AfterCall() {}
    virtual void Call(LONGLONG key) = 0;

private:
    ITaskQueue* m_dispatcher;
};

template <class T, class A1 = _not_used_, class A2 = _not_used_, class A3 = _not_used_, class A4 = _not_used_,
          class A5 = _not_used_>
class CCallbackProxy final : public CCallbackProxyBase {
    static constexpr bool kTakesKey = std::is_same<A2, int>::value;

public:
    typedef typename std::conditional<kTakesKey, void (T::*)(int), void (T::*)()>::type Handler;

    CCallbackProxy(ITaskQueue* dispatcher, T* target, Handler handler, IUnknown* outer = nullptr)
        : CCallbackProxyBase(dispatcher, outer), m_target(target), m_handler(handler) {}

private:
    void Call(LONGLONG key) override {
        if (!m_target || !m_handler)
            return;
        CallWith(key, std::integral_constant<bool, kTakesKey>());
    }
    void CallWith(LONGLONG key, std::true_type) { (m_target->*m_handler)(static_cast<int>(key)); }
    void CallWith(LONGLONG, std::false_type) { (m_target->*m_handler)(); }

    T* m_target;
    Handler m_handler;
};
