// One-shot timer adapter of the engine: an ICallbackEx embedded in its owner
// that calls one member function of the owner when the UI-thread scheduler
// runs it. A handler that wants a periodic tick arms the proxy again at its
// end. Never freed by Release (it lives inside its owner).
#pragma once

#include <tarn/tasks.h>

#include "runtime/object_block.h"
#include "runtime/time_utils.h"

template <class T>
class CTimerProxy : public ICallbackEx {
public:
    typedef void (T::*Handler)();

    CTimerProxy(ITaskScheduler* scheduler, T* target, Handler handler, int adjustment = 0)
        : m_scheduler(scheduler), m_target(target), m_handler(handler), m_adjustment(adjustment) {
        if (m_scheduler) m_scheduler->AddRef();
    }
    // Drops a call still waiting, then lets the scheduler go.
    ~CTimerProxy() {
        if (m_scheduler) {
            m_scheduler->CancelAll(this);
            m_scheduler->Release();
        }
    }
    CTimerProxy(const CTimerProxy&) = delete;
    CTimerProxy& operator=(const CTimerProxy&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (m_block.outer && m_block.delegateToOuter) return m_block.outer->QueryInterface(iid, out);
        return NonDelegatingQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (m_block.outer) return m_block.outer->AddRef();
        return static_cast<ULONG>(InterlockedIncrement(&m_block.refCount));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        if (m_block.outer) return m_block.outer->Release();
        return static_cast<ULONG>(InterlockedDecrement(&m_block.refCount));
    }
    // Any arguments: the handler takes none.
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        if (m_target && m_handler)
            (reinterpret_cast<T*>(reinterpret_cast<char*>(m_target) + m_adjustment)->*m_handler)();
        return 0;
    }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIidBytes(iid, IID_IUnknown) && !IsEqualIidBytes(iid, IID_ICallbackEx)) return E_NOINTERFACE;
        *out = static_cast<ICallbackEx*>(this);
        AddRef();
        return S_OK;
    }

    // One call of the handler periodMs from now (forced past the queue's limit).
    BOOL Arm(DWORD periodMs) {
        if (!m_scheduler) return FALSE;
        return m_scheduler->Schedule(GetUtcNow() + static_cast<LONGLONG>(periodMs) * 10000, nullptr, 0, this, TRUE);
    }
    // Drops the waiting call, if any; a call already running finishes.
    void Cancel() {
        if (m_scheduler) m_scheduler->CancelAll(this);
    }
    LONG RefCount() const { return m_block.refCount; }

private:
    CObjectBlock m_block;
    ITaskScheduler* m_scheduler;
    T* m_target;
    Handler m_handler;
    int m_adjustment;   // bytes added to the target before the call
};
