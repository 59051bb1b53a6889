// AVX2 versions of the resize rows; the column rows use gathers.
#include <immintrin.h>

#include "ipp/ipp_rows.h"

void BlendRows_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f) {
    int x = 0;
    if (f == 128) {
        for (; x + 32 <= width; x += 32) {
            __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
            __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_avg_epu8(va, vb));
        }
    } else {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - f));
        const __m256i wb = _mm256_set1_epi16(static_cast<short>(f));
        const __m256i round = _mm256_set1_epi16(128);
        for (; x + 32 <= width; x += 32) {
            __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
            __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
            __m256i lo = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                                 _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb)),
                round);
            __m256i hi = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                                 _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb)),
                round);
            // The unpacks and the pack work per half, so the order comes back as it was.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                                _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
        }
    }
    if (x < width)
        BlendRows_SSE2(a + x, b + x, dst + x, width - x, f);
}

namespace {

// Bytes 0 and 1 of each 32-bit lane to 16-bit lanes 0 and 1.
inline __m256i SpreadPairs(__m256i v) {
    const __m256i m = _mm256_setr_epi8(0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13, -128,
                                       0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13, -128);
    return _mm256_shuffle_epi8(v, m);
}

}  // namespace

void FilterCols_AVX2(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, const int32_t* weights,
                     int safe) {
    const __m256i round = _mm256_set1_epi32(128);
    const int* base = reinterpret_cast<const int*>(src);
    int i = 0;
    int end = safe < width ? safe : width;
    for (; i + 16 <= end; i += 16) {
        __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 8));
        __m256i p0 = SpreadPairs(_mm256_i32gather_epi32(base, i0, 1));
        __m256i p1 = SpreadPairs(_mm256_i32gather_epi32(base, i1, 1));
        __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
        __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i + 8));
        __m256i r0 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(p0, w0), round), 8);
        __m256i r1 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(p1, w1), round), 8);
        __m256i r = _mm256_packs_epi32(r0, r1);  // 0..3, 8..11 | 4..7, 12..15
        r = _mm256_packus_epi16(r, r);
        r = _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(r));
    }
    if (i < width)
        FilterCols_SSE2(src, dst + i, width - i, x + i, weights + i);
}

void HalveCols_AVX2(const uint8_t* src, uint8_t* dst, int width) {
    const __m256i low = _mm256_set1_epi16(0xff);
    int i = 0;
    for (; i + 32 <= width; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32));
        __m256i even = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        __m256i odd = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        __m256i avg = _mm256_permute4x64_epi64(_mm256_avg_epu8(even, odd), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), avg);
    }
    if (i < width)
        HalveCols_SSE2(src + 2 * i, dst + i, width - i);
}

void NearestCols_AVX2(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, int safe) {
    const __m256i firstBytes = _mm256_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128,
                                                -128, -128, -128, -128, 0, 4, 8, 12, -128, -128, -128, -128,
                                                -128, -128, -128, -128, -128, -128, -128, -128);
    const int* base = reinterpret_cast<const int*>(src);
    int i = 0;
    int end = safe < width ? safe : width;
    for (; i + 16 <= end; i += 16) {
        __m256i g0 = _mm256_shuffle_epi8(
            _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)), 1), firstBytes);
        __m256i g1 = _mm256_shuffle_epi8(
            _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 8)), 1),
            firstBytes);
        // Dword 0 of each half holds four results: 0..3 | 4..7 and 8..11 | 12..15.
        __m256i r = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi32(g0, g1), _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(r));
    }
    if (i < width)
        NearestCols_C(src, dst + i, width - i, x + i);
}
