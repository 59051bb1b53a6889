// Native reference figures from libyuv for the same pictures and operations as
// bench_imaging (its own colour formulas; 64-bit). Built and run by run.sh when
// libyuv-dev is installed. Output: "libyuv:name@WxH value" in source Mpx/s.
#include <libyuv.h>
#include <stdio.h>

#include "bench_timing.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

static void Bench(int w, int h) {
    std::mt19937 rng(1);
    std::vector<uint8_t> src(w * h * 3 / 2), rgb(w * h * 3), out(w * h * 4 + 64), big(w * 2 * h * 2 * 2);
    for (auto& b : src)
        b = rng() >> 24;
    for (auto& b : rgb)
        b = rng() >> 24;
    const uint8_t* y = src.data();
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    auto scale = [&](int dw, int dh, libyuv::FilterMode mode) {
        uint8_t* dy = big.data();
        uint8_t* du = dy + dw * dh;
        uint8_t* dv = du + (dw / 2) * (dh / 2);
        libyuv::I420Scale(y, w, u, w / 2, v, w / 2, w, h, dy, dw, du, dw / 2, dv, dw / 2, dw, dh, mode);
    };
    int nw = 704 < w ? 704 : w / 2, nh = 576 < h ? 576 : h / 2;
    struct K {
        std::string name;
        std::function<void()> call;
    } kernels[] = {
        {"yuv420_to_yuy2", [&] { libyuv::I420ToYUY2(y, w, u, w / 2, v, w / 2, out.data(), 2 * w, w, h); }},
        {"yuv420_to_bgr24", [&] { libyuv::I420ToRGB24(y, w, u, w / 2, v, w / 2, out.data(), 3 * w, w, -h); }},
        {"bgr24_to_yuv420",
         [&] {
             uint8_t* dy = out.data();
             libyuv::RGB24ToI420(rgb.data(), 3 * w, dy, w, dy + w * h, w / 2, dy + w * h * 5 / 4, w / 2, w, -h);
         }},
        {"scale_linear_to_" + std::to_string(w / 2) + "x" + std::to_string(h / 2),
         [&] { scale(w / 2, h / 2, libyuv::kFilterBilinear); }},
        {"scale_linear_to_" + std::to_string(w * 4 / 3) + "x" + std::to_string(h * 4 / 3),
         [&] { scale(w * 4 / 3, h * 4 / 3, libyuv::kFilterBilinear); }},
        {"scale_nearest_to_" + std::to_string(nw) + "x" + std::to_string(nh),
         [&] { scale(nw, nh, libyuv::kFilterNone); }},
    };
    for (auto& k : kernels)
        printf("libyuv:%s@%dx%d %.1f\n", k.name.c_str(), w, h, CallsPerSecond(k.call, 0.15) * w * h / 1e6);
}

int main() {
    Bench(1920, 1080);
    Bench(704, 576);
    return 0;
}
