// Moving test pictures and their JPEG form from the sample plug-in's encoder:
// planar 4:2:0, a background luma of `background`, a 16 x 16 square of luma
// 230 at a place given by the frame number, chroma in two bands (top: Cb 60,
// Cr 200; bottom: Cb 180, Cr 100).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tarn/video_plugin.h>

struct CPattern {
    int width, height, frame;
    std::vector<BYTE> y, u, v;

    CPattern(int w, int h, int frameNumber, BYTE background = 90)
        : width(w), height(h), frame(frameNumber), y(w * h, background), u((w / 2) * (h / 2)), v(u.size()) {
        for (int row = 0; row < 16; ++row)
            std::memset(&y[(SquareY() + row) * w + SquareX()], 230, 16);
        for (int row = 0; row < h / 2; ++row) {
            std::memset(&u[row * (w / 2)], row < h / 4 ? 60 : 180, w / 2);
            std::memset(&v[row * (w / 2)], row < h / 4 ? 200 : 100, w / 2);
        }
    }
    // Top-left corner of the square, on the 8-pixel grid.
    int SquareX() const { return (frame * 8) % (width - 16); }
    int SquareY() const { return (frame * 4) % (height - 16) / 8 * 8; }

    // The picture as JPEG from `encoder` (empty when encoding fails).
    std::vector<BYTE> Jpeg(VVideoEncoder* encoder) const {
        const BYTE* planes[3] = {y.data(), u.data(), v.data()};
        const int steps[3] = {width, width / 2, width / 2};
        std::vector<BYTE> out(width * height * 2 + 20000);
        int bytes = 0;
        BYTE type = 0;
        if (!encoder->Encode(planes, steps, width, height, out.data(), &bytes, &type, static_cast<int>(out.size())))
            bytes = 0;
        out.resize(bytes);
        return out;
    }
};

// What of the pattern a decoded 4:2:0 picture (planes and pitches as read
// from the frame) does not show, within 8 levels: its square, its background
// and both chroma bands; empty when all match.
inline std::string PatternMismatch(const CPattern& expected, BYTE* const planes[3], const int pitches[3]) {
    const int width = expected.width, height = expected.height;
    std::string out;
    auto check = [&](const char* what, int want, int got) {
        if (std::abs(want - got) > 8)
            out += std::string(what) + ": got " + std::to_string(got) + ", expected " + std::to_string(want) + "; ";
    };
    int sx = expected.SquareX() + 8, sy = expected.SquareY() + 8;
    check("square", 230, planes[0][sy * pitches[0] + sx]);
    int bx = (sx + width / 2) % width, by = (sy + height / 2) % height;
    check("background", expected.y[by * width + bx], planes[0][by * pitches[0] + bx]);
    check("top Cb", 60, planes[1][(height / 8) * pitches[1] + width / 4]);
    check("bottom Cr", 100, planes[2][(height * 3 / 8) * pitches[2] + width / 4]);
    return out;
}
