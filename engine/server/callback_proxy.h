// Notification adapter of the engine: an ICallbackEx embedded in its owner
// that calls one member function of the owner for every call it gets,
// usually a notifier subscription dispatched to the UI-thread scheduler.
//
// CCallbackProxy<T, A1..A5>: argument positions the handler does not take
// have the marker type _not_used_. The instances used take nothing, one int
// in the second position (the low 32 bits of the subscription key), or one
// IFrame* in the first (the notification's argument object: a frame
// notifier's frame, borrowed for the call).
#pragma once

#include <tarn/frames.h>
#include <tarn/tasks.h>
#include <type_traits>

#include "engine/server/block_unknown.h"

struct _not_used_ {};

class CCallbackProxyBase : public CBlockUnknown<CCallbackProxyBase, ICallbackEx> {
public:
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG key, IUnknown* arg, DWORD, DWORD, DWORD, DWORD) override {
        BeforeCall();
        Call(key, arg);
        AfterCall();
        return 0;
    }
    virtual void STDMETHODCALLTYPE BeforeCall() {}
    virtual void STDMETHODCALLTYPE AfterCall() {}
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
        return AnswerQuery(IID_ICallbackEx, iid, out);
    }

    // The queue the owner subscribes with; one reference from here until
    // ReleaseDispatcher (called by the owner's destructor).
    void SetDispatcher(ITaskQueue* queue) {
        if (queue) queue->AddRef();
        if (m_dispatcher) m_dispatcher->Release();
        m_dispatcher = queue;
    }
    ITaskQueue* GetDispatcher() const { return m_dispatcher; }
    // Drops the calls of this proxy still waiting in the dispatcher.
    void Cancel() {
        if (m_dispatcher) m_dispatcher->CancelAll(this);
    }
    void ReleaseDispatcher() { SetDispatcher(nullptr); }

protected:
    explicit CCallbackProxyBase(IUnknown* outer) { m_block.outer = outer; }
    ~CCallbackProxyBase() { ReleaseDispatcher(); }
    virtual void Call(LONGLONG key, IUnknown* arg) = 0;

    ITaskQueue* m_dispatcher = nullptr;
};

template <class T, class A1, class A2, class A3, class A4, class A5>
class CCallbackProxy : public CCallbackProxyBase {
    static constexpr bool kTakesKey = std::is_same<A2, int>::value;
    static constexpr bool kTakesFrame = std::is_same<A1, IFrame*>::value;
    static_assert((kTakesFrame || std::is_same<A1, _not_used_>::value) && std::is_same<A3, _not_used_>::value &&
                      std::is_same<A4, _not_used_>::value && std::is_same<A5, _not_used_>::value &&
                      (kTakesKey || std::is_same<A2, _not_used_>::value) && !(kTakesKey && kTakesFrame),
                  "handlers take nothing, the key's low 32 bits or the frame");

public:
    typedef typename std::conditional<
        kTakesKey, void (T::*)(int),
        typename std::conditional<kTakesFrame, void (T::*)(IFrame*), void (T::*)()>::type>::type Handler;

    CCallbackProxy(ITaskQueue* dispatcher, T* target, Handler handler, int adjustment = 0,
                   IUnknown* outer = nullptr)
        : CCallbackProxyBase(outer), m_target(target), m_handler(handler), m_adjustment(adjustment) {
        SetDispatcher(dispatcher);
    }

protected:
    void Call(LONGLONG key, IUnknown* arg) override {
        if (!m_target || !m_handler) return;
        T* target = reinterpret_cast<T*>(reinterpret_cast<char*>(m_target) + m_adjustment);
        if constexpr (kTakesKey)
            (target->*m_handler)(static_cast<int>(static_cast<DWORD>(key)));
        else if constexpr (kTakesFrame)
            // Frame notifiers carry the IFrame itself as their argument object.
            (target->*m_handler)(static_cast<IFrame*>(arg));
        else
            (target->*m_handler)();
    }

private:
    T* m_target;
    Handler m_handler;
    int m_adjustment;
};
