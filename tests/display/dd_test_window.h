// A visible top-level test window for the DirectDraw display tests, painted
// black by its class, and helpers that read its pixels back through its own
// DC (Wine's screen DC does not show window contents).
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

class CDdTestWindow {
public:
    // A child window at (x, y) on the screen with a client area of
    // width x height. Children of one host that covers the screen and lives
    // as long as the program: destroying a visible top-level window costs
    // Wine two seconds without a window manager, a child nothing.
    CDdTestWindow(int x, int y, int width, int height) {
        m_window = CreateWindowExW(0, ClassName(), L"dd test", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width,
                                   height, Host(), nullptr, GetModuleHandleW(nullptr), nullptr);
        UpdateWindow(m_window);
        Pump();
    }
    ~CDdTestWindow() {
        if (m_window)
            DestroyWindow(m_window);
    }
    CDdTestWindow(const CDdTestWindow&) = delete;
    CDdTestWindow& operator=(const CDdTestWindow&) = delete;

    // The top-level window under every test window, at the screen's origin.
    static HWND Host() {
        static HWND host = CreateWindowExW(0, ClassName(), L"dd test host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                           0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                           nullptr, GetModuleHandleW(nullptr), nullptr);
        return host;
    }

    HWND Get() const { return m_window; }

    // Delivers what is queued for the window (painting included).
    static void Pump() {
        MSG msg;
        for (int i = 0; i < 5; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
    }

    // Paints the client area in one colour through the window's DC.
    void Paint(COLORREF color) const {
        HDC dc = GetDC(m_window);
        RECT r;
        GetClientRect(m_window, &r);
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(m_window, dc);
    }

    COLORREF Pixel(int x, int y) const {
        HDC dc = GetDC(m_window);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(m_window, dc);
        return c;
    }

    // The screen position of a client point.
    POINT ToScreen(int x, int y) const {
        POINT p = {x, y};
        ClientToScreen(m_window, &p);
        return p;
    }

private:
    static const wchar_t* ClassName() {
        static ATOM atom = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TarnDdTestWindow";
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            return RegisterClassW(&wc);
        }();
        (void)atom;
        return L"TarnDdTestWindow";
    }

    HWND m_window = nullptr;
};

// What a surface in the screen's format makes of a colour: written and read
// back through the DC of a 1 x 1 DirectDraw surface (DirectDraw's 16-bit
// format is 5-6-5, a GDI bitmap's 5-5-5).
inline COLORREF SurfaceColor(IDirectDraw7* dd, COLORREF color) {
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 1;
    desc.dwHeight = 1;
    IDirectDrawSurface7* s = nullptr;
    if (FAILED(dd->CreateSurface(&desc, &s, nullptr)))
        return CLR_INVALID;
    COLORREF out = CLR_INVALID;
    HDC dc = nullptr;
    if (SUCCEEDED(s->GetDC(&dc))) {
        SetPixel(dc, 0, 0, color);
        out = GetPixel(dc, 0, 0);
        s->ReleaseDC(dc);
    }
    s->Release();
    return out;
}

inline int ScreenBits() {
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

inline bool ColorNear(COLORREF a, COLORREF b, int tolerance) {
    return abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}
