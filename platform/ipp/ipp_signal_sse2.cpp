// SSE2 version of the largest absolute sample: running minimum and maximum.
#include <emmintrin.h>

#include "ipp/ipp_rows.h"

namespace {
inline int Larger(int maxValue, int minValue) {
    int a = -minValue;
    return a > maxValue ? a : maxValue;
}
}  // namespace

int MaxAbs16_SSE2(const int16_t* src, int length) {
    int x = 0;
    int best = 0;
    if (length >= 16) {
        __m128i hi0 = _mm_set1_epi16(0), hi1 = hi0, lo0 = hi0, lo1 = hi0;
        for (; x + 16 <= length; x += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 8));
            hi0 = _mm_max_epi16(hi0, a);
            lo0 = _mm_min_epi16(lo0, a);
            hi1 = _mm_max_epi16(hi1, b);
            lo1 = _mm_min_epi16(lo1, b);
        }
        __m128i hi = _mm_max_epi16(hi0, hi1);
        __m128i lo = _mm_min_epi16(lo0, lo1);
        hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 8));
        lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 8));
        hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 4));
        lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 4));
        hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 2));
        lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 2));
        best = Larger(static_cast<int16_t>(_mm_cvtsi128_si32(hi)), static_cast<int16_t>(_mm_cvtsi128_si32(lo)));
    }
    if (x < length) {
        int rest = MaxAbs16_C(src + x, length - x);
        if (rest > best)
            best = rest;
    }
    return best;
}
