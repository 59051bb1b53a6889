#include "demo_view.h"

#include <stdio.h>

#include <vector>

namespace {

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        // The view fills the window.
        HWND child = GetWindow(hwnd, GW_CHILD);
        if (child)
            MoveWindow(child, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool WriteBmp24(const std::string& path, int width, int height, const unsigned char* rows) {
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(rowBytes) * height;
    file.bfType = 0x4D42;   // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
              fwrite(rows, 1, info.biSizeImage, out) == info.biSizeImage;
    return fclose(out) == 0 && ok;
}

bool CDemoView::Open(ITarnClient* client, int width, int height) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "TarnDemoHostWindow";
    RegisterClassA(&wc);
    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    m_window = CreateWindowExA(0, wc.lpszClassName, "tarn demo host", WS_OVERLAPPEDWINDOW, 0, 0,
                               outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, wc.hInstance,
                               nullptr);
    if (!m_window)
        return false;
    // Display type 0: the best back-end the machine has.
    client->CreateVideoView(&m_view, m_window, 0, nullptr);
    if (!m_view) {
        printf("no video view\n");
        return false;
    }
    RECT area = {};
    GetClientRect(m_window, &area);
    MoveWindow(m_view->GetHwnd(), 0, 0, area.right, area.bottom, TRUE);
    ShowWindow(m_view->GetHwnd(), SW_SHOW);
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);

    // The first layout with exactly four cells of some size.
    for (LONG layout = 0; layout < m_view->GetLayoutCount() && m_layout < 0; ++layout) {
        m_view->SetLayout(layout);
        int cells = 0;
        for (LONG cell = 0; cell < m_view->GetMaxCells(); ++cell) {
            RECT r = {};
            if (m_view->GetCellRect(cell, &r) && !IsRectEmpty(&r))
                ++cells;
        }
        if (cells == 4)
            m_layout = layout;
    }
    if (m_layout < 0) {
        printf("no layout with four cells (is kelx_display_4x3.ini beside the program?)\n");
        m_layout = m_view->GetLayout();
    } else {
        m_view->SetLayout(m_layout);
    }
    for (LONG cell = 0; cell < 4; ++cell)
        m_view->SetCellChannel(cell, 0, cell);
    printf("video view: layout %d, cameras 0..3 of server 0 in cells 0..3\n", m_layout);

    client->CreateAudioPlayer(&m_player, nullptr);
    if (m_player) {
        m_player->SetSource(0, 0);
        m_player->SetVolume(10000);
        printf("audio player on server 0, audio channel 0\n");
    }
    return true;
}

bool CDemoView::SavePixels(const std::string& path) {
    if (!m_view)
        return false;
    HWND hwnd = m_view->GetHwnd();
    RECT area = {};
    GetClientRect(hwnd, &area);
    const int width = area.right, height = area.bottom;
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;   // bottom-up, as the file keeps it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(dc);
    bool ok = dib && memory;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, dib);
        ok = BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        if (ok)
            ok = WriteBmp24(path, width, height, static_cast<const unsigned char*>(bits));
        SelectObject(memory, old);
    }
    if (memory)
        DeleteDC(memory);
    if (dib)
        DeleteObject(dib);
    ReleaseDC(hwnd, dc);
    return ok;
}

void CDemoView::Close() {
    if (m_player)
        m_player->Release();
    m_player = nullptr;
    if (m_view)
        m_view->Release();
    m_view = nullptr;
    if (m_window)
        DestroyWindow(m_window);
    m_window = nullptr;
}
