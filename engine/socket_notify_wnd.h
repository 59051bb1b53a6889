// The hidden message-only window of a message socket ("KELS_NOTIFY_WND"): it
// wakes the socket's own thread for a flush (0x8066) or a send-ready notice
// (0x8065, at most one pending) and passes timer messages on. Any thread may
// post; the target runs on the thread that created the window.
#pragma once

#include <windows.h>

// What the window calls, in this slot order. A plain abstract class.
class CSocketNotifyTarget {
public:
    virtual void STDMETHODCALLTYPE OnTimer() = 0;
    virtual void STDMETHODCALLTYPE OnSendReady() = 0;
    virtual void STDMETHODCALLTYPE OnEvent(WPARAM wParam, LPARAM lParam) = 0;
};

class CSocketNotifyWnd {
public:
    static const UINT kSendReadyMessage = WM_APP + 0x65;
    static const UINT kEventMessage = WM_APP + 0x66;

    explicit CSocketNotifyWnd(CSocketNotifyTarget* target);
    // Destroys the window; from another thread it is cut off from the target
    // at once and destroyed by its own thread.
    ~CSocketNotifyWnd();
    CSocketNotifyWnd(const CSocketNotifyWnd&) = delete;
    CSocketNotifyWnd& operator=(const CSocketNotifyWnd&) = delete;

    // Creates the window on the calling thread; FALSE when that fails.
    BOOL Create();
    HWND Window() const { return m_hwnd; }

    // Posts the send-ready message unless one is already pending.
    void PostSendReady();
    void PostEvent(WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    DWORD m_threadId = 0;
    volatile LONG m_posted = 0;   // a send-ready message is pending; set by any thread, cleared by the window
    CSocketNotifyTarget* m_target;
};
