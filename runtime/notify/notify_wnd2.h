// The hidden message-only window "KelsNotifyWnd2" of the UI-thread task queue
// and the socket threads: WM_TIMER and every message from WM_APP up go to the
// target, on the thread that created the window.
#pragma once

#include <afx/afx_sync.h>
#include <afx/afx_wnd.h>

class CNotifyTarget2 {
public:
    virtual LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Held while any CNotifyWnd2 window is created (process-wide).
extern CCriticalSection NotifyWndLock;

class CNotifyWnd2 : public CWnd {
public:
    // Creates the window at once on the constructing thread, which owns it.
    explicit CNotifyWnd2(CNotifyTarget2* target);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CNotifyTarget2* m_target;
};
