#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/settings/time_utils.h"

CTarnTaskQueue::CTarnTaskQueue(IUnknown* outer)
    : m_wnd(this), m_fifo(kLimit), m_timed(kLimit), m_threadId(GetCurrentThreadId()) {
    SetOuter(outer, FALSE);
    m_fifo.SetObserver(this, 1);
    m_timed.SetObserver(this, 2);
}

CTarnTaskQueue::~CTarnTaskQueue() {
    m_wnd.KillTimer(kTimerId);
    m_wnd.DestroyWindow();
    m_fifo.Clear();
    m_timed.Clear();
}

HRESULT CTarnTaskQueue::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, IID_ITaskScheduler) ||
        IsEqualIidBytes(iid, IID_ITaskQueue)) {
        *out = static_cast<ITaskScheduler*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

BOOL CTarnTaskQueue::Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) {
    return PostEx(context, key, nullptr, 0, 0, 0, 0, callback, force);
}

BOOL CTarnTaskQueue::PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                            DWORD a8, ICallbackEx* callback, BOOL force) {
    if (!m_fifo.Post(context, key, arg, a5, a6, a7, a8, callback, force))
        return FALSE;
    // Not checked: a call whose message was lost runs at a later one.
    m_wnd.PostMessage(kRunMessage, 0, 0);
    return TRUE;
}

void CTarnTaskQueue::Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) {
    m_fifo.Cancel(context, key, callback);
    m_timed.Cancel(context, key, callback);
}

void CTarnTaskQueue::CancelAll(ICallbackEx* callback) {
    m_fifo.CancelAll(callback);
    m_timed.CancelAll(callback);
}

BOOL CTarnTaskQueue::Schedule(TARN_TIME due, IUnknown* context, LONGLONG key, ICallbackEx* callback,
                              BOOL force) {
    return m_timed.PostAt(due, context, key, nullptr, 0, 0, 0, 0, callback, force);
}

BOOL CTarnTaskQueue::ScheduleEx(TARN_TIME due, IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5,
                                DWORD a6, DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force) {
    return m_timed.PostAt(due, context, key, arg, a5, a6, a7, a8, callback, force);
}

void CTarnTaskQueue::OnQueueEvent(int code) {
    if (code != 2)
        return;
    if (GetCurrentThreadId() == m_threadId)
        Rearm();
    else if (InterlockedCompareExchange(&m_rearmPosted, 1, 0) == 0)
        m_wnd.PostMessage(kRearmMessage, 0, 0);
}

void CTarnTaskQueue::Rearm() {
    const LONGLONG next = m_timed.NextDueTime();
    if (next <= 0) {
        m_wnd.KillTimer(kTimerId);
        return;
    }
    // Whole milliseconds, truncated toward zero.
    LONGLONG delay = (next - GetUtcNow()) / 10000;
    if (delay >= 11) {
        if (delay > kMaxTimerDelay)
            delay = kMaxTimerDelay;   // the timer message finds nothing due and re-arms
        m_wnd.SetTimer(kTimerId, static_cast<UINT>(delay));
    } else {
        m_wnd.KillTimer(kTimerId);
        m_wnd.PostMessage(WM_TIMER, 0, 0);
    }
}

void CTarnTaskQueue::RunOverdue() {
    const LONGLONG next = m_timed.NextDueTime();
    if (next <= 0)
        return;
    const LONGLONG now = GetUtcNow();
    if (now - next < kOverdue)
        return;
    m_timed.RunDue(now + kLookAhead);
    Rearm();
}

LRESULT CTarnTaskQueue::OnMessage(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case kRunMessage:
        m_fifo.RunOne();   // finds nothing when its call was cancelled
        RunOverdue();
        return 1;
    case WM_TIMER:         // whatever the timer identifier
        m_timed.RunDue(GetUtcNow() + kLookAhead);
        Rearm();
        return 1;
    case kRearmMessage:
        InterlockedExchange(&m_rearmPosted, 0);
        Rearm();
        return 1;
    default:
        return 0;
    }
}
