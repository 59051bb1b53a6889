// Row functions behind the image and signal primitives: the plain C++ version
// of each (the reference every vector version must match byte for byte) and
// its SSE2, SSSE3 and AVX2 versions. Vector versions read and write only the
// bytes of the row they are given (they finish a row's tail with the C++
// version), so rows may end at the edge of readable memory.
//
// Only the dispatchers, the tests and the benchmark include this header.
#pragma once

#include <stdint.h>

// Planar 4:2:0 row to YUY2: `width` pixels (even), Y0 U Y1 V per pixel pair.
void Yuy2Row_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
void Yuy2Row_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
// A whole even-sized picture (steps of Y, U, V), in one call.
void Yuy2Plane_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int steps[3], uint8_t* dst,
                    int dstStep, int width, int height);

// Planar 4:2:0 row to packed B, G, R: `width` pixels (even).
void Bgr24Row_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
void Bgr24Row_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
void Bgr24Row_SSSE3(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
void Bgr24Row_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);

// Two rows of packed 24-bit pixels to two luma rows and one row of U and V:
// `width` pixels (even). `order` says where the colours are in a pixel.
enum PixelOrder { kOrderRgb = 0, kOrderBgr = 1 };
void Yuv420Rows_C(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                  uint8_t* u, uint8_t* v, int width, int order);
void Yuv420Rows_SSSE3(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                      uint8_t* u, uint8_t* v, int width, int order);
// A whole picture (`height` even, planes Y, U, V), in one call.
void Yuv420Plane_AVX2(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3], int width,
                      int height, int order);

// dst[i] = src[i] where mask[i] != 0.
void MaskedCopyRow_C(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width);
void MaskedCopyRow_SSE2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width);
void MaskedCopyRow_AVX2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width);

// Median-threshold row of the deinterlace: see DeinterlaceMedian.
void MedianRow_C(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                 int width, int threshold);
void MedianRow_SSE2(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                    int width, int threshold);
void MedianRow_AVX2(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                    int width, int threshold);

// Resize rows. Weights are 1/256 units.
// dst[i] = (a[i] * (256 - f) + b[i] * f + 128) >> 8, f in 0..256.
void BlendRows_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f);
void BlendRows_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f);
void BlendRows_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f);
// dst[i] = (src[x[i]] * w0 + src[x[i] + 1] * w1 + 128) >> 8 with weights[i] =
// w0 | w1 << 16 (w0 + w1 = 256); src[x[i] + 1] is read only when w1 != 0.
void FilterCols_C(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, const int32_t* weights);
void FilterCols_SSE2(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, const int32_t* weights);
// dst[i] = (src[2i] + src[2i + 1] + 1) >> 1: linear halving, weights 128 and 128.
void HalveCols_C(const uint8_t* src, uint8_t* dst, int width);
void HalveCols_SSE2(const uint8_t* src, uint8_t* dst, int width);
void HalveCols_AVX2(const uint8_t* src, uint8_t* dst, int width);
// Linear halving in both directions: HalveCols of rows a and b, then their
// rounded average (BlendRows with f = 128), without the intermediate rows.
void HalveBox_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
void HalveBox_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
void HalveBox_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
// dst[i] = src[x[i]].
void NearestCols_C(const uint8_t* src, uint8_t* dst, int width, const int32_t* x);
// The same for tables with x[i + period] = x[i] + step (period <= 16) whose
// period spans at most 32 source bytes: masks[0..15] pick output j's byte
// from the first 16 bytes at src + x[i] (0x80: none), masks[16..31] from the
// next 16.
void PeriodicCols_SSSE3(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, int period, int step,
                        const uint8_t masks[32]);
// dst[i] = src[2i]: nearest neighbour at half the width.
void SkipCols_C(const uint8_t* src, uint8_t* dst, int width);
void SkipCols_SSE2(const uint8_t* src, uint8_t* dst, int width);
void SkipCols_AVX2(const uint8_t* src, uint8_t* dst, int width);
// Whole planes of the exact 2:1 cases, in one call (the row loop costs as
// much as a short row): row j of dst from HalveBox of source rows 2j and
// 2j + 1, or from SkipCols of source row 2j.
void HalveBoxPlane_AVX2(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height);
void SkipPlane_AVX2(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height);

// Largest |sample| of `length` samples (32768 for -32768).
int MaxAbs16_C(const int16_t* src, int length);
int MaxAbs16_SSE2(const int16_t* src, int length);
int MaxAbs16_AVX2(const int16_t* src, int length);
