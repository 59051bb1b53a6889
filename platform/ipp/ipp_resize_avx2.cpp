// AVX2 versions of the resize rows.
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

namespace {

inline __m256i HalvePairs(__m256i a, __m256i b) {
    const __m256i low = _mm256_set1_epi16(0xff);
    __m256i even = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    __m256i odd = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    return _mm256_avg_epu8(even, odd);  // outputs 0..7, 16..23 | 8..15, 24..31
}

}  // namespace

namespace {

// 32 outputs of HalveBox from bytes 2i .. 2i + 63 of both rows.
inline void BoxStep(const uint8_t* a, const uint8_t* b, uint8_t* dst) {
    __m256i top = HalvePairs(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)));
    __m256i bottom = HalvePairs(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permute4x64_epi64(_mm256_avg_epu8(top, bottom), 0xd8));
}

// 32 outputs of SkipCols from bytes 2i .. 2i + 63.
inline void SkipStep(const uint8_t* src, uint8_t* dst) {
    const __m256i low = _mm256_set1_epi16(0xff);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    __m256i even = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute4x64_epi64(even, 0xd8));
}

// Rows of 32 or more outputs end with a step that overlaps the one before
// (it writes the same values again) instead of a narrower kernel.
inline void BoxRow(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width) {
    if (width < 32) {
        HalveBox_SSE2(a, b, dst, width);
        return;
    }
    int i = 0;
    for (; i + 32 <= width; i += 32)
        BoxStep(a + 2 * i, b + 2 * i, dst + i);
    if (i < width)
        BoxStep(a + 2 * (width - 32), b + 2 * (width - 32), dst + width - 32);
}

// The last output needs byte 2 (width - 1) only, so the last step starts at
// width - 33 and the last output is copied on its own.
inline void SkipRow(const uint8_t* src, uint8_t* dst, int width) {
    if (width < 33) {
        SkipCols_SSE2(src, dst, width);
        return;
    }
    int i = 0;
    for (; i + 33 <= width; i += 32)
        SkipStep(src + 2 * i, dst + i);
    if (i < width - 1)
        SkipStep(src + 2 * (width - 33), dst + width - 33);
    dst[width - 1] = src[2 * (width - 1)];
}

}  // namespace

void HalveBox_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width) {
    BoxRow(a, b, dst, width);
}

void SkipCols_AVX2(const uint8_t* src, uint8_t* dst, int width) {
    SkipRow(src, dst, width);
}

void HalveBoxPlane_AVX2(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height) {
    for (int j = 0; j < height; ++j, src += 2 * srcStep, dst += dstStep)
        BoxRow(src, src + srcStep, dst, width);
}

void SkipPlane_AVX2(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height) {
    for (int j = 0; j < height; ++j, src += 2 * srcStep, dst += dstStep)
        SkipRow(src, dst, width);
}
