// SSE2 versions of the resize rows.
#include <emmintrin.h>
#include <string.h>

#include "ipp/ipp_rows.h"

void BlendRows_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f) {
    int x = 0;
    if (f == 128) {
        // (128 a + 128 b + 128) >> 8 is the rounded average.
        for (; x + 16 <= width; x += 16) {
            __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_avg_epu8(va, vb));
        }
    } else {
        // a (256 - f) + b f + 128 <= 255 x 256 + 128 fits unsigned 16 bits.
        const __m128i zero = _mm_setzero_si128();
        const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - f));
        const __m128i wb = _mm_set1_epi16(static_cast<short>(f));
        const __m128i round = _mm_set1_epi16(128);
        for (; x + 16 <= width; x += 16) {
            __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                                       round);
            __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                     _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                                       round);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
        }
    }
    if (x < width)
        BlendRows_C(a + x, b + x, dst + x, width - x, f);
}

namespace {
inline int Load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
}  // namespace

// Eight columns a step: the two source bytes of each as one 16-bit load,
// spread to 16-bit pairs and weighted with one multiply-add.
void FilterCols_SSE2(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, const int32_t* weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(128);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        __m128i p = _mm_cvtsi32_si128(Load16(src + x[i]));
        p = _mm_insert_epi16(p, Load16(src + x[i + 1]), 1);
        p = _mm_insert_epi16(p, Load16(src + x[i + 2]), 2);
        p = _mm_insert_epi16(p, Load16(src + x[i + 3]), 3);
        p = _mm_insert_epi16(p, Load16(src + x[i + 4]), 4);
        p = _mm_insert_epi16(p, Load16(src + x[i + 5]), 5);
        p = _mm_insert_epi16(p, Load16(src + x[i + 6]), 6);
        p = _mm_insert_epi16(p, Load16(src + x[i + 7]), 7);
        __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
        __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i + 4));
        __m128i lo = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(p, zero), w0), round), 8);
        __m128i hi = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(p, zero), w1), round), 8);
        __m128i r = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, r));
    }
    if (i < width)
        FilterCols_C(src, dst + i, width - i, x + i, weights + i);
}

void HalveCols_SSE2(const uint8_t* src, uint8_t* dst, int width) {
    const __m128i low = _mm_set1_epi16(0xff);
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
        __m128i even = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        __m128i odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu8(even, odd));
    }
    if (i < width)
        HalveCols_C(src + 2 * i, dst + i, width - i);
}

namespace {

// Rounded averages of the 16 byte pairs in 32 bytes.
inline __m128i HalvePairs(__m128i a, __m128i b) {
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i even = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    __m128i odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    return _mm_avg_epu8(even, odd);
}

}  // namespace

void HalveBox_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width) {
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        __m128i top = HalvePairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i + 16)));
        __m128i bottom = HalvePairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i + 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu8(top, bottom));
    }
    if (i < width)
        HalveBox_C(a + 2 * i, b + 2 * i, dst + i, width - i);
}

void SkipCols_SSE2(const uint8_t* src, uint8_t* dst, int width) {
    const __m128i low = _mm_set1_epi16(0xff);
    int i = 0;
    // A step reads bytes 2i .. 2i + 31; the last one needed is 2 (width - 1),
    // so a step may start at width - 17 at the latest. The last step may
    // overlap the one before (it writes the same values again).
    while (i < width - 1 && width >= 17) {
        if (i + 17 > width)
            i = width - 17;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        i += 16;
    }
    if (i < width)
        SkipCols_C(src + 2 * i, dst + i, width - i);
}
