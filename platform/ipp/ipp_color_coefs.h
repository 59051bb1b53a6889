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

// R, G, B to Y: 0.299, 0.587, 0.114 in 1/256 units (76.5, 150.3, 29.2),
// rounded to the nearest with the sum kept at 256 so that white stays 255:
//   Y = (77 R + 150 G + 29 B + 128) >> 8
// The vector rows take these from byte products (pmaddubsw), two pairs per
// pixel, each of whose coefficient sums is at most 128 so that no pair sum
// passes 32767: 29 B + 99 G and 77 R + 51 G.
constexpr int kYr = 77;
constexpr int kYg = 150;
constexpr int kYb = 29;
constexpr int kYgWithB = 99;  // the part of kYg paired with B
constexpr int kYgWithR = kYg - kYgWithB;
constexpr int kYShift = 8;
constexpr int kYRound = 1 << (kYShift - 1);
static_assert(kYr + kYg + kYb == 256, "white must give 255");
static_assert(kYb + kYgWithB <= 128 && kYr + kYgWithR <= 128, "byte product pairs must not saturate");

// U = 0.492 (B - Y) + 128 and V = 0.877 (R - Y) + 128 of each 2 x 2 block,
// from the block's sums of B and R and the sum of its four luma values before
// their rounding (t = 77 R + 150 G + 29 B of each pixel), rounded to whole
// levels: the two pixels of each column averaged first (as pavgw does),
//   a = (t(row 0) + t(row 1) + 1) >> 1 of the left and right column
//   sY = (a(left) + a(right) + 64) >> 7
//   U = 128 + ((kUScale (sum(B) - sY) + 16384) >> 15)
//   V = 128 + ((kVScale (sum(R) - sY) + 16384) >> 15)
// clipped to 0..255, with 0.492 / 4 x 32768 = 4030.5 and 0.877 / 4 x 32768 =
// 7184.4 (the multiply and rounding of pmulhrsw). Grey gives exactly 128.
constexpr int kSumYRound = 64;
constexpr int kSumYShift = 7;
constexpr int kUScale = 4030;
constexpr int kVScale = 7184;
constexpr int kUvShift = 15;
constexpr int kUvRound = 1 << (kUvShift - 1);
