// One-shot timer of an engine object: an ICallbackEx embedded in its owner
// that the owner arms on its UI-thread scheduler; when due, the scheduler
// calls the owner's handler on the scheduler's thread. A handler that wants
// a periodic tick arms the proxy again.
//
// The proxy lives as long as its owner; Release never frees it. Destroying
// it cancels its pending call.
#pragma once

#include <tarn/tasks.h>

#include "runtime/object_block.h"
#include "runtime/time_utils.h"

template <class T>
class CTimerProxy final : public CUnknownObject<CTimerProxy<T>, ICallbackEx> {
public:
    typedef void (T::*Handler)();

    static REFIID Iid() { return IID_ICallbackEx; }

    // Holds one reference on the scheduler.
    CTimerProxy(ITaskScheduler* scheduler, T* target, Handler handler)
        : m_scheduler(scheduler), m_target(target), m_handler(handler) {
        if (m_scheduler)
            m_scheduler->AddRef();
    }
    ~CTimerProxy() {
        if (m_scheduler) {
            m_scheduler->CancelAll(this);
            m_scheduler->Release();
        }
    }
    CTimerProxy(const CTimerProxy&) = delete;
    CTimerProxy& operator=(const CTimerProxy&) = delete;

    // Due at UTC now + delay (100-ns units); forced past the queue's limit.
    BOOL Arm(LONGLONG delay) {
        if (!m_scheduler)
            return FALSE;
        return m_scheduler->Schedule(GetUtcNow() + delay, nullptr, 0, this, TRUE);
    }

    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        if (m_target && m_handler)
            (m_target->*m_handler)();
        return 0;
    }

private:
    ITaskScheduler* m_scheduler;
    T* m_target;
    Handler m_handler;
};
