// One-shot timer adapter of the engine: an ICallbackEx embedded in its owner
// that calls one member function of the owner when the UI-thread scheduler
// runs it. A handler that wants a periodic tick arms the proxy again at its
// end. Never freed by Release (it lives inside its owner).
#pragma once

#include <tarn/tasks.h>

#include "engine/server/block_unknown.h"
#include "runtime/settings/time_utils.h"

template <class T>
class CTimerProxy : public CBlockUnknown<CTimerProxy<T>, ICallbackEx> {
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

    // Any arguments: the handler takes none.
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        if (m_target && m_handler)
            (reinterpret_cast<T*>(reinterpret_cast<char*>(m_target) + m_adjustment)->*m_handler)();
        return 0;
    }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
        return this->AnswerQuery(IID_ICallbackEx, iid, out);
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

private:
    ITaskScheduler* m_scheduler;
    T* m_target;
    Handler m_handler;
    int m_adjustment;   // bytes added to the target before the call
};
