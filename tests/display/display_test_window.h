// Helpers of the display tests: a visible top-level window without a
// background brush, read back through its own DC (the screen DC shows no
// window contents under Wine), solid-colour 4:2:0 pictures with the colour
// the library's own conversion gives them, solid bitmaps and the count of
// live GDI objects.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "client/display/display_video.h"
#include "runtime/imaging/picture_convert.h"

// The header of a w x h top-down 32-bit DIB (pixels 0x00RRGGBB, row by row).
inline BITMAPINFO TopDownDib32(int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

class CTestWindow {
public:
    CTestWindow(int width, int height) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TarnDisplayTestWindow";
        wc.hCursor = nullptr;
        wc.hbrBackground = nullptr;
        RegisterClassA(&wc);
        // Shown after creation without activation: Wine then destroys it at
        // once rather than waiting 2 s for the window to be withdrawn.
        m_window = CreateWindowExA(WS_EX_TOPMOST, "TarnDisplayTestWindow", "display test", WS_POPUP, 0, 0, width,
                                   height, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(m_window, SW_SHOWNA);
        UpdateWindow(m_window);
        Pump();
    }
    ~CTestWindow() {
        if (m_window)
            DestroyWindow(m_window);
        Pump();
    }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Get() const { return m_window; }

    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Client pixels of the rectangle as COLORREF values, row by row, copied
    // through the window's DC into a 32-bit DIB.
    std::vector<COLORREF> Capture(const RECT& rect) const { return CaptureDc(GetDC(m_window), rect, m_window); }

    static std::vector<COLORREF> CaptureDc(HDC source, const RECT& rect, HWND owner = nullptr);

    // CaptureDc releases the source DC when the owner window is given.
private:
    HWND m_window = nullptr;
};

inline std::vector<COLORREF> CTestWindow::CaptureDc(HDC source, const RECT& rect, HWND owner) {
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<COLORREF> pixels;
    if (w <= 0 || h <= 0)
        return pixels;
    BITMAPINFO info = TopDownDib32(w, h);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, source, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    pixels.resize(static_cast<size_t>(w) * h);
    const DWORD* p = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) {
        DWORD v = p[i];   // 0x00RRGGBB
        pixels[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    if (owner)
        ReleaseDC(owner, source);
    return pixels;
}

// A w x h 32-bit DIB in a memory DC, filled with one colour, for reference
// renderings.
class CReference {
public:
    CReference(int w, int h, COLORREF fill) : m_w(w), m_h(h) {
        BITMAPINFO info = TopDownDib32(w, h);
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all = {0, 0, w, h};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
        SetBkMode(m_dc, TRANSPARENT);
    }
    ~CReference() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC Dc() const { return m_dc; }
    // Text with its 0x404040 shadow one pixel down and right.
    void Shadowed(HFONT font, UINT align, int x, int y, COLORREF colour, const std::string& text) {
        HGDIOBJ old = SelectObject(m_dc, font);
        SetTextAlign(m_dc, align);
        SetTextColor(m_dc, RGB(0x40, 0x40, 0x40));
        TextOutA(m_dc, x + 1, y + 1, text.c_str(), static_cast<int>(text.size()));
        SetTextColor(m_dc, colour);
        TextOutA(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
        SelectObject(m_dc, old);
    }
    std::vector<COLORREF> Pixels() {
        RECT all = {0, 0, m_w, m_h};
        return CTestWindow::CaptureDc(m_dc, all);
    }

private:
    int m_w, m_h;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    void* m_bits = nullptr;
};

// The colour the library's 4:2:0-to-BGR conversion gives a solid (y, u, v).
inline COLORREF ConvertedColour(BYTE y, BYTE u, BYTE v) {
    BYTE out[16] = {};
    BYTE y2[4] = {y, y, y, y};
    BYTE u1[1] = {u}, v1[1] = {v};
    Yuv420ToBgr24(2, 2, y2, 2, u1, 1, v1, 1, out, 8);
    return RGB(out[2], out[1], out[0]);
}

// A w x h 4:2:0 picture of one colour.
struct SolidPicture {
    SolidPicture(int width, int height, BYTE y, BYTE u, BYTE v)
        : w(width), h(height), luma(static_cast<size_t>(width) * height, y),
          cb(static_cast<size_t>(width / 2) * (height / 2), u), cr(static_cast<size_t>(width / 2) * (height / 2), v) {
        planes[0] = luma.data();
        planes[1] = cb.data();
        planes[2] = cr.data();
        pitches[0] = width;
        pitches[1] = width / 2;
        pitches[2] = width / 2;
    }
    // The colour the library's 4:2:0-to-BGR conversion gives this picture.
    COLORREF Expected() const { return ConvertedColour(luma[0], cb[0], cr[0]); }
    int w, h;
    std::vector<BYTE> luma, cb, cr;
    BYTE* planes[3];
    int pitches[3];
};

inline DisplayCellInfo PlainCellInfo() {
    DisplayCellInfo info = {};
    info.colorIndex = 3;
    info.name = "";
    info.message = "";
    info.live = TRUE;
    return info;
}

inline std::string ColorText(COLORREF c) {
    char text[16];
    snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(c));
    return text;
}

// Live GDI objects of the process: the handles 1..0xFFFF that GetObjectType
// knows (GetGuiResources is not implemented by Wine).
inline int CountGdiObjects() {
    int count = 0;
    for (UINT_PTR h = 1; h <= 0xFFFF; ++h) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)))
            ++count;
    }
    return count;
}

// A solid bitmap for the cells that show no picture.
inline HBITMAP SolidBitmap(int w, int h, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all = {0, 0, w, h};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}
