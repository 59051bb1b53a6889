/*
 * Builds an owned popup for tool tip messages and destroys it again through its window handle.
 */
#include "client/archive_map/custom_tool_tip.h"

#include <commctrl.h>

BOOL CCustomToolTip::Create(HWND parent) {
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    if (!CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, parent, nullptr, nullptr))
        return FALSE;
    TOOLINFOA tool = {};
    tool.cbSize = kToolInfoSize;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = m_hWnd;
    tool.uId = 0;
    tool.lpszText = const_cast<char*>("");
    SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    return TRUE;
}

void CCustomToolTip::Destroy() {
    // Windows destroys owned popups together with their owner, so the handle may already be dead
    // here.
    if (m_hWnd && IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}
