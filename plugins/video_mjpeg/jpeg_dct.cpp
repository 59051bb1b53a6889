#include "jpeg_dct.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace {

// kBasis[u][x] = C(u) / 2 * cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2), C(u) = 1.
struct Basis {
    float m[8][8];
    Basis() {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u) {
            double cu = u == 0 ? std::sqrt(0.5) : 1.0;
            for (int x = 0; x < 8; ++x)
                m[u][x] = static_cast<float>(cu / 2 * std::cos((2 * x + 1) * u * pi / 16));
        }
    }
};
const Basis kBasis;

// The inverse transform of one row of eight, out[x] = sum over u of
// kBasis[u][x] * in[u], split into an even half E (u = 0, 2, 4, 6) and an odd
// half O (u = 1, 3, 5, 7): out[x] = E[x] + O[x], out[7 - x] = E[x] - O[x].
// E itself is A + C and B + D, with A, B from (in0, in4) and C, D from (in2,
// in6). Each product pair is one pmaddwd on interleaved inputs, with the basis
// in 13 fractional bits.
constexpr int kConstBits = 13;
// Bits of precision the first pass keeps above the sample's unit.
constexpr int kPass1Bits = 4;

struct IdctConstants {
    __m128i a, b, c, d;      // (in0, in4) and (in2, in6) pairs of E
    __m128i odd[4][2];       // per x: (in1, in3) and (in5, in7) pairs of O
    int dc;                  // the DC basis, for flat blocks
    IdctConstants() {
        auto k = [](int u, int x) {
            return static_cast<int>(std::lround(kBasis.m[u][x] * static_cast<double>(1 << kConstBits)));
        };
        auto pair = [](int first, int second) {
            return _mm_set_epi16(static_cast<short>(second), static_cast<short>(first), static_cast<short>(second),
                                 static_cast<short>(first), static_cast<short>(second), static_cast<short>(first),
                                 static_cast<short>(second), static_cast<short>(first));
        };
        dc = k(0, 0);
        a = pair(k(0, 0), k(4, 0));
        b = pair(k(0, 1), k(4, 1));
        c = pair(k(2, 0), k(6, 0));
        d = pair(k(2, 1), k(6, 1));
        for (int x = 0; x < 4; ++x) {
            odd[x][0] = pair(k(1, x), k(3, x));
            odd[x][1] = pair(k(5, x), k(7, x));
        }
    }
};
const IdctConstants kIdct;

// One half (four lanes) of a pass: the eight 32-bit outputs, not yet scaled.
struct Half {
    __m128i out[8];
};

inline void PassHalf(const __m128i p04, const __m128i p26, const __m128i p13, const __m128i p57, Half& h) {
    __m128i a = _mm_madd_epi16(p04, kIdct.a), b = _mm_madd_epi16(p04, kIdct.b);
    __m128i c = _mm_madd_epi16(p26, kIdct.c), d = _mm_madd_epi16(p26, kIdct.d);
    __m128i e[4] = {_mm_add_epi32(a, c), _mm_add_epi32(b, d), _mm_sub_epi32(b, d), _mm_sub_epi32(a, c)};
    for (int x = 0; x < 4; ++x) {
        __m128i o = _mm_add_epi32(_mm_madd_epi16(p13, kIdct.odd[x][0]), _mm_madd_epi16(p57, kIdct.odd[x][1]));
        h.out[x] = _mm_add_epi32(e[x], o);
        h.out[7 - x] = _mm_sub_epi32(e[x], o);
    }
}

// One pass over eight lanes: r[n] holds input n of every lane; r[x] gets
// output x, (sum + bias) >> shift saturated to 16 bits.
template <int shift>
inline void Pass(__m128i r[8], const __m128i bias) {
    Half lo, hi;
    PassHalf(_mm_unpacklo_epi16(r[0], r[4]), _mm_unpacklo_epi16(r[2], r[6]), _mm_unpacklo_epi16(r[1], r[3]),
             _mm_unpacklo_epi16(r[5], r[7]), lo);
    PassHalf(_mm_unpackhi_epi16(r[0], r[4]), _mm_unpackhi_epi16(r[2], r[6]), _mm_unpackhi_epi16(r[1], r[3]),
             _mm_unpackhi_epi16(r[5], r[7]), hi);
    for (int x = 0; x < 8; ++x) {
        r[x] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo.out[x], bias), shift),
                               _mm_srai_epi32(_mm_add_epi32(hi.out[x], bias), shift));
    }
}

inline void Transpose(__m128i r[8]) {
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

constexpr int kShift1 = kConstBits - kPass1Bits;
constexpr int kShift2 = kConstBits + kPass1Bits;

}  // namespace

void JpegInverseDct(const int16_t in[64], const uint16_t quant[64], uint8_t* out, int stride) {
    auto row = [in](int v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * v)); };
    // Most blocks of a picture carry a DC coefficient only: a flat block, with
    // the same arithmetic the passes would do.
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(row(1), row(2)), _mm_or_si128(row(3), row(4))),
                               _mm_or_si128(_mm_or_si128(row(5), row(6)), row(7)));
    any = _mm_or_si128(any, _mm_srli_si128(row(0), 2));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) {
        const int k0 = kIdct.dc;
        int dc = static_cast<int16_t>(static_cast<uint16_t>(in[0] * quant[0]));
        int first = (dc * k0 + (1 << (kShift1 - 1))) >> kShift1;
        first = first < -32768 ? -32768 : first > 32767 ? 32767 : first;
        int value = (first * k0 + (128 << kShift2) + (1 << (kShift2 - 1))) >> kShift2;
        uint8_t sample = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        for (int y = 0; y < 8; ++y)
            std::memset(out + y * stride, sample, 8);
        return;
    }
    __m128i r[8];
    for (int v = 0; v < 8; ++v)
        r[v] = _mm_mullo_epi16(row(v), _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * v)));
    // Columns first (lanes are u, registers v), then rows.
    Pass<kShift1>(r, _mm_set1_epi32(1 << (kShift1 - 1)));
    Transpose(r);
    Pass<kShift2>(r, _mm_set1_epi32((128 << kShift2) + (1 << (kShift2 - 1))));
    // r[x] holds column x of the block: back to rows, then to bytes.
    Transpose(r);
    for (int y = 0; y < 8; y += 2) {
        __m128i two = _mm_packus_epi16(r[y], r[y + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm_srli_si128(two, 8));
    }
}
void JpegForwardDct(const uint8_t* in, int stride, const uint16_t quant[64], int16_t out[64]) {
    float rows[8][8];   // rows[y][u]: each sample row transformed
    for (int y = 0; y < 8; ++y) {
        const uint8_t* r = in + y * stride;
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += kBasis.m[u][x] * (r[x] - 128.0f);
            rows[y][u] = sum;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += kBasis.m[v][y] * rows[y][u];
            out[v * 8 + u] = static_cast<int16_t>(std::lrint(sum / quant[v * 8 + u]));
        }
    }
}
