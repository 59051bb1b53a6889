// The 8x8 DCT pair of JPEG (T.81 A.3.3). The inverse runs on every block of
// every decoded picture: separable, in integers with 13-bit cosines, eight
// columns or rows at a time in SSE2 registers. The forward transform stays a
// plain float matrix product: the encoder serves tests and the demo.
#pragma once

#include <cstdint>

// in: coefficients in natural order, dequantised here by `quant` (natural
// order; products beyond 16 bits, which only corrupt pictures have, wrap);
// writes 8 rows of 8 samples (level-shifted back by 128 and saturated to
// 0..255) at out with `stride`.
void JpegInverseDct(const int16_t in[64], const uint16_t quant[64], uint8_t* out, int stride);

// in: 8 rows of 8 samples at `in` with `stride`; out: coefficients in
// natural order divided by the quantiser and rounded.
void JpegForwardDct(const uint8_t* in, int stride, const uint16_t quant[64], int16_t out[64]);
