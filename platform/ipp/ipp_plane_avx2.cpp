// AVX2 versions of the plane rows: 32 bytes a step.
#include <immintrin.h>

#include "ipp/ipp_rows.h"

void MaskedCopyRow_AVX2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width) {
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
        __m256i keep = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + x)), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_blendv_epi8(s, d, keep));
    }
    if (x < width)
        MaskedCopyRow_SSE2(src + x, mask + x, dst + x, width - x);
}

void MedianRow_AVX2(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                    int width, int threshold) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + x));
        __m256i m = _mm256_min_epu8(_mm256_max_epu8(c, _mm256_min_epu8(a, b)), _mm256_max_epu8(a, b));
        __m256i diff = _mm256_or_si256(_mm256_subs_epu8(c, m), _mm256_subs_epu8(m, c));
        __m256i keepC = _mm256_cmpeq_epi8(_mm256_subs_epu8(diff, t), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_blendv_epi8(m, c, keepC));
    }
    if (x < width)
        MedianRow_SSE2(above + x, cur + x, below + x, dst + x, width - x, threshold);
}
