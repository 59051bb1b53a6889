// Colour conversions between planar 4:2:0 and packed pictures.
//
// Planar 4:2:0: a luma plane of w x h and two chroma planes of (w/2) x (h/2);
// chroma sample (i, j) belongs to the pixels (2i..2i+1, 2j..2j+1). Each plane
// has its own step (bytes from one row to the next). Every conversion needs an
// even width and height: for odd sizes it converts the even part and returns
// kIppWarnOddSize.
#pragma once

#include "ipp/ipp_types.h"

// 4:2:0 to packed YUY2 (Y0 U Y1 V per pixel pair). The planes come in the
// order Y, V, U, their steps in the same order; the chroma row of a luma row
// is repeated (rows 2j and 2j+1 take chroma row j).
IppStatus ConvertYv12ToYuy2(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                            IppSize roi);

// 4:2:0 to packed B, G, R (planes Y, U, V). With U' = U - 128, V' = V - 128:
//   R = Y + 1.140 V'   G = Y - 0.394 U' - 0.581 V'   B = Y + 2.032 U'
// each chroma term rounded to an integer (coefficients in 1/8192 units, half
// up) and the sum clipped to 0..255. A negative dstStep writes the rows
// upwards from dst (dst addresses the row of picture row 0).
IppStatus ConvertYuv420ToBgr24(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                               IppSize roi);

// Packed R, G, B (top-down) to 4:2:0 (planes Y, U, V), BT.601 full range:
//   Y = (77 R + 150 G + 29 B + 128) >> 8
// and from each 2 x 2 block's mean B, R and mean luma Y (before rounding):
//   U = 0.492 (B - Y) + 128   V = 0.877 (R - Y) + 128
// in fixed point as ipp_color_coefs.h gives it (rounded to nearest), clipped
// to 0..255. Every result is within one level of the exact value of 0.299 R
// + 0.587 G + 0.114 B and of U, V from it.
// A negative srcStep reads the rows upwards from src (src addresses picture
// row 0: pass the last row of a bottom-up bitmap).
IppStatus ConvertRgb24ToYuv420(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                               IppSize roi);
// The same with the pixels stored B, G, R.
IppStatus ConvertBgr24ToYuv420(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                               IppSize roi);
