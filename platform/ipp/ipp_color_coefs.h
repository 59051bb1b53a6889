// Fixed-point coefficients of the colour conversions, shared by the C++ and
// the vector row functions so that they compute the same numbers.
#pragma once

// 4:2:0 to B, G, R: chroma terms in 1/8192 units, rounded half up:
//   dR = (kRv V' + 4096) >> 13        1.140 x 8192 = 9338.9
//   dG = (-kGu U' - kGv V' + 4096) >> 13   0.394 x 8192 = 3227.6, 0.581 x 8192 = 4759.6
//   dB = (kBu U' + 4096) >> 13        2.032 x 8192 = 16646.1
constexpr int kRv = 9339;
constexpr int kGu = 3228;
constexpr int kGv = 4760;
constexpr int kBu = 16646;
constexpr int kChromaShift = 13;
constexpr int kChromaRound = 1 << (kChromaShift - 1);

// R, G, B to Y: 0.299, 0.587, 0.114 in 1/65536 units, truncated.
constexpr int kYr = 19595;
constexpr int kYg = 38470;
constexpr int kYb = 7471;

// U = 0.492 (B - Y) + 128 and V = 0.877 (R - Y) + 128 with Y as above, written
// out per colour and scaled to 1/16384 units so that, applied to 2 x 2 block
// sums (4 x the mean), the result is in 1/65536 units:
//   U: -0.492 x 19595/4 = -2410.2, -0.492 x 38470/4 = -4731.8, 0.492 x 58065/4 = 7142.0
//   V: 0.877 x 45941/4 = 10072.6, -0.877 x 38470/4 = -8434.5, -0.877 x 7471/4 = -1638.0
// Each triple sums to 0, so grey gives exactly 128.
constexpr int kUr = -2410;
constexpr int kUg = -4732;
constexpr int kUb = 7142;
constexpr int kVr = 10073;
constexpr int kVg = -8435;
constexpr int kVb = -1638;
constexpr int kUvShift = 16;
constexpr int kUvRound = 1 << (kUvShift - 1);
