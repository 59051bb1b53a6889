// SSSE3 version of the nearest-neighbour column gather for column tables
// with a short period.
#include <tmmintrin.h>

#include "ipp/ipp_rows.h"

void PeriodicCols_SSSE3(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, int period, int step,
                        const uint8_t masks[32]) {
    const __m128i m0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks));
    const __m128i m1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16));
    // A step reads the 32 bytes from src + x[i] and writes 16 outputs, the
    // first `period` of them right; the next step starts with the first
    // wrong one. Steps stop before a read past the last source byte the row
    // names or a write past the row.
    const uint8_t* last = src + x[width - 1];
    const uint8_t* w = src + x[0];
    int i = 0;
    for (; i + 16 <= width && w + 31 <= last; i += period, w += step) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_shuffle_epi8(lo, m0), _mm_shuffle_epi8(hi, m1)));
    }
    for (; i < width; ++i)
        dst[i] = src[x[i]];
}
