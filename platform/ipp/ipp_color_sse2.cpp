// SSE2 versions of the colour conversion rows.
#include <emmintrin.h>

#include "ipp/ipp_color_sse2.h"
#include "ipp/ipp_rows.h"

using namespace ipp_sse2;

void Yuy2Row_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_unpacklo_epi8(yy, uv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16), _mm_unpackhi_epi8(yy, uv));
    }
    if (x < width)
        Yuy2Row_C(y + x, u + x / 2, v + x / 2, dst + 2 * x, width - x);
}

namespace {

// Four B, G, R, 0 pixels to their 12 bytes at 0..11 (12..15 zero).
inline __m128i Squeeze12(__m128i x) {
    const __m128i keepFirst = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i keepSecond = _mm_set_epi32(0x0000ffff, static_cast<int>(0xff000000), 0x0000ffff,
                                             static_cast<int>(0xff000000));
    // Each 64-bit half: bytes 0..5 = two pixels of 3 bytes.
    __m128i t = _mm_or_si128(_mm_and_si128(x, keepFirst), _mm_and_si128(_mm_srli_epi64(x, 8), keepSecond));
    return _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_srli_si128(t, 8), 6));
}

}  // namespace

void Bgr24Row_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i b, g, r;
        Bgr16(y + x, u + x / 2, v + x / 2, &b, &g, &r);
        __m128i bg0 = _mm_unpacklo_epi8(b, g);
        __m128i bg1 = _mm_unpackhi_epi8(b, g);
        __m128i r0 = _mm_unpacklo_epi8(r, zero);
        __m128i r1 = _mm_unpackhi_epi8(r, zero);
        __m128i c0 = Squeeze12(_mm_unpacklo_epi16(bg0, r0));
        __m128i c1 = Squeeze12(_mm_unpackhi_epi16(bg0, r0));
        __m128i c2 = Squeeze12(_mm_unpacklo_epi16(bg1, r1));
        __m128i c3 = Squeeze12(_mm_unpackhi_epi16(bg1, r1));
        __m128i* out = reinterpret_cast<__m128i*>(dst + 3 * x);
        _mm_storeu_si128(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
    if (x < width)
        Bgr24Row_C(y + x, u + x / 2, v + x / 2, dst + 3 * x, width - x);
}
