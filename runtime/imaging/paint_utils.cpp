#include "runtime/imaging/paint_utils.h"

#include "afx/gdi_guards.h"

#include <cmath>

namespace {

// Written once by InitPalette on the thread that runs the factory's Init,
// before any painter reads it.
COLORREF g_displayBackground = 0;

BYTE ScaleChannel(BYTE channel, double factor) {
    double value = channel * factor;
    if (!(value > 0.0))   // also NaN
        value = 0.0;
    if (value > 255.0)
        value = 255.0;
    return static_cast<BYTE>(std::nearbyint(value));   // default rounding: ties to even
}

}  // namespace

COLORREF ScaleColorRounded(COLORREF color, double factor) {
    return RGB(ScaleChannel(GetRValue(color), factor), ScaleChannel(GetGValue(color), factor),
               ScaleChannel(GetBValue(color), factor));
}

void InitPalette() {
    g_displayBackground = RGB(0x3F, 0x41, 0x45);
}

COLORREF GetDisplayBackgroundColor() {
    return g_displayBackground;
}

void DrawBorderedBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, int leftWidth) {
    BITMAP info;
    if (!dc || !bitmap || !GetObject(bitmap, sizeof(info), &info))
        return;
    if (leftWidth < 0 || leftWidth >= info.bmWidth)
        return;
    CMemoryDc source(dc);
    if (!source)
        return;
    CSelectGuard select(source.Get(), bitmap);
    if (!select.Selected())
        return;
    int height = rect.bottom - rect.top;
    int rightWidth = info.bmWidth - leftWidth - 1;
    BitBlt(dc, rect.left, rect.top, leftWidth, height, source.Get(), 0, 0, SRCCOPY);
    BitBlt(dc, rect.right - rightWidth, rect.top, rightWidth, height, source.Get(), leftWidth + 1, 0, SRCCOPY);
    int middle = (rect.right - rect.left) - leftWidth - rightWidth;
    if (middle >= 1) {
        CStretchModeGuard mode(dc, COLORONCOLOR);
        StretchBlt(dc, rect.left + leftWidth, rect.top, middle, height, source.Get(), leftWidth, 0, 1, height,
                   SRCCOPY);
    }
}
