// SSE2 form of the DCT-IV: the 4-point pass runs on four n1 at once, a 4x4
// transpose turns the result into one vector per n1 whose lanes are k2, and
// the four 40-point DFTs then run side by side, one per lane. Lane k2 of
// output vector k1 is FFT bin 4 k1 + k2, so the results store contiguously.
#include "g7221_transform.h"
#include "g7221_transform_impl.h"
#include "g7221_fft.h"

#include <emmintrin.h>

namespace g7221 {

namespace {

struct F4 {
    __m128 v;
    F4() = default;
    explicit F4(float s) : v(_mm_set1_ps(s)) {}
    F4(__m128 x) : v(x) {}
};
inline F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
inline F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
inline F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }

}  // namespace

void Dct4Sse2(const float* in, float* out) {
    alignas(16) float cr[kFftSize], ci[kFftSize];
    Dct4PreTwiddle(in, cr, ci);
    F4 tr[40], ti[40];
    for (int n1 = 0; n1 < 40; n1 += 4) {
        __m128 a0r = _mm_load_ps(cr + n1), a1r = _mm_load_ps(cr + n1 + 40);
        __m128 a2r = _mm_load_ps(cr + n1 + 80), a3r = _mm_load_ps(cr + n1 + 120);
        __m128 a0i = _mm_load_ps(ci + n1), a1i = _mm_load_ps(ci + n1 + 40);
        __m128 a2i = _mm_load_ps(ci + n1 + 80), a3i = _mm_load_ps(ci + n1 + 120);
        __m128 p02r = _mm_add_ps(a0r, a2r), m02r = _mm_sub_ps(a0r, a2r);
        __m128 p13r = _mm_add_ps(a1r, a3r), m13r = _mm_sub_ps(a1r, a3r);
        __m128 p02i = _mm_add_ps(a0i, a2i), m02i = _mm_sub_ps(a0i, a2i);
        __m128 p13i = _mm_add_ps(a1i, a3i), m13i = _mm_sub_ps(a1i, a3i);
        __m128 sr[4], si[4];
        sr[0] = _mm_add_ps(p02r, p13r);  si[0] = _mm_add_ps(p02i, p13i);
        sr[1] = _mm_add_ps(m02r, m13i);  si[1] = _mm_sub_ps(m02i, m13r);
        sr[2] = _mm_sub_ps(p02r, p13r);  si[2] = _mm_sub_ps(p02i, p13i);
        sr[3] = _mm_sub_ps(m02r, m13i);  si[3] = _mm_add_ps(m02i, m13r);
        for (int k2 = 0; k2 < 4; ++k2) {
            __m128 wr = _mm_loadu_ps(&kFftTables.tw160Re[k2][n1]);
            __m128 wi = _mm_loadu_ps(&kFftTables.tw160Im[k2][n1]);
            __m128 xr = sr[k2], xi = si[k2];
            sr[k2] = _mm_sub_ps(_mm_mul_ps(xr, wr), _mm_mul_ps(xi, wi));
            si[k2] = _mm_add_ps(_mm_mul_ps(xr, wi), _mm_mul_ps(xi, wr));
        }
        // Rows k2, columns n1 -> rows n1, columns k2.
        _MM_TRANSPOSE4_PS(sr[0], sr[1], sr[2], sr[3]);
        _MM_TRANSPOSE4_PS(si[0], si[1], si[2], si[3]);
        for (int j = 0; j < 4; ++j) {
            tr[n1 + j] = sr[j];
            ti[n1 + j] = si[j];
        }
    }
    F4 outR[40], outI[40];
    Dft40<F4>(tr, ti, outR, outI);
    alignas(16) float yr[kFftSize], yi[kFftSize];
    for (int k1 = 0; k1 < 40; ++k1) {
        _mm_store_ps(yr + 4 * k1, outR[k1].v);
        _mm_store_ps(yi + 4 * k1, outI[k1].v);
    }
    Dct4PostTwiddle(yr, yi, out);
}

}  // namespace g7221
