// Colour and bitmap helpers of the painters, and the default display colours.
#pragma once

#include <windows.h>

// Each 8-bit channel times the factor, clamped to 0..255, rounded to the
// nearest integer (ties to even).
COLORREF ScaleColorRounded(COLORREF color, double factor);

// Sets the default display colours (done once at the factory's Init).
void InitPalette();
// The display background after InitPalette: 0x45413F (red 0x3F, green 0x41, blue 0x45).
COLORREF GetDisplayBackgroundColor();

// Draws the bitmap over the rectangle's width keeping its ends: the leftmost
// leftWidth columns unscaled at the left edge, the rightmost
// (width - leftWidth - 1) columns unscaled at the right edge, and the one
// column at x = leftWidth stretched over what remains (when at least 1 pixel);
// every part at the rectangle's full height. Nothing is drawn when leftWidth
// is outside 0..width-1.
void DrawBorderedBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, int leftWidth);
