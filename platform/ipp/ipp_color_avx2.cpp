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

// 32 pixels of one row: 16 U and 16 V. The U, V pairs are put together as
// words (U | V << 8) from zero-extending loads, which takes fewer shuffles
// than two byte unpacks and an insert.
inline void Yuy2Step(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d) {
    __m256i uu = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)));
    __m256i vv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    __m256i uv = _mm256_or_si256(uu, _mm256_slli_epi16(vv, 8));  // pairs 0..7 | 8..15
    __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    __m256i lo = _mm256_unpacklo_epi8(yy, uv);  // pixels 0..7 | 16..23
    __m256i hi = _mm256_unpackhi_epi8(yy, uv);  // pixels 8..15 | 24..31
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

}  // namespace

void Yuy2Plane_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int steps[3], uint8_t* dst,
                    int dstStep, int width, int height) {
    // One output row at a time, two steps (64 pixels) a round: the second
    // row of a chroma row reads it from the first-level cache. Fewer memory
    // streams at once (one luma row, U, V and the output row) measured
    // faster than writing both rows of a chroma row in one pass.
    for (int j = 0; j < height; ++j) {
        const uint8_t* yj = y + j * steps[0];
        const uint8_t* uj = u + (j / 2) * steps[1];
        const uint8_t* vj = v + (j / 2) * steps[2];
        uint8_t* dj = dst + j * dstStep;
        if (width < 32) {
            Yuy2Row_SSE2(yj, uj, vj, dj, width);
            continue;
        }
        int x = 0;
        for (; x + 64 <= width; x += 64) {
            Yuy2Step(yj + x, uj + x / 2, vj + x / 2, dj + 2 * x);
            Yuy2Step(yj + x + 32, uj + x / 2 + 16, vj + x / 2 + 16, dj + 2 * x + 64);
        }
        for (; x + 32 <= width; x += 32)
            Yuy2Step(yj + x, uj + x / 2, vj + x / 2, dj + 2 * x);
        // The last step overlaps the one before (it writes the same values
        // again); width is even, so it starts on a pixel pair.
        if (x < width) {
            x = width - 32;
            Yuy2Step(yj + x, uj + x / 2, vj + x / 2, dj + 2 * x);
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

// 77 R + 150 G + 29 B of 16 pixels (16-bit, unsigned) from the B, G, R, G
// bytes of four pixels in each half of both registers: see Luma256 of the
// SSSE3 rows. Each half of the result: bgrgA's pixels, then bgrgB's.
inline __m256i Luma256(__m256i bgrgA, __m256i bgrgB) {
    const __m256i c = _mm256_set1_epi32(kYb | (kYgWithB << 8) | (kYr << 16) | (kYgWithR << 24));
    return _mm256_hadd_epi16(_mm256_maddubs_epi16(bgrgA, c), _mm256_maddubs_epi16(bgrgB, c));
}

// (x + 2^(n-1)) >> n of unsigned words (x + 2^(n-1) below 65536), as the
// high word of a product: the multiplier has more room here than the
// shifter, which the shuffles share.
inline __m256i RoundShift(__m256i x, int n) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(1 << (n - 1))), _mm256_set1_epi16(1 << (16 - n)));
}

}  // namespace

namespace {

// The luma pshufb tables of one pixel order.
struct Yuv420Tables {
    explicit Yuv420Tables(int order)
        : lumaA(Broadcast(kLumaBytes[order][0].m)),
          // For the register whose upper half is loaded 4 bytes early.
          lumaB(Load2(reinterpret_cast<const uint8_t*>(kLumaBytes[order][0].m),
                      reinterpret_cast<const uint8_t*>(kLumaBytes[order][1].m))) {}
    __m256i lumaA, lumaB;
};

// Sixteen pixels of two rows, eight in each half of the registers: gives
// their luma (16-bit, in pixel order within each half) and returns U, V
// (16-bit pairs, signed, without the 128) of their eight blocks. Register a
// takes four pixels from row bytes aLo and four from aHi (lower | upper
// half), register b from bLo | bHi; lumaA and lumaB are their pshufb tables
// (Yuv420Tables::lumaB for a b whose upper half holds its pixels at bytes
// 4..15: a load that ends at the pixels' end).
inline __m256i Yuv420Step(const uint8_t* rgb0, const uint8_t* rgb1, int aLo, int aHi, int bLo, int bHi,
                          __m256i lumaA, __m256i lumaB, __m256i luma[2]) {
    // B, R bytes of the B, G, R, G ones: words B, R of each pixel.
    const __m256i pickBR = _mm256_set1_epi32(0x00010001);
    __m256i y256[2];
    // Both rows: B, R of each column (pixels as in the luma registers).
    __m256i brA = _mm256_setzero_si256(), brB = _mm256_setzero_si256();
    for (int row = 0; row < 2; ++row) {
        const uint8_t* p = row ? rgb1 : rgb0;
        __m256i a = Load2(p + aLo, p + aHi), b = Load2(p + bLo, p + bHi);
        __m256i bgrgA = _mm256_shuffle_epi8(a, lumaA), bgrgB = _mm256_shuffle_epi8(b, lumaB);
        y256[row] = Luma256(bgrgA, bgrgB);
        luma[row] = RoundShift(y256[row], kYShift);
        brA = _mm256_add_epi16(brA, _mm256_maddubs_epi16(bgrgA, pickBR));
        brB = _mm256_add_epi16(brB, _mm256_maddubs_epi16(bgrgB, pickBR));
    }
    // Per block (32-bit lane): sum(B), sum(R) (the 32-bit add of two pixels'
    // word pairs: the low words stay below 65536) against the luma sum in
    // both words.
    __m256i br = _mm256_hadd_epi32(brA, brB);
    // The column averages go up to 65280: pmaddwd takes signed words, so
    // they are offset by -32768 (flipping the top bit) and the two offsets
    // added back with the rounding.
    __m256i columns = _mm256_xor_si256(_mm256_avg_epu16(y256[0], y256[1]), _mm256_set1_epi16(-32768));
    __m256i sy = _mm256_madd_epi16(columns, _mm256_set1_epi16(1));
    sy = _mm256_srli_epi32(_mm256_add_epi32(sy, _mm256_set1_epi32(65536 + kSumYRound)), kSumYShift);
    const __m256i bothWords = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5,
                                               4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    __m256i d = _mm256_sub_epi16(br, _mm256_shuffle_epi8(sy, bothWords));
    return _mm256_mulhrs_epi16(d, _mm256_set1_epi32(kUScale | (kVScale << 16)));
}

// U, V bytes of signed U, V words: clip(128 + x) is the signed saturation
// to -128..127 with the top bit flipped.
inline __m256i UvBytes(__m256i a, __m256i b) {
    return _mm256_xor_si256(_mm256_packs_epi16(a, b), _mm256_set1_epi8(-128));
}

}  // namespace

namespace {

// One pair of rows; always inlined into the plane loop, so that the tables
// and constants are set up once a picture, not once a row pair.
inline __attribute__((always_inline)) void Yuv420Rows(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0,
                                                      uint8_t* y1, uint8_t* u, uint8_t* v, int width, int order,
                                                      const Yuv420Tables& tables) {
    // U0 V0 U1 V1 .. of each half to U0..7 V0..7, and of each 8 bytes to U0..3 V0..3.
    const __m256i uvApart = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10,
                                             12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i uvOrder = _mm256_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15, 0, 2, 4, 6, 1, 3,
                                             5, 7, 8, 10, 12, 14, 9, 11, 13, 15);
    int x = 0;
    // 32 pixels (96 bytes) a round in two steps: pixels 0..7 | 16..23 and
    // 8..15 | 24..31, so that the packs of the two come out in order.
    // Pixels 28..31 are loaded from bytes 80..95: nothing past them is read.
    for (; x + 32 <= width; x += 32) {
        __m256i lumaA[2], lumaB[2];
        const uint8_t* p0 = rgb0 + 3 * x;
        const uint8_t* p1 = rgb1 + 3 * x;
        __m256i uvA = Yuv420Step(p0, p1, 0, 48, 12, 60, tables.lumaA, tables.lumaA, lumaA);
        __m256i uvB = Yuv420Step(p0, p1, 24, 72, 36, 80, tables.lumaA, tables.lumaB, lumaB);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), _mm256_packus_epi16(lumaA[0], lumaB[0]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), _mm256_packus_epi16(lumaA[1], lumaB[1]));
        // Blocks 0..7 | 8..15 as U, V pairs, then U 0..7, V 0..7 | U 8..15, V 8..15,
        // stored 8 bytes at a time: four stores measured faster than putting
        // U and V together with a cross-half permute (vpermq).
        __m256i uv = _mm256_shuffle_epi8(UvBytes(uvA, uvB), uvApart);
        __m128i uv0 = _mm256_castsi256_si128(uv), uv1 = _mm256_extracti128_si256(uv, 1);
        // movlpd / movhpd: gcc splits an 8-byte integer store in two here.
        _mm_storel_pd(reinterpret_cast<double*>(u + x / 2), _mm_castsi128_pd(uv0));
        _mm_storeh_pd(reinterpret_cast<double*>(v + x / 2), _mm_castsi128_pd(uv0));
        _mm_storel_pd(reinterpret_cast<double*>(u + x / 2 + 8), _mm_castsi128_pd(uv1));
        _mm_storeh_pd(reinterpret_cast<double*>(v + x / 2 + 8), _mm_castsi128_pd(uv1));
    }
    // Sixteen pixels: halves hold pixels 0..3 | 8..11 and 4..7 | 12..15,
    // pixels 12..15 loaded from bytes 32..47.
    if (x + 16 <= width) {
        __m256i luma[2];
        __m256i uv = Yuv420Step(rgb0 + 3 * x, rgb1 + 3 * x, 0, 24, 12, 32, tables.lumaA, tables.lumaB, luma);
        __m256i ys = _mm256_permute4x64_epi64(_mm256_packus_epi16(luma[0], luma[1]), 0xd8);  // rows 0 | 1
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(ys));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(ys, 1));
        uv = _mm256_shuffle_epi8(UvBytes(uv, uv), uvOrder);  // U 0..3, V 0..3, .. | U 4..7, V 4..7, ..
        uv = _mm256_permutevar8x32_epi32(uv, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        __m128i uvLow = _mm256_castsi256_si128(uv);
        // movlpd / movhpd: gcc splits an 8-byte integer store in two here.
        _mm_storel_pd(reinterpret_cast<double*>(u + x / 2), _mm_castsi128_pd(uvLow));
        _mm_storeh_pd(reinterpret_cast<double*>(v + x / 2), _mm_castsi128_pd(uvLow));
        x += 16;
    }
    if (x < width)
        Yuv420Rows_SSSE3(rgb0 + 3 * x, rgb1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x, order);
}

}  // namespace

void Yuv420Plane_AVX2(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3], int width,
                      int height, int order) {
    const Yuv420Tables tables(order);
    for (int j = 0; j < height; j += 2) {
        Yuv420Rows(src + j * srcStep, src + (j + 1) * srcStep, dst[0] + j * dstStep[0], dst[0] + (j + 1) * dstStep[0],
                   dst[1] + (j / 2) * dstStep[1], dst[2] + (j / 2) * dstStep[2], width, order, tables);
    }
}
