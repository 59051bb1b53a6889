// SSE2 building blocks of the 4:2:0 to B, G, R rows, shared by the SSE2 and
// SSSE3 versions (the SSSE3 one packs the pixels differently).
#pragma once

#include <emmintrin.h>
#include <stdint.h>

#include "ipp/ipp_color_coefs.h"

namespace ipp_sse2 {

// One colour of 16 pixels: the chroma term of 8 (U, V) pairs (16-bit pairs in
// uvLo and uvHi), each used for two neighbouring pixels, added to the 16 luma
// values (16-bit in yLo, yHi) and clipped by the unsigned pack.
// coef holds the (U, V) coefficient pair; bias folds in the -128 of both
// samples and the rounding: (cu (U - 128) + cv (V - 128) + 4096) >> 13.
inline __m128i ChromaChannel(__m128i uvLo, __m128i uvHi, __m128i yLo, __m128i yHi, int cu, int cv) {
    const __m128i coef = _mm_set1_epi32((cu & 0xffff) | (cv << 16));
    const __m128i bias = _mm_set1_epi32(kChromaRound - 128 * (cu + cv));
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uvLo, coef), bias), kChromaShift);
    __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uvHi, coef), bias), kChromaShift);
    __m128i d = _mm_packs_epi32(lo, hi);
    return _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(d, d)),
                            _mm_add_epi16(yHi, _mm_unpackhi_epi16(d, d)));
}

// B, G and R of 16 pixels from 16 luma and 8 U and 8 V samples.
inline void Bgr16(const uint8_t* y, const uint8_t* u, const uint8_t* v, __m128i* b, __m128i* g, __m128i* r) {
    const __m128i zero = _mm_setzero_si128();
    __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    __m128i uvLo = _mm_unpacklo_epi8(uv, zero);
    __m128i uvHi = _mm_unpackhi_epi8(uv, zero);
    __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i yLo = _mm_unpacklo_epi8(yy, zero);
    __m128i yHi = _mm_unpackhi_epi8(yy, zero);
    *b = ChromaChannel(uvLo, uvHi, yLo, yHi, kBu, 0);
    *g = ChromaChannel(uvLo, uvHi, yLo, yHi, -kGu, -kGv);
    *r = ChromaChannel(uvLo, uvHi, yLo, yHi, 0, kRv);
}

}  // namespace ipp_sse2
