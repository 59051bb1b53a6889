// SSE2 versions of the plane rows: 16 bytes a step.
#include <emmintrin.h>

#include "ipp/ipp_rows.h"

void MaskedCopyRow_SSE2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width) {
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        __m128i keep = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s)));
    }
    if (x < width)
        MaskedCopyRow_C(src + x, mask + x, dst + x, width - x);
}

void MedianRow_SSE2(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                    int width, int threshold) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
        __m128i m = _mm_min_epu8(_mm_max_epu8(c, _mm_min_epu8(a, b)), _mm_max_epu8(a, b));
        __m128i diff = _mm_or_si128(_mm_subs_epu8(c, m), _mm_subs_epu8(m, c));
        __m128i keepC = _mm_cmpeq_epi8(_mm_subs_epu8(diff, t), zero);  // diff <= threshold
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_and_si128(keepC, c), _mm_andnot_si128(keepC, m)));
    }
    if (x < width)
        MedianRow_C(above + x, cur + x, below + x, dst + x, width - x, threshold);
}
