#include "afx_dialog.h"

#include "module_state.h"

namespace {

// The dialog whose Create runs on this thread; the creation hook binds it to
// the first window the dialog manager makes, before that window's first
// message.
thread_local CDialog* t_creatingDialog = nullptr;
thread_local HHOOK t_creationHook = nullptr;

LRESULT CALLBACK DialogCreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_creatingDialog) {
        CDialog* dialog = t_creatingDialog;
        t_creatingDialog = nullptr;
        dialog->SubclassNewWindow(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(t_creationHook, code, wParam, lParam);
}

// Every message already reached WindowProc; the dialog manager's own
// handling is all that is left.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

CDialog::CDialog() = default;

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT templateId, HWND parent) {
    if (m_hWnd)
        return FALSE;
    LPCSTR name = MAKEINTRESOURCEA(templateId);
    HINSTANCE resources = AfxFindResourceHandle(name, reinterpret_cast<LPCSTR>(RT_DIALOG));
    HHOOK hook = SetWindowsHookExA(WH_CBT, &DialogCreationHook, nullptr, GetCurrentThreadId());
    if (!hook)
        return FALSE;
    CDialog* outerDialog = t_creatingDialog;
    HHOOK outerHook = t_creationHook;
    t_creatingDialog = this;
    t_creationHook = hook;
    HWND hwnd = CreateDialogParamA(resources, name, parent, &NoDialogProc, 0);
    DWORD error = GetLastError();
    t_creatingDialog = outerDialog;
    t_creationHook = outerHook;
    UnhookWindowsHookEx(hook);
    if (!hwnd) {
        // A window made and destroyed again already unbound itself.
        m_hWnd = nullptr;
        SetLastError(error);
        return FALSE;
    }
    m_hWnd = hwnd;
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd || !msg || !msg->hwnd)
        return FALSE;
    if (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    return IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}
