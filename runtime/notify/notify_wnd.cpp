#include "runtime/notify/notify_wnd.h"

CNotifyWnd::~CNotifyWnd() {
    if (m_hWnd && GetWindowThreadProcessId(m_hWnd, nullptr) != GetCurrentThreadId()) {
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);   // the window procedure no longer finds this object
        ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        m_hWnd = nullptr;
    }
}

BOOL CNotifyWnd::Create() {
    return CreateEx(0, AfxRegisterWndClass(0), "KELS_NOTIFY_WND", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
}

void CNotifyWnd::PostSendReady() {
    if (m_hWnd && InterlockedCompareExchange(&m_posted, 1, 0) == 0) {
        // A post that fails (full queue) leaves none pending: the next call tries again.
        if (!::PostMessageA(m_hWnd, kSendReadyMessage, 0, 0))
            InterlockedExchange(&m_posted, 0);
    }
}

void CNotifyWnd::PostEvent(WPARAM wParam, LPARAM lParam) {
    if (m_hWnd)
        ::PostMessageA(m_hWnd, kEventMessage, wParam, lParam);
}

BOOL CNotifyWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_TIMER:   // whatever the timer identifier
        if (m_target)
            m_target->OnTimer();
        *result = 0;
        return TRUE;
    case kSendReadyMessage:
        InterlockedExchange(&m_posted, 0);
        if (m_target)
            m_target->OnSendReady();
        *result = 0;
        return TRUE;
    case kEventMessage:
        if (m_target)
            m_target->OnEvent(wParam, lParam);
        *result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}
