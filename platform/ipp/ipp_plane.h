// Operations on one 8-bit plane.
#pragma once

#include "ipp/ipp_types.h"

// Copies roi.width x roi.height bytes row by row.
IppStatus CopyPlane(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi);

// Copies the bytes whose mask byte is non-zero; the others keep their value.
IppStatus CopyPlaneMasked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi,
                          const uint8_t* mask, int maskStep);

// Median-threshold deinterlace of one field.
//
// Rows whose parity equals `field` (0 or 1) are the kept field and are copied.
// Every other row y with both neighbours (0 < y < height - 1) is rebuilt from
// its own pixel c and the kept pixels a above and b below:
//   m = c clipped to [min(a, b), max(a, b)]   (the median of a, b and c)
//   out = m when |c - m| > threshold, else c
// so a pixel that sits between its neighbours, or strays by at most the
// threshold, is kept, and a combing one is pulled to the nearer neighbour.
// The remaining rows (the other field's row 0 or row height - 1, which lack a
// neighbour) are border rows: copied with copyBorder, else not written.
// threshold 0..255.
IppStatus DeinterlaceMedian(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi,
                            int threshold, int field, int copyBorder);
