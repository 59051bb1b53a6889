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

// 77 R + 150 G + 29 B of eight pixels (16-bit, unsigned: up to 65280) from
// the B, G, R, G bytes of pixels 0..3 and 4..7. The byte products give
// 29 B + 99 G and 77 R + 51 G (each at most 32640); the pair sums wrap as
// signed words but are exact as unsigned ones.
inline __m128i Luma256(__m128i bgrgA, __m128i bgrgB) {
    const __m128i c = _mm_set1_epi32(kYb | (kYgWithB << 8) | (kYr << 16) | (kYgWithR << 24));
    return _mm_hadd_epi16(_mm_maddubs_epi16(bgrgA, c), _mm_maddubs_epi16(bgrgB, c));
}

// (x + 2^(n-1)) >> n of unsigned words: pavgw adds the 1 before its shift.
inline __m128i RoundShift(__m128i x, int n, __m128i zero) {
    return _mm_avg_epu16(_mm_srli_epi16(x, n - 1), zero);
}

}  // namespace

void Yuv420Rows_SSSE3(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                      uint8_t* u, uint8_t* v, int width, int order) {
    const __m128i lumaA = Load(kLumaBytes[order][0].m);
    const __m128i lumaB = Load(kLumaBytes[order][1].m);
    const __m128i blockA = Load(kBlockBytes[order][0].m);
    const __m128i blockB = Load(kBlockBytes[order][2].m);
    const __m128i zero = _mm_setzero_si128();
    // U0 V0 U1 V1 .. to U0..3 V0..3.
    const __m128i uvOrder = _mm_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15);
    int x = 0;
    // Eight pixels (24 bytes) of each row a step: bytes 0..15 for pixels 0..3
    // and bytes 8..23 for pixels 4..7, so nothing past the pixels is read.
    for (; x + 8 <= width; x += 8) {
        __m128i luma[2], y256[2];
        __m128i br = zero;  // both rows: B and R sums of each block
        for (int row = 0; row < 2; ++row) {
            const uint8_t* p = (row ? rgb1 : rgb0) + 3 * x;
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            y256[row] = Luma256(_mm_shuffle_epi8(a, lumaA), _mm_shuffle_epi8(b, lumaB));
            luma[row] = RoundShift(y256[row], kYShift, zero);
            __m128i pairs = _mm_or_si128(_mm_shuffle_epi8(a, blockA), _mm_shuffle_epi8(b, blockB));
            br = _mm_add_epi16(br, _mm_maddubs_epi16(pairs, _mm_set1_epi8(1)));
        }
        __m128i ys = _mm_packus_epi16(luma[0], luma[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + x), ys);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + x), _mm_srli_si128(ys, 8));

        // Per block (32-bit lane): the luma sum, in both words, against sum(B), sum(R).
        // Column averages offset by -32768 for the signed pmaddwd, added back
        // with the rounding.
        __m128i columns = _mm_xor_si128(_mm_avg_epu16(y256[0], y256[1]), _mm_set1_epi16(-32768));
        __m128i sy = _mm_madd_epi16(columns, _mm_set1_epi16(1));
        sy = _mm_srli_epi32(_mm_add_epi32(sy, _mm_set1_epi32(65536 + kSumYRound)), kSumYShift);
        __m128i d = _mm_sub_epi16(br, _mm_or_si128(sy, _mm_slli_epi32(sy, 16)));
        __m128i uv = _mm_mulhrs_epi16(d, _mm_set1_epi32(kUScale | (kVScale << 16)));
        uv = _mm_add_epi16(uv, _mm_set1_epi16(128));
        uv = _mm_shuffle_epi8(_mm_packus_epi16(uv, uv), uvOrder);
        int uWord = _mm_cvtsi128_si32(uv);
        int vWord = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
        memcpy(u + x / 2, &uWord, 4);
        memcpy(v + x / 2, &vWord, 4);
    }
    if (x < width)
        Yuv420Rows_C(rgb0 + 3 * x, rgb1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x, order);
}
