#include "runtime/notify/notify_message.h"

BOOL CNotifyMessage::Register(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CCriticalSectionLock hold(m_lock);
    if (!window)
        return FALSE;
    bool inserted = false;
    try {
        inserted = m_windows.insert(Make(window, message, wParam, lParam)).second;
    } catch (...) {
        return FALSE;
    }
    m_enabled = !m_windows.empty();
    return inserted;
}

BOOL CNotifyMessage::Unregister(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CCriticalSectionLock hold(m_lock);
    BOOL removed = m_windows.erase(Make(window, message, wParam, lParam)) > 0;
    m_enabled = !m_windows.empty();
    return removed;
}

void CNotifyMessage::PostEx(WPARAM param, LPARAM value, BOOL useParam, BOOL useValue) {
    if (!m_enabled)
        return;
    CCriticalSectionLock hold(m_lock);
    for (const Registration& r : m_windows) {
        PostMessageA(reinterpret_cast<HWND>(std::get<0>(r)), std::get<1>(r), useParam ? param : std::get<2>(r),
                     useValue ? value : static_cast<LPARAM>(std::get<3>(r)));
    }
}
