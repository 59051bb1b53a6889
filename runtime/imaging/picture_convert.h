// Picture layouts and conversions: planar 4:2:0 in one block, packed YUY2,
// 24-bit bitmaps, and the wrappers over the colour conversion primitives.
// Sizes in pixels, steps in bytes. The conversions return 1 on success and 0
// when the primitive reports any non-zero status (odd sizes included); callers
// drop the picture then.
#pragma once

#include <windows.h>

// Copies n bytes; nothing for a NULL pointer or n <= 0.
void CopyBytesChecked(void* destination, const void* source, int n);

// Row size of a 24-bit bitmap: w x 3 rounded up to 4 bytes.
int GetRgb24Stride(int w);

// The planes of a w x h 4:2:0 picture laid out in one block: Y (step w), then
// U and V (step w / 2).
BYTE* GetYuv420Plane0(BYTE* base, int w, int h);
BYTE* GetYuv420Plane1(BYTE* base, int w, int h);
BYTE* GetYuv420Plane2(BYTE* base, int w, int h);

// Copies plane 0 at w x h and planes 1 and 2 at (w/2) x (h/2). Returns 1.
int CopyYuv420Planes(int w, int h, const BYTE* srcY, int srcStepY, const BYTE* srcU, int srcStepU,
                     const BYTE* srcV, int srcStepV, BYTE* dstY, int dstStepY, BYTE* dstU, int dstStepU,
                     BYTE* dstV, int dstStepV);

// BITMAPINFOHEADERs of the planar and packed YUV layouts (FOURCC "yv12" and
// "yuy2" in lower case, as the display surfaces expect).
void InitYv12BitmapInfo(BITMAPINFOHEADER* header, int w, int h);
void InitYuy2BitmapInfo(BITMAPINFOHEADER* header, int w, int h);

// 4:2:0 to packed YUY2 (Y0 U Y1 V).
int Yuv420ToYuy2(int w, int h, const BYTE* y, int stepY, const BYTE* u, int stepU, const BYTE* v, int stepV,
                 BYTE* destination, int destinationStep);
// 4:2:0 to packed B, G, R; a negative destination step writes upwards from
// destination (pass the last row of a bottom-up bitmap).
int Yuv420ToBgr24(int w, int h, const BYTE* y, int stepY, const BYTE* u, int stepU, const BYTE* v, int stepV,
                  BYTE* destination, int destinationStep);
// A bottom-up 24-bit bitmap (B, G, R pixels, rows of GetRgb24Stride(w)) to
// 4:2:0 planes.
int Rgb24DibToYuv420(int w, int h, const BYTE* bits, BYTE* y, int stepY, BYTE* u, int stepU, BYTE* v, int stepV);
// Rgb24DibToYuv420 into a 4:2:0 picture laid out in one block at data.
int Rgb24DibToYuv420Frame(int w, int h, const BYTE* bits, BYTE* data);
