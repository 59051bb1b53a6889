// Test signals and measures shared by the codec and plug-in tests.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace g7221test {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 16000;

inline std::vector<int16_t> Tone(double hz, double amplitude, int samples) {
    std::vector<int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(lround(amplitude * sin(2 * kPi * hz * i / kRate)));
    return pcm;
}

// Linear sweep from f0 to f1 Hz over the whole length.
inline std::vector<int16_t> Sweep(double f0, double f1, double amplitude, int samples) {
    std::vector<int16_t> pcm(samples);
    double duration = static_cast<double>(samples) / kRate;
    for (int i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / kRate;
        double phase = 2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * duration));
        pcm[i] = static_cast<int16_t>(lround(amplitude * sin(phase)));
    }
    return pcm;
}

// Uniform white noise from a fixed seed.
inline std::vector<int16_t> Noise(double amplitude, int samples, uint32_t seed) {
    std::vector<int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pcm[i] = static_cast<int16_t>(lround(amplitude * ((seed >> 8) / 8388608.0 - 1.0)));
    }
    return pcm;
}

// SNR in dB of `out` against `in` delayed by `delay` samples, over the
// samples both cover (the first `skip` of the overlap are left out).
inline double SnrDb(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int delay, int skip) {
    double signal = 0, noise = 0;
    for (size_t i = delay + skip; i < out.size() && i - delay < in.size(); ++i) {
        double a = in[i - delay], b = out[i];
        signal += a * a;
        noise += (a - b) * (a - b);
    }
    return noise > 0 ? 10 * log10(signal / noise) : 200.0;
}

// Mean power of the component of x[from..to) at frequency hz (Goertzel): A^2/2
// for a sine of amplitude A that fits the span in whole periods.
inline double ToneEnergy(const std::vector<int16_t>& x, size_t from, size_t to, double hz) {
    double w = 2 * cos(2 * kPi * hz / kRate), s1 = 0, s2 = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) {
        double s = x[i] + w * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double n = static_cast<double>(to - from);
    return 2 * (s1 * s1 + s2 * s2 - w * s1 * s2) / (n * n);
}

inline double Energy(const std::vector<int16_t>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e / static_cast<double>(to - from);
}

// Raw 16-bit mono PCM file (the speech fixture); empty when unreadable.
inline std::vector<int16_t> ReadRaw(const std::string& path) {
    std::vector<int16_t> pcm;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return pcm;
    int16_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, sizeof(int16_t), 4096, f)) > 0)
        pcm.insert(pcm.end(), buffer, buffer + got);
    fclose(f);
    return pcm;
}

}  // namespace g7221test
