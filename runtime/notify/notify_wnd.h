// The hidden message-only window "KELS_NOTIFY_WND" through which a message
// socket's thread is woken in its own message loop: timer ticks, one pending
// send-ready message at a time, and events. Its handlers run on the thread
// that created the window.
#pragma once

#include <afx/afx_wnd.h>

class CNotifyTarget {
public:
    virtual void STDMETHODCALLTYPE OnTimer() = 0;
    virtual void STDMETHODCALLTYPE OnSendReady() = 0;
    virtual void STDMETHODCALLTYPE OnEvent(WPARAM wParam, LPARAM lParam) = 0;
};

class CNotifyWnd : public CWnd {
public:
    enum : UINT {
        kSendReadyMessage = WM_APP + 0x65,   // 0x8065
        kEventMessage = WM_APP + 0x66        // 0x8066
    };

    explicit CNotifyWnd(CNotifyTarget* target) : m_target(target) {}
    // Only the window's own thread can destroy it: from another thread the
    // window is cut off from this object at once and closed by its thread.
    ~CNotifyWnd() override;
    CNotifyWnd(const CNotifyWnd&) = delete;
    CNotifyWnd& operator=(const CNotifyWnd&) = delete;

    // Creates the window on the calling thread.
    BOOL Create();
    // Posts the send-ready message unless one is still pending. Any thread;
    // both posts do nothing before Create.
    void PostSendReady();
    void PostEvent(WPARAM wParam, LPARAM lParam);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    volatile LONG m_posted = 0;   // a send-ready message is in the queue; set by any thread, cleared by the window
    CNotifyTarget* m_target;
};
