// 64-bit arithmetic that neither overflows nor wraps: exact differences as
// magnitude and sign, a * b / c through the 128-bit product, and sums
// saturated to the signed 64-bit range.
#pragma once

#include <stdint.h>

// |x - y| (exact: it fits in 64 unsigned bits) into *magnitude; the sign of
// x - y (-1, 0 or 1) as the result.
int Difference(int64_t x, int64_t y, uint64_t* magnitude);

// floor(a * b / c) for c != 0, with the 128-bit product; false when the
// quotient does not fit in 64 bits.
bool MulDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t* quotient);

// x + y and x - y, saturated to INT64_MIN..INT64_MAX.
int64_t SaturatingAdd(int64_t x, int64_t y);
int64_t SaturatingSub(int64_t x, int64_t y);

// x + sign * magnitude, saturated to INT64_MIN..INT64_MAX.
int64_t AddSignedMagnitude(int64_t x, int sign, uint64_t magnitude);

// sign * magnitude, saturated to the signed 64-bit and the signed 32-bit range.
int64_t SignedSaturated64(int sign, uint64_t magnitude);
int32_t SignedSaturated32(int sign, uint64_t magnitude);
