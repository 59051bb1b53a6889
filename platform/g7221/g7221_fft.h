// The 160-point complex FFT behind the codec's 320-point type-IV DCT, written
// once over a lane type V (float, or a vector of four floats) so the plain and
// the SSE2 transform run the same arithmetic.
//
// Decomposition: 160 = 4 x 40. With n = n1 + 40 q and k = 4 k1 + k2,
//   Y[4 k1 + k2] = sum_n1 e^(-2 pi i n1 k1 / 40) * e^(-2 pi i n1 k2 / 160)
//                  * sum_q c[n1 + 40 q] e^(-2 pi i q k2 / 4).
// The inner 4-point DFTs and the twiddles are one pass over n1; the four
// 40-point DFTs (one per k2) are independent, so a vector lane can take each.
// A 40-point DFT is 5 x 8 in the same way (n = a + 8 b, k = 5 c + d).
#pragma once

#include <math.h>

namespace g7221 {

constexpr int kFftSize = 160;

struct FftTables {
    float tw160Re[4][40], tw160Im[4][40];   // e^(-2 pi i n1 k2 / 160), [k2][n1]
    float tw40Re[5][8], tw40Im[5][8];       // e^(-2 pi i a d / 40), [d][a]
    FftTables() {
        const double pi = 3.14159265358979323846;
        for (int k2 = 0; k2 < 4; ++k2)
            for (int n1 = 0; n1 < 40; ++n1) {
                tw160Re[k2][n1] = static_cast<float>(cos(-2 * pi * n1 * k2 / 160));
                tw160Im[k2][n1] = static_cast<float>(sin(-2 * pi * n1 * k2 / 160));
            }
        for (int d = 0; d < 5; ++d)
            for (int a = 0; a < 8; ++a) {
                tw40Re[d][a] = static_cast<float>(cos(-2 * pi * a * d / 40));
                tw40Im[d][a] = static_cast<float>(sin(-2 * pi * a * d / 40));
            }
    }
};

extern const FftTables kFftTables;

// In-place 5-point DFT (forward, e^-i) of x[0..4] with stride `step`.
template <class V>
inline void Dft5(V* re, V* im, int step) {
    const float c1 = 0.309016994374947f;    // cos(2 pi / 5)
    const float c2 = -0.809016994374947f;   // cos(4 pi / 5)
    const float s1 = 0.951056516295154f;    // sin(2 pi / 5)
    const float s2 = 0.587785252292473f;    // sin(4 pi / 5)
    V r0 = re[0], i0 = im[0];
    V t1r = re[step] + re[4 * step], t1i = im[step] + im[4 * step];
    V t2r = re[2 * step] + re[3 * step], t2i = im[2 * step] + im[3 * step];
    V t3r = re[step] - re[4 * step], t3i = im[step] - im[4 * step];
    V t4r = re[2 * step] - re[3 * step], t4i = im[2 * step] - im[3 * step];
    V a1r = r0 + V(c1) * t1r + V(c2) * t2r, a1i = i0 + V(c1) * t1i + V(c2) * t2i;
    V a2r = r0 + V(c2) * t1r + V(c1) * t2r, a2i = i0 + V(c2) * t1i + V(c1) * t2i;
    V b1r = V(s1) * t3r + V(s2) * t4r, b1i = V(s1) * t3i + V(s2) * t4i;
    V b2r = V(s2) * t3r - V(s1) * t4r, b2i = V(s2) * t3i - V(s1) * t4i;
    re[0] = r0 + t1r + t2r;
    im[0] = i0 + t1i + t2i;
    re[step] = a1r + b1i;      im[step] = a1i - b1r;        // a1 - i b1
    re[4 * step] = a1r - b1i;  im[4 * step] = a1i + b1r;    // a1 + i b1
    re[2 * step] = a2r + b2i;  im[2 * step] = a2i - b2r;
    re[3 * step] = a2r - b2i;  im[3 * step] = a2i + b2r;
}

// 8-point DFT of in[0..7] (stride `step`) into out[0..7] (stride `outStep`).
template <class V>
inline void Dft8(const V* re, const V* im, int step, V* outRe, V* outIm, int outStep) {
    const float h = 0.707106781186548f;
    // Radix-2 decimation in time: 4-point DFTs of the even and the odd samples.
    V er[4], ei[4], orr[4], oi[4];
    for (int half = 0; half < 2; ++half) {
        const V* xr = re + half * step;
        const V* xi = im + half * step;
        int s = 2 * step;
        V ar = xr[0] + xr[2 * s], ai = xi[0] + xi[2 * s];
        V br = xr[0] - xr[2 * s], bi = xi[0] - xi[2 * s];
        V cr = xr[s] + xr[3 * s], ci = xi[s] + xi[3 * s];
        V dr = xr[s] - xr[3 * s], di = xi[s] - xi[3 * s];
        V* pr = half ? orr : er;
        V* pi = half ? oi : ei;
        pr[0] = ar + cr;  pi[0] = ai + ci;
        pr[2] = ar - cr;  pi[2] = ai - ci;
        pr[1] = br + di;  pi[1] = bi - dr;   // b - i d
        pr[3] = br - di;  pi[3] = bi + dr;   // b + i d
    }
    // Odd half times e^(-2 pi i k / 8).
    V w1r = V(h) * (orr[1] + oi[1]), w1i = V(h) * (oi[1] - orr[1]);
    V w2r = oi[2], w2i = V(0.0f) - orr[2];
    V w3r = V(h) * (oi[3] - orr[3]), w3i = V(0.0f) - V(h) * (orr[3] + oi[3]);
    outRe[0] = er[0] + orr[0];           outIm[0] = ei[0] + oi[0];
    outRe[4 * outStep] = er[0] - orr[0]; outIm[4 * outStep] = ei[0] - oi[0];
    outRe[1 * outStep] = er[1] + w1r;    outIm[1 * outStep] = ei[1] + w1i;
    outRe[5 * outStep] = er[1] - w1r;    outIm[5 * outStep] = ei[1] - w1i;
    outRe[2 * outStep] = er[2] + w2r;    outIm[2 * outStep] = ei[2] + w2i;
    outRe[6 * outStep] = er[2] - w2r;    outIm[6 * outStep] = ei[2] - w2i;
    outRe[3 * outStep] = er[3] + w3r;    outIm[3 * outStep] = ei[3] + w3i;
    outRe[7 * outStep] = er[3] - w3r;    outIm[7 * outStep] = ei[3] - w3i;
}

// 40-point DFT of x[0..39] (destroyed) into out[0..39] in natural order.
template <class V>
inline void Dft40(V* re, V* im, V* outRe, V* outIm) {
    const FftTables& t = kFftTables;
    // n = a + 8 b: a 5-point DFT over b for each a, then the twiddle.
    for (int a = 0; a < 8; ++a) {
        Dft5(re + a, im + a, 8);
        for (int d = 1; d < 5; ++d) {
            V xr = re[a + 8 * d], xi = im[a + 8 * d];
            V wr(t.tw40Re[d][a]), wi(t.tw40Im[d][a]);
            re[a + 8 * d] = xr * wr - xi * wi;
            im[a + 8 * d] = xr * wi + xi * wr;
        }
    }
    // k = 5 c + d: an 8-point DFT over a for each d.
    for (int d = 0; d < 5; ++d)
        Dft8(re + 8 * d, im + 8 * d, 1, outRe + d, outIm + d, 5);
}

}  // namespace g7221
