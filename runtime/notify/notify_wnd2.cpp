#include "runtime/notify/notify_wnd2.h"

#include "afx/load_order.h"

CCriticalSection NotifyWndLock TARN_LOAD_ORDER(kLoadOrderNotifyWndLock);

CNotifyWnd2::CNotifyWnd2(CNotifyTarget2* target) : m_target(target) {
    CCriticalSectionLock hold(NotifyWndLock);
    CreateEx(0, AfxRegisterWndClass(0), "KelsNotifyWnd2", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
}

LRESULT CNotifyWnd2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_target && (message == WM_TIMER || message >= WM_APP))
        return m_target->OnMessage(message, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}
