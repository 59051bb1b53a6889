// The class library's modeless dialog: a window made by the dialog manager
// from a dialog template of the library's resources, subclassed while it is
// created, so that every message, WM_INITDIALOG and those before it
// included, reaches WindowProc and the message map; the dialog manager's
// procedure is the default handling.
//
// A dialog belongs to the thread that created it; its messages run there.
#pragma once

#include "afx_wnd.h"

class CDialog : public CWnd {
public:
    CDialog();
    ~CDialog() override;

    // Creates the dialog from template `templateId`, looked up with
    // AfxFindResourceHandle, as a child or owned window of `parent`. FALSE
    // when the template is missing or the window cannot be made (for example
    // a child dialog whose parent is not a window); the last error is kept.
    virtual BOOL Create(UINT templateId, HWND parent);

    // The dialog manager's keyboard handling for a message of this dialog
    // (TRUE when it took the message).
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    // WM_INITDIALOG: the result goes back to the dialog manager (TRUE: it
    // sets the focus to the first control).
    virtual BOOL OnInitDialog();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
