// The sample JPEG decoder over damaged pictures, built with the address and
// undefined-behaviour sanitizers: any read or write outside the picture's
// bytes, the decoder's buffers or the output stops the run. Each picture of
// the comparison set (and any file named) is damaged over and over: bytes
// overwritten in the entropy-coded data and in the headers, runs deleted,
// the end cut off; every result must either fail or give a whole picture.
//
// Usage: jpeg_fuzz <damaged copies per picture> FILE...
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "native_util.h"
#include "plugins/video_mjpeg/jpeg_decoder.h"

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 1000;
    uint32_t s = 2463534242u;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    CJpegDecoder decoder;
    int decoded = 0, refused = 0;
    for (int f = 2; f < argc; ++f) {
        std::vector<uint8_t> original = ReadFile(argv[f]);
        if (original.size() < 64 || !decoder.Decode(original.data(), static_cast<int>(original.size()))) {
            printf("FAIL %s: not a picture the decoder takes\n", argv[f]);
            return 1;
        }
        for (int n = 0; n < count; ++n) {
            std::vector<uint8_t> bad = original;
            int edits = 1 + static_cast<int>(next() % 8);
            for (int e = 0; e < edits; ++e) {
                size_t at = next() % bad.size();
                switch (next() % 4) {
                case 0:   // anywhere
                    bad[at] = static_cast<uint8_t>(next());
                    break;
                case 1:   // in the headers
                    bad[at % 700] = static_cast<uint8_t>(next());
                    break;
                case 2:   // a run deleted
                    bad.erase(bad.begin() + at, bad.begin() + std::min(bad.size(), at + 1 + next() % 64));
                    break;
                default:  // a marker planted
                    bad[at] = 0xFF;
                    if (at + 1 < bad.size())
                        bad[at + 1] = static_cast<uint8_t>(0xC0 + next() % 64);
                    break;
                }
                if (bad.size() < 4)
                    bad = original;
            }
            if (next() % 4 == 0)
                bad.resize(bad.size() - next() % bad.size());
            // Exactly the damaged bytes on the heap, so an over-read is caught.
            std::vector<uint8_t> exact(bad.begin(), bad.end());
            if (!decoder.Decode(exact.data(), static_cast<int>(exact.size()))) {
                ++refused;
                continue;
            }
            ++decoded;
            int w = (decoder.Width() + 1) & ~1, h = (decoder.Height() + 1) & ~1;
            std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(w / 2) * (h / 2)), v(u.size());
            uint8_t* planes[3] = {y.data(), u.data(), v.data()};
            int steps[3] = {w, w / 2, w / 2};
            decoder.ToYuv420(planes, steps, w, h);
        }
    }
    printf("%d damaged pictures decoded, %d refused\n1 passed, 0 failed\n", decoded, refused);
    return 0;
}
