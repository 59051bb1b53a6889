// The library's default ITaskScheduler: runs posted calls, and calls due at a
// time, on the thread that created it, through a hidden message-only window
// on that thread. That thread must pump window messages; posts, schedules and
// cancels may come from any thread.
//
// Immediate calls: one WM_APP message per accepted call. Timed calls: timer
// 9999 on the window, armed for the first due time when it is 11 ms or more
// ahead, else a posted WM_TIMER; each timer message runs one call due within
// the next 10 ms. Windows only lets a window's own thread set and kill its
// timers, so other threads post a re-arm message instead.
#pragma once

#include "runtime/notify/notify_wnd2.h"
#include "runtime/app/object_block.h"
#include "runtime/tasks/task_fifo.h"
#include "runtime/tasks/task_timed_list.h"

class CTarnTaskQueue : public CUnknownObject<CTarnTaskQueue, ITaskScheduler>,
                       public CTaskQueueObserver,
                       public CNotifyTarget2 {
public:
    static REFIID Iid() { return IID_ITaskScheduler; }

    enum : UINT {
        kRunMessage = WM_APP,         // run one immediate call
        kRearmMessage = WM_APP + 1    // re-arm the timer (from another thread)
    };
    static constexpr UINT_PTR kTimerId = 9999;
    static constexpr LONGLONG kLookAhead = 100000;     // 10 ms in 100-ns units
    static constexpr LONGLONG kMaxTimerDelay = 0x7FFFFFFF;   // ms; re-armed when reached
    // A timed call this far past its due time runs at the next run message:
    // the system makes timer messages only when no posted message waits, so
    // a steady stream of posts would hold the timers back without limit.
    static constexpr LONGLONG kOverdue = 500000;        // 50 ms in 100-ns units
    static constexpr UINT kLimit = 20000;

    // Creates the window on the calling thread. With `outer`, reference
    // counts go to it; QueryInterface never does.
    explicit CTarnTaskQueue(IUnknown* outer);
    // On the creating thread: kills the timer, destroys the window, then drops
    // the immediate and the timed calls (with cancel notices).
    ~CTarnTaskQueue();

    BOOL STDMETHODCALLTYPE Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) override;
    BOOL STDMETHODCALLTYPE PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6,
                                  DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force) override;
    void STDMETHODCALLTYPE Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) override;
    void STDMETHODCALLTYPE CancelAll(ICallbackEx* callback) override;
    // A due time at or below 0 is due at once.
    BOOL STDMETHODCALLTYPE Schedule(TARN_TIME due, IUnknown* context, LONGLONG key, ICallbackEx* callback,
                                    BOOL force) override;
    BOOL STDMETHODCALLTYPE ScheduleEx(TARN_TIME due, IUnknown* context, LONGLONG key, IUnknown* arg,
                                      DWORD a5, DWORD a6, DWORD a7, DWORD a8, ICallbackEx* callback,
                                      BOOL force) override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Code 2: the timed list has a new first call. Under the list's lock.
    void STDMETHODCALLTYPE OnQueueEvent(int code) override;
    // On the window's thread.
    LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND Window() const { return m_wnd.m_hWnd; }
    UINT QueuedCalls() { return m_fifo.Count(); }
    UINT TimedCalls() { return m_timed.Count(); }

private:
    // On the window's thread: arms, kills or short-cuts timer 9999 for the
    // first timed call.
    void Rearm();
    // Runs the first timed call when it is overdue (see kOverdue).
    void RunOverdue();

    CNotifyWnd2 m_wnd;
    CTaskFifo m_fifo;
    CTaskTimedList m_timed;
    DWORD m_threadId;                   // the window's thread
    volatile LONG m_rearmPosted = 0;    // a re-arm message is in the queue
};
