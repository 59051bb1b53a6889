// SSSE3 versions of the colour conversion rows (byte shuffles for the packed
// 24-bit pixels).
#include <string.h>
#include <tmmintrin.h>

#include "ipp/ipp_color_shuffles.h"
#include "ipp/ipp_color_sse2.h"
#include "ipp/ipp_rows.h"

using namespace ipp_shuffles;

namespace {

constexpr InterleaveTable kInterleave = MakeInterleave();

inline __m128i Load(const int8_t* table) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

inline __m128i Interleave(__m128i b, __m128i g, __m128i r, int o) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, Load(kInterleave.m[o][0])),
                                     _mm_shuffle_epi8(g, Load(kInterleave.m[o][1]))),
                        _mm_shuffle_epi8(r, Load(kInterleave.m[o][2])));
}

}  // namespace

void Bgr24Row_SSSE3(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i b, g, r;
        ipp_sse2::Bgr16(y + x, u + x / 2, v + x / 2, &b, &g, &r);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 3 * x);
        _mm_storeu_si128(out, Interleave(b, g, r, 0));
        _mm_storeu_si128(out + 1, Interleave(b, g, r, 1));
        _mm_storeu_si128(out + 2, Interleave(b, g, r, 2));
    }
    if (x < width)
        Bgr24Row_C(y + x, u + x / 2, v + x / 2, dst + 3 * x, width - x);
}

namespace {

// Luma of four pixels (32-bit lanes) from their (R, G) and (B, G) pairs;
// 38470 G is split over the two pairs as 2 x 19235 to fit 16-bit factors.
inline __m128i Luma4(__m128i rg, __m128i bg) {
    const __m128i cRG = _mm_set1_epi32(kYr | ((kYg / 2) << 16));
    const __m128i cBG = _mm_set1_epi32(kYb | ((kYg / 2) << 16));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(rg, cRG), _mm_madd_epi16(bg, cBG)), 16);
}

// U or V of four 2 x 2 blocks from the column sums of eight pixels (pairs of
// two rows added), clipped by the caller's pack.
inline __m128i Chroma4(__m128i rgA, __m128i bgA, __m128i rgB, __m128i bgB, int cr, int cg, int cb) {
    const __m128i cRG = _mm_set1_epi32((cr & 0xffff) | (cg << 16));
    const __m128i cB = _mm_set1_epi32(cb & 0xffff);
    const __m128i round = _mm_set1_epi32(kUvRound);
    const __m128i mid = _mm_set1_epi32(128);
    __m128i a = _mm_add_epi32(_mm_madd_epi16(rgA, cRG), _mm_madd_epi16(bgA, cB));
    __m128i b = _mm_add_epi32(_mm_madd_epi16(rgB, cRG), _mm_madd_epi16(bgB, cB));
    __m128i sums = _mm_hadd_epi32(a, b);
    return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sums, round), kUvShift), mid);
}

}  // namespace

void Yuv420Rows_SSSE3(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                      uint8_t* u, uint8_t* v, int width, int order) {
    const __m128i mRG = Load(kPairTables[order][0].rg);
    const __m128i mBG = Load(kPairTables[order][0].bg);
    const __m128i mRG4 = Load(kPairTables[order][1].rg);
    const __m128i mBG4 = Load(kPairTables[order][1].bg);
    int x = 0;
    // Eight pixels (24 bytes) a step: bytes 0..15 for pixels 0..3 and bytes
    // 8..23 for pixels 4..7, so nothing past the pixels is read.
    for (; x + 8 <= width; x += 8) {
        const uint8_t* a = rgb0 + 3 * x;
        const uint8_t* b = rgb1 + 3 * x;
        __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8));
        __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
        __m128i rgA0 = _mm_shuffle_epi8(a0, mRG), bgA0 = _mm_shuffle_epi8(a0, mBG);
        __m128i rgA1 = _mm_shuffle_epi8(a1, mRG4), bgA1 = _mm_shuffle_epi8(a1, mBG4);
        __m128i rgB0 = _mm_shuffle_epi8(b0, mRG), bgB0 = _mm_shuffle_epi8(b0, mBG);
        __m128i rgB1 = _mm_shuffle_epi8(b1, mRG4), bgB1 = _mm_shuffle_epi8(b1, mBG4);

        __m128i ya = _mm_packs_epi32(Luma4(rgA0, bgA0), Luma4(rgA1, bgA1));
        __m128i yb = _mm_packs_epi32(Luma4(rgB0, bgB0), Luma4(rgB1, bgB1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + x), _mm_packus_epi16(ya, ya));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + x), _mm_packus_epi16(yb, yb));

        __m128i rg0 = _mm_add_epi16(rgA0, rgB0), bg0 = _mm_add_epi16(bgA0, bgB0);
        __m128i rg1 = _mm_add_epi16(rgA1, rgB1), bg1 = _mm_add_epi16(bgA1, bgB1);
        __m128i uu = Chroma4(rg0, bg0, rg1, bg1, kUr, kUg, kUb);
        __m128i vv = Chroma4(rg0, bg0, rg1, bg1, kVr, kVg, kVb);
        __m128i uv = _mm_packs_epi32(uu, vv);
        uv = _mm_packus_epi16(uv, uv);
        int uWord = _mm_cvtsi128_si32(uv);
        int vWord = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
        memcpy(u + x / 2, &uWord, 4);
        memcpy(v + x / 2, &vWord, 4);
    }
    if (x < width)
        Yuv420Rows_C(rgb0 + 3 * x, rgb1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x, order);
}
