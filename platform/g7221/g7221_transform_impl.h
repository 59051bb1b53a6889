// Pre- and post-twiddles of the DCT-IV through a half-length complex FFT:
//   c[n] = (x[2n] + i x[319 - 2n]) e^(-i pi (n + 1/4) / 320),  Z = FFT160(c),
//   Y[k] = Z[k] e^(-i pi k / 320),  out[2k] = Re Y[k],  out[319 - 2k] = -Im Y[k].
#pragma once

#include "g7221_fft.h"
#include "g7221_tables.h"

namespace g7221 {

struct Dct4Tables {
    float preRe[kFftSize], preIm[kFftSize], postRe[kFftSize], postIm[kFftSize];
    Dct4Tables() {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kFftSize; ++n) {
            preRe[n] = static_cast<float>(cos(-pi * (n + 0.25) / kFrameSamples));
            preIm[n] = static_cast<float>(sin(-pi * (n + 0.25) / kFrameSamples));
            postRe[n] = static_cast<float>(cos(-pi * n / kFrameSamples));
            postIm[n] = static_cast<float>(sin(-pi * n / kFrameSamples));
        }
    }
};

extern const Dct4Tables kDct4Tables;

inline void Dct4PreTwiddle(const float* in, float* cr, float* ci) {
    const Dct4Tables& t = kDct4Tables;
    for (int n = 0; n < kFftSize; ++n) {
        float a = in[2 * n], b = in[kFrameSamples - 1 - 2 * n];
        cr[n] = a * t.preRe[n] - b * t.preIm[n];
        ci[n] = a * t.preIm[n] + b * t.preRe[n];
    }
}

inline void Dct4PostTwiddle(const float* yr, const float* yi, float* out) {
    const Dct4Tables& t = kDct4Tables;
    for (int k = 0; k < kFftSize; ++k) {
        float re = yr[k] * t.postRe[k] - yi[k] * t.postIm[k];
        float im = yr[k] * t.postIm[k] + yi[k] * t.postRe[k];
        out[2 * k] = re;
        out[kFrameSamples - 1 - 2 * k] = -im;
    }
}

}  // namespace g7221
