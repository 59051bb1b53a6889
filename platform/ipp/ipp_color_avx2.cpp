// AVX2 versions of the colour conversion rows: 32 pixels a step (16 for the
// RGB to 4:2:0 rows). In-lane shuffles and packs work on each 128-bit half,
// so loads are arranged per half and results put in order with permutes.
#include <immintrin.h>
#include <string.h>

#include "ipp/ipp_color_coefs.h"
#include "ipp/ipp_color_shuffles.h"
#include "ipp/ipp_rows.h"

using namespace ipp_shuffles;

namespace {

constexpr InterleaveTable kInterleave = MakeInterleave();

inline __m256i Broadcast(const int8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

inline __m256i Load2(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// One colour of 32 pixels: uvA, uvB hold 16 (U, V) pairs (16-bit; pairs 0..3 |
// 4..7 and 8..11 | 12..15), y0, y1 the luma of pixels 0..7 | 8..15 and
// 16..23 | 24..31. See ChromaChannel of the SSE2 rows for the bias.
inline __m256i ChromaChannel(__m256i uvA, __m256i uvB, __m256i y0, __m256i y1, int cu, int cv) {
    const __m256i coef = _mm256_set1_epi32((cu & 0xffff) | (cv << 16));
    const __m256i bias = _mm256_set1_epi32(kChromaRound - 128 * (cu + cv));
    __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(uvA, coef), bias), kChromaShift);
    __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(uvB, coef), bias), kChromaShift);
    __m256i d = _mm256_packs_epi32(a, b);  // terms 0..3, 8..11 | 4..7, 12..15
    __m256i s = _mm256_packus_epi16(_mm256_add_epi16(y0, _mm256_unpacklo_epi16(d, d)),
                                    _mm256_add_epi16(y1, _mm256_unpackhi_epi16(d, d)));
    return _mm256_permute4x64_epi64(s, 0xd8);  // pixels 0..15 | 16..31
}

inline __m256i Interleave(__m256i b, __m256i g, __m256i r, int o) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, Broadcast(kInterleave.m[o][0])),
                                           _mm256_shuffle_epi8(g, Broadcast(kInterleave.m[o][1]))),
                           _mm256_shuffle_epi8(r, Broadcast(kInterleave.m[o][2])));
}

}  // namespace

namespace {

// 32 pixels of two rows that share their chroma: one load of 16 U and 16 V.
inline void Yuy2Step(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                     uint8_t* d1) {
    __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    __m256i uv = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(uu, vv)),
                                         _mm_unpackhi_epi8(uu, vv), 1);
    const uint8_t* ys[2] = {y0, y1};
    uint8_t* ds[2] = {d0, d1};
    for (int r = 0; r < 2; ++r) {
        __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys[r]));
        __m256i lo = _mm256_unpacklo_epi8(yy, uv);  // pixels 0..7 | 16..23
        __m256i hi = _mm256_unpackhi_epi8(yy, uv);  // pixels 8..15 | 24..31
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ds[r]), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ds[r] + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

}  // namespace

void Yuy2Plane_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int steps[3], uint8_t* dst,
                    int dstStep, int width, int height) {
    for (int j = 0; j + 1 < height; j += 2) {
        const uint8_t* y0 = y + j * steps[0];
        const uint8_t* y1 = y0 + steps[0];
        const uint8_t* uj = u + (j / 2) * steps[1];
        const uint8_t* vj = v + (j / 2) * steps[2];
        uint8_t* d0 = dst + j * dstStep;
        uint8_t* d1 = d0 + dstStep;
        if (width < 32) {
            Yuy2Row_SSE2(y0, uj, vj, d0, width);
            Yuy2Row_SSE2(y1, uj, vj, d1, width);
            continue;
        }
        int x = 0;
        for (; x + 32 <= width; x += 32)
            Yuy2Step(y0 + x, y1 + x, uj + x / 2, vj + x / 2, d0 + 2 * x, d1 + 2 * x);
        // The last step overlaps the one before (it writes the same values
        // again); width is even, so it starts on a pixel pair.
        if (x < width) {
            x = width - 32;
            Yuy2Step(y0 + x, y1 + x, uj + x / 2, vj + x / 2, d0 + 2 * x, d1 + 2 * x);
        }
    }
}

void Bgr24Row_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
        __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
        __m256i uvA = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(uu, vv));
        __m256i uvB = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(uu, vv));
        __m256i y0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        __m256i y1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x + 16)));
        __m256i b = ChromaChannel(uvA, uvB, y0, y1, kBu, 0);
        __m256i g = ChromaChannel(uvA, uvB, y0, y1, -kGu, -kGv);
        __m256i r = ChromaChannel(uvA, uvB, y0, y1, 0, kRv);
        // Each half gives 48 bytes: pixels 0..15 and 16..31.
        __m256i o0 = Interleave(b, g, r, 0);
        __m256i o1 = Interleave(b, g, r, 1);
        __m256i o2 = Interleave(b, g, r, 2);
        __m256i* out = reinterpret_cast<__m256i*>(dst + 3 * x);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(o0, o1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(o2, o0, 0x30));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(o1, o2, 0x31));
    }
    if (x < width)
        Bgr24Row_SSSE3(y + x, u + x / 2, v + x / 2, dst + 3 * x, width - x);
}

namespace {

inline __m256i Luma8(__m256i rg, __m256i bg) {
    const __m256i cRG = _mm256_set1_epi32(kYr | ((kYg / 2) << 16));
    const __m256i cBG = _mm256_set1_epi32(kYb | ((kYg / 2) << 16));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, cRG), _mm256_madd_epi16(bg, cBG)), 16);
}

// Sums of horizontal pixel pairs of two registers of 16-bit (x, G) pairs:
// lo holds pixels 0..3 | 8..11, hi pixels 4..7 | 12..15. Result: the sums of
// blocks (2k, 2k + 1) in the order 0, 2, 1, 3 | 4, 6, 5, 7.
inline __m256i PairSums(__m256i lo, __m256i hi) {
    __m256i a = _mm256_add_epi16(lo, _mm256_srli_epi64(lo, 32));
    __m256i b = _mm256_add_epi16(hi, _mm256_srli_epi64(hi, 32));
    return _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
}

// 128 + (cr R + cg G + cb B + round) >> 16 of eight block sums; the 128 is
// a multiple of 65536 inside the shift.
inline __m256i Chroma8(__m256i rg, __m256i bg, int cr, int cg, int cb) {
    const __m256i cRG = _mm256_set1_epi32((cr & 0xffff) | (cg << 16));
    const __m256i cB = _mm256_set1_epi32(cb & 0xffff);
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rg, cRG), _mm256_madd_epi16(bg, cB));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kUvRound + (128 << kUvShift))), kUvShift);
}

}  // namespace

void Yuv420Rows_AVX2(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                     uint8_t* u, uint8_t* v, int width, int order) {
    const __m256i mRG = Broadcast(kPairTables[order][0].rg);
    const __m256i mBG = Broadcast(kPairTables[order][0].bg);
    // For the register whose upper half is loaded 4 bytes early (see below).
    const __m256i mRGEnd = Load2(reinterpret_cast<const uint8_t*>(kPairTables[order][0].rg),
                                 reinterpret_cast<const uint8_t*>(kPairTables[order][1].rg));
    const __m256i mBGEnd = Load2(reinterpret_cast<const uint8_t*>(kPairTables[order][0].bg),
                                 reinterpret_cast<const uint8_t*>(kPairTables[order][1].bg));
    // Block order 0, 2, 1, 3 of each half back to 0..3 (U and V bytes).
    const __m256i blockOrder = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5,
                                           7, 8, 10, 9, 11, 12, 14, 13, 15);
    int x = 0;
    // Sixteen pixels (48 bytes) of each row a step: halves hold pixels 0..3 |
    // 8..11 and 4..7 | 12..15, so that the packs come out in order. Pixels
    // 12..15 are loaded from bytes 32..47, so nothing past the pixels is read.
    // Each row's pairs go to its luma (stored at once) and into the block
    // sums, which keeps few registers live (eight on 32-bit x86).
    for (; x + 16 <= width; x += 16) {
        __m256i rg0, bg0, rg1, bg1;
        for (int row = 0; row < 2; ++row) {
            const uint8_t* p = (row ? rgb1 : rgb0) + 3 * x;
            __m256i g0 = Load2(p, p + 24), g1 = Load2(p + 12, p + 32);
            __m256i rgA = _mm256_shuffle_epi8(g0, mRG), bgA = _mm256_shuffle_epi8(g0, mBG);
            __m256i rgB = _mm256_shuffle_epi8(g1, mRGEnd), bgB = _mm256_shuffle_epi8(g1, mBGEnd);
            __m256i y16 = _mm256_packs_epi32(Luma8(rgA, bgA), Luma8(rgB, bgB));  // 0..7 | 8..15
            __m256i y8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(y16, y16), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), _mm256_castsi256_si128(y8));
            if (row == 0) {
                rg0 = rgA, bg0 = bgA, rg1 = rgB, bg1 = bgB;
            } else {
                rg0 = _mm256_add_epi16(rg0, rgA), bg0 = _mm256_add_epi16(bg0, bgA);
                rg1 = _mm256_add_epi16(rg1, rgB), bg1 = _mm256_add_epi16(bg1, bgB);
            }
        }

        __m256i rg = PairSums(rg0, rg1), bg = PairSums(bg0, bg1);
        __m256i uu = Chroma8(rg, bg, kUr, kUg, kUb);  // blocks 0, 2, 1, 3 | 4, 6, 5, 7
        __m256i vv = Chroma8(rg, bg, kVr, kVg, kVb);
        __m256i uv = _mm256_packs_epi32(uu, vv);   // U, V (16-bit) per half
        uv = _mm256_shuffle_epi8(_mm256_packus_epi16(uv, uv), blockOrder);  // bytes: U 0..3, V 0..3, .. | U 4..7, V 4..7, ..
        uv = _mm256_permutevar8x32_epi32(uv, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        __m128i uvLow = _mm256_castsi256_si128(uv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uvLow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_srli_si128(uvLow, 8));
    }
    if (x < width)
        Yuv420Rows_SSSE3(rgb0 + 3 * x, rgb1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x, order);
}
