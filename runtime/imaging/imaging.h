// Picture helpers shared by the frame utilities, the decoder wrapper, the
// display back-ends and the caption painter: rectangle mapping, 24-bit
// bottom-up DIBs, monitor rectangles and the 4:2:0 deinterlace.
#pragma once

#include <windows.h>

// Maps v from the range a..b to c..d, rounding halves up; a == b gives a.
// Both ranges are ordered (ends swapped where needed) before mapping.
int MapValue(int v, int a, int b, int c, int d);
// Maps a rectangle's edges from the coordinates of `from` to those of `to`.
RECT* MapRect(RECT* out, int left, int top, int right, int bottom, const RECT* from, const RECT* to);

// Address of pixel (x, y), counted from the top-left corner, of a bottom-up
// 24-bit DIB.
BYTE* GetDib24PixelPtr(const BITMAPINFOHEADER* header, BYTE* bits, int x, int y);
// Header of a w x h bottom-up 24-bit BI_RGB DIB.
void InitDibHeader24(BITMAPINFOHEADER* header, int w, int h);
// A w x h 24-bit DIB section compatible with the screen; *bits receives its
// pixels (NULL, like the result, on failure).
HBITMAP CreateDibSection24(int w, int h, void** bits);

// A monitor's full rectangle (empty when the monitor is unknown).
RECT* GetMonitorRect(RECT* out, HMONITOR monitor);
// The rectangle of the monitor nearest to the window.
RECT* GetWindowMonitorRect(RECT* out, HWND window);
// Moves the rectangle, keeping its size, to lie inside the bounds; one larger
// than the bounds ends up at their left and top edges.
void MoveRectInside(RECT* rect, const RECT* bounds);

// Deinterlaces a w x h 4:2:0 picture: luma by the median-threshold filter
// (threshold 5, field 1 kept, the border rows copied), chroma copied. Returns 1.
int DeinterlaceYuv420(int w, int h, const BYTE* const srcPlanes[3], const int srcSteps[3],
                      BYTE* const dstPlanes[3], const int dstSteps[3]);
