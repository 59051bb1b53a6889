// The class library's window object: one HWND bound to a CWnd for its life,
// with messages routed through WindowProc to the message map (OnWndMsg) and
// then to the system's default window procedure.
//
// A window belongs to the thread that created it; its messages run there.
// Like the thread object, windows never cross the binary interface, so the
// destructor is an ordinary virtual one.
#pragma once

#include <windows.h>

class CWnd {
public:
    CWnd();
    virtual ~CWnd();   // destroys a window that still exists (on its own thread)
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu, LPVOID param);
    BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    // Timers act only on windows of the calling thread.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    // The CWnd bound to a window of this module, or NULL.
    static CWnd* FromHandle(HWND hwnd);

    // Binds a window that a system class created to this object: from here
    // on its messages come to WindowProc, and the class's own procedure is
    // the default handling.
    void SubclassNewWindow(HWND hwnd);

    HWND m_hWnd = nullptr;
    WNDPROC m_superProc = nullptr;   // the class's procedure of a subclassed window

protected:
    // Every message of the window comes here first; the default asks the
    // message map and then the default window procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map: TRUE with *result set when the message was handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // After the last message (WM_NCDESTROY); the window handle is already gone.
    virtual void PostNcDestroy() {}
    // The default handling: the procedure the window was subclassed from
    // (a dialog's is the dialog manager's), else the system's default.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        if (m_superProc)
            return ::CallWindowProcA(m_superProc, m_hWnd, message, wParam, lParam);
        return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
    }

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// Registers (once per style) a window class of this module whose windows are
// routed to their CWnd, and returns its name.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// The module whose window classes these are (tarn_sdk.dll in the library).
HINSTANCE AfxGetInstanceHandle();
