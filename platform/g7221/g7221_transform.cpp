// Plain transform code and the parts shared by both DCT-IV forms.
#include "g7221_transform.h"
#include "g7221_transform_impl.h"
#include "g7221_fft.h"

namespace g7221 {

const FftTables kFftTables;
const Dct4Tables kDct4Tables;

namespace {

struct WindowTables {
    float analysis[2 * kFrameSamples];   // sin(pi (n + 0.5) / 640) / 160
    float synthesis[kFrameSamples];      // sin(pi (i + 0.5) / 640)
    WindowTables() {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 2 * kFrameSamples; ++n)
            analysis[n] = static_cast<float>(sin(pi * (n + 0.5) / 640) / 160);
        for (int i = 0; i < kFrameSamples; ++i)
            synthesis[i] = static_cast<float>(sin(pi * (i + 0.5) / 640));
    }
};

const WindowTables kWindows;

}  // namespace

void Dct4Plain(const float* in, float* out) {
    float cr[kFftSize], ci[kFftSize];
    Dct4PreTwiddle(in, cr, ci);
    // 4-point DFTs over q with the twiddles, one row per k2.
    float zr[4][40], zi[4][40];
    for (int n1 = 0; n1 < 40; ++n1) {
        float a0r = cr[n1], a1r = cr[n1 + 40], a2r = cr[n1 + 80], a3r = cr[n1 + 120];
        float a0i = ci[n1], a1i = ci[n1 + 40], a2i = ci[n1 + 80], a3i = ci[n1 + 120];
        float sr[4], si[4];
        sr[0] = a0r + a1r + a2r + a3r;             si[0] = a0i + a1i + a2i + a3i;
        sr[1] = (a0r - a2r) + (a1i - a3i);         si[1] = (a0i - a2i) - (a1r - a3r);
        sr[2] = a0r - a1r + a2r - a3r;             si[2] = a0i - a1i + a2i - a3i;
        sr[3] = (a0r - a2r) - (a1i - a3i);         si[3] = (a0i - a2i) + (a1r - a3r);
        for (int k2 = 0; k2 < 4; ++k2) {
            float wr = kFftTables.tw160Re[k2][n1], wi = kFftTables.tw160Im[k2][n1];
            zr[k2][n1] = sr[k2] * wr - si[k2] * wi;
            zi[k2][n1] = sr[k2] * wi + si[k2] * wr;
        }
    }
    float yr[kFftSize], yi[kFftSize];
    for (int k2 = 0; k2 < 4; ++k2) {
        float outR[40], outI[40];
        Dft40<float>(zr[k2], zi[k2], outR, outI);
        for (int k1 = 0; k1 < 40; ++k1) {
            yr[4 * k1 + k2] = outR[k1];
            yi[4 * k1 + k2] = outI[k1];
        }
    }
    Dct4PostTwiddle(yr, yi, out);
}

Dct4Fn SelectDct4(int level) {
    return level >= kTransformSse2 ? Dct4Sse2 : Dct4Plain;
}

void MltAnalysis(Dct4Fn dct4, float* history, const int16_t* pcm, float* coefs) {
    const float* w = kWindows.analysis;
    float folded[kFrameSamples];
    // Block x = history (0..319) then pcm (320..639); folded[i] gathers the
    // windowed samples whose cosine term equals that of DCT-IV input i.
    for (int i = 0; i < 160; ++i)
        folded[i] = w[160 + i] * history[160 + i] + w[159 - i] * history[159 - i];
    for (int i = 160; i < kFrameSamples; ++i)
        folded[i] = w[160 + i] * pcm[i - 160] - w[799 - i] * pcm[479 - i];
    dct4(folded, coefs);
    for (int i = 0; i < kFrameSamples; ++i)
        history[i] = pcm[i];
}

void MltSynthesis(Dct4Fn dct4, const float* coefs, float* overlap, float* out) {
    const float* w = kWindows.synthesis;
    float v[kFrameSamples];
    dct4(coefs, v);
    for (int i = 0; i < 160; ++i) {
        out[i] = w[i] * v[159 - i] + w[319 - i] * overlap[i];
        out[160 + i] = w[160 + i] * v[i] - w[159 - i] * overlap[159 - i];
    }
    for (int i = 0; i < 160; ++i)
        overlap[i] = v[160 + i];
}

}  // namespace g7221
