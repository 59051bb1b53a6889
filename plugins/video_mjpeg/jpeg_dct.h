// The 8x8 DCT pair of JPEG (T.81 A.3.3) as separable float matrix products:
// plain and exact enough for a sample codec.
#pragma once

#include <cstdint>

// in: dequantised coefficients in natural order; writes 8 rows of 8 samples
// (level-shifted back by 128 and clamped to 0..255) at out with `stride`.
void JpegInverseDct(const int32_t in[64], uint8_t* out, int stride);

// in: 8 rows of 8 samples at `in` with `stride`; out: coefficients in
// natural order divided by the quantiser and rounded.
void JpegForwardDct(const uint8_t* in, int stride, const uint16_t quant[64], int16_t out[64]);
