// AVX2 version of the largest absolute sample.
#include <immintrin.h>

#include "ipp/ipp_rows.h"

int MaxAbs16_AVX2(const int16_t* src, int length) {
    int x = 0;
    int best = 0;
    if (length >= 32) {
        __m256i hi0 = _mm256_setzero_si256(), hi1 = hi0, lo0 = hi0, lo1 = hi0;
        for (; x + 32 <= length; x += 32) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 16));
            hi0 = _mm256_max_epi16(hi0, a);
            lo0 = _mm256_min_epi16(lo0, a);
            hi1 = _mm256_max_epi16(hi1, b);
            lo1 = _mm256_min_epi16(lo1, b);
        }
        __m256i hi = _mm256_max_epi16(hi0, hi1);
        __m256i lo = _mm256_min_epi16(lo0, lo1);
        __m128i h = _mm_max_epi16(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
        __m128i l = _mm_min_epi16(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
        // Largest of max and -min per lane, in 32 bits so that 32768 fits.
        __m128i hiLo = _mm_cvtepi16_epi32(h), hiHi = _mm_cvtepi16_epi32(_mm_srli_si128(h, 8));
        __m128i loLo = _mm_cvtepi16_epi32(l), loHi = _mm_cvtepi16_epi32(_mm_srli_si128(l, 8));
        __m128i m = _mm_max_epi32(_mm_max_epi32(hiLo, hiHi),
                                  _mm_max_epi32(_mm_abs_epi32(loLo), _mm_abs_epi32(loHi)));
        m = _mm_max_epi32(m, _mm_srli_si128(m, 8));
        m = _mm_max_epi32(m, _mm_srli_si128(m, 4));
        best = _mm_cvtsi128_si32(m);
    }
    if (x < length) {
        int rest = MaxAbs16_SSE2(src + x, length - x);
        if (rest > best)
            best = rest;
    }
    return best;
}
