/*
 * Supplies stateless helpers for coordinate mapping, 24-bit bitmaps, monitor rectangles and
 * deinterlacing. MapRect sends each edge through MapValue, and CreateDibSection24 takes its header
 * from InitDibHeader24. The bitmap helpers share one layout, bottom-up rows padded to 4 bytes, so
 * computed pixel addresses and image sizes agree.
 */
#include "runtime/imaging/imaging.h"

#include <math.h>

#include "ipp/ipp_plane.h"

int MapValue(int v, int a, int b, int c, int d) {
    if (a == b)
        return a;
    // Both ranges are sorted first, so a reversed one does not mirror the result: 25 from 0..100
    // to 200..0 gives 50. Values outside the source range are extrapolated, not clamped, and
    // adding 0.5 before floor rounds to the nearest integer, for negative results too.
    double lo1 = a < b ? a : b, hi1 = a < b ? b : a;
    double lo2 = c < d ? c : d, hi2 = c < d ? d : c;
    return static_cast<int>(floor((v - lo1) * (hi2 - lo2) / (hi1 - lo1) + lo2 + 0.5));
}

RECT* MapRect(RECT* out, int left, int top, int right, int bottom, const RECT* from, const RECT* to) {
    out->left = MapValue(left, from->left, from->right, to->left, to->right);
    out->top = MapValue(top, from->top, from->bottom, to->top, to->bottom);
    out->right = MapValue(right, from->left, from->right, to->left, to->right);
    out->bottom = MapValue(bottom, from->top, from->bottom, to->top, to->bottom);
    return out;
}

BYTE* GetDib24PixelPtr(const BITMAPINFOHEADER* header, BYTE* bits, int x, int y) {
    // A row of 5 pixels has 15 bytes and is padded to 16. Here y counts from the top while memory
    // starts with the bottom row, so y = 0 at height 10 lies 9 strides into the bits.
    int stride = ((header->biWidth * 3 + 3) / 4) * 4;
    return bits + 3 * x + stride * (header->biHeight - 1 - y);
}

void InitDibHeader24(BITMAPINFOHEADER* header, int w, int h) {
    ZeroMemory(header, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(((w * 3 + 3) / 4) * 4 * h);
}

HBITMAP CreateDibSection24(int w, int h, void** bits) {
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    InitDibHeader24(&info.bmiHeader, w, h);
    // For an uncompressed bitmap 0 is allowed; GDI derives the size from the other fields.
    info.bmiHeader.biSizeImage = 0;
    void* pixels = nullptr;
    HBITMAP bitmap = nullptr;
    HDC screen = GetDC(nullptr);
    if (screen) {
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        ReleaseDC(nullptr, screen);
    }
    // The caller's pointer is then NULL whenever no bitmap is returned.
    if (!bitmap)
        pixels = nullptr;
    if (bits)
        *bits = pixels;
    return bitmap;
}

RECT* GetMonitorRect(RECT* out, HMONITOR monitor) {
    MONITORINFO info;
    ZeroMemory(&info, sizeof info);
    // GetMonitorInfoA needs the size set beforehand and fails without it.
    info.cbSize = sizeof info;  // 40 bytes
    if (monitor && GetMonitorInfoA(monitor, &info))
        *out = info.rcMonitor;
    else
        SetRectEmpty(out);
    return out;
}

RECT* GetWindowMonitorRect(RECT* out, HWND window) {
    return GetMonitorRect(out, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

// Shifts the rectangle without resizing it. The left and top limits are applied last and therefore
// win when it is larger than the bounds: a width of 120 in 0..100 gives left -20 first, then 0,
// and sticks out on the right.
void MoveRectInside(RECT* rect, const RECT* bounds) {
    LONG width = rect->right - rect->left;
    LONG height = rect->bottom - rect->top;
    LONG left = rect->left < bounds->right - width ? rect->left : bounds->right - width;
    LONG top = rect->top < bounds->bottom - height ? rect->top : bounds->bottom - height;
    if (left < bounds->left)
        left = bounds->left;
    if (top < bounds->top)
        top = bounds->top;
    rect->left = left;
    rect->top = top;
    rect->right = left + width;
    rect->bottom = top + height;
}

int DeinterlaceYuv420(int w, int h, const BYTE* const srcPlanes[3], const int srcSteps[3],
                      BYTE* const dstPlanes[3], const int dstSteps[3]) {
    // The border rows are copied: left unwritten they would stay at whatever
    // the new frame held (zero) under copied chroma, a tinted line.
    DeinterlaceMedian(srcPlanes[0], srcSteps[0], dstPlanes[0], dstSteps[0], {w, h}, 5, 1, 1);
    // Only luma is filtered; chroma is copied at half the sizes, rounded down.
    CopyPlane(srcPlanes[1], srcSteps[1], dstPlanes[1], dstSteps[1], {w / 2, h / 2});
    CopyPlane(srcPlanes[2], srcSteps[2], dstPlanes[2], dstSteps[2], {w / 2, h / 2});
    return 1;
}
