#include "jpeg_dct.h"

#include <cmath>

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

inline uint8_t ClampSample(float v) {
    int i = static_cast<int>(std::lrint(v));
    return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

void JpegInverseDct(const int32_t in[64], uint8_t* out, int stride) {
    float rows[8][8];
    for (int v = 0; v < 8; ++v) {
        const int32_t* r = in + v * 8;
        bool acZero = !(r[1] | r[2] | r[3] | r[4] | r[5] | r[6] | r[7]);
        for (int x = 0; x < 8; ++x) {
            float sum = kBasis.m[0][x] * r[0];
            if (!acZero) {
                for (int u = 1; u < 8; ++u)
                    sum += kBasis.m[u][x] * r[u];
            }
            rows[v][x] = sum;
        }
    }
    for (int y = 0; y < 8; ++y) {
        uint8_t* o = out + y * stride;
        for (int x = 0; x < 8; ++x) {
            float sum = 128.0f;
            for (int v = 0; v < 8; ++v)
                sum += kBasis.m[v][y] * rows[v][x];
            o[x] = ClampSample(sum);
        }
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
