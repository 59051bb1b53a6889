#include "engine/socket_notify_wnd.h"

#include "afx/this_module.h"

namespace {
const char kClassName[] = "TarnSocketNotifyWnd";
const char kWindowName[] = "KELS_NOTIFY_WND";
}  // namespace

CSocketNotifyWnd::CSocketNotifyWnd(CSocketNotifyTarget* target) : m_target(target) {}

CSocketNotifyWnd::~CSocketNotifyWnd() {
    if (!m_hwnd)
        return;
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
    if (GetCurrentThreadId() == m_threadId)
        DestroyWindow(m_hwnd);
    else
        PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
}

BOOL CSocketNotifyWnd::Create() {
    if (m_hwnd)
        return TRUE;
    HINSTANCE instance = ThisModuleHandle();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return FALSE;
    m_hwnd = CreateWindowExA(0, kClassName, kWindowName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!m_hwnd)
        return FALSE;
    m_threadId = GetCurrentThreadId();
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return TRUE;
}

void CSocketNotifyWnd::PostSendReady() {
    if (m_hwnd && InterlockedCompareExchange(&m_posted, 1, 0) == 0) {
        if (!PostMessageA(m_hwnd, kSendReadyMessage, 0, 0))
            InterlockedExchange(&m_posted, 0);
    }
}

void CSocketNotifyWnd::PostEvent(WPARAM wParam, LPARAM lParam) {
    if (m_hwnd)
        PostMessageA(m_hwnd, kEventMessage, wParam, lParam);
}

LRESULT CALLBACK CSocketNotifyWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CSocketNotifyWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && (message == WM_TIMER || message == kSendReadyMessage || message == kEventMessage)) {
        try {
            if (message == WM_TIMER) {
                if (self->m_target)
                    self->m_target->OnTimer();
            } else if (message == kSendReadyMessage) {
                InterlockedExchange(&self->m_posted, 0);
                if (self->m_target)
                    self->m_target->OnSendReady();
            } else if (self->m_target) {
                self->m_target->OnEvent(wParam, lParam);
            }
        } catch (...) {
            // Nothing may leave a window procedure.
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
