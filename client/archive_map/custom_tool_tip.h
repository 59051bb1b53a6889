// The archive map's tool tip: a tracking tool tip over the painter's window
// with one tool of its own (identifier 0, no text). Nothing activates or
// positions it; it is there for hosts that drive it through its window.
#pragma once

#include <windows.h>

#include "afx/afx_wnd.h"

class CCustomToolTip : public CWnd {
public:
    // TOOLINFO size that common controls 5 and 6 both accept (up to lParam).
    static constexpr UINT kToolInfoSize = 44;

    // Creates the tool tip owned by `parent` and adds its one tool.
    BOOL Create(HWND parent);
    // The tool tip is not routed through a CWnd window procedure, so its
    // handle is forgotten here once the window is gone.
    void Destroy();
    ~CCustomToolTip() override { Destroy(); }
};
