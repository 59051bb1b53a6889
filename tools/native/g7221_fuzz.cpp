// The decoder over random frames of every size it codes, built with the
// address and undefined-behaviour sanitizers: any read or write outside a
// frame, the output or the decoder's state stops the run. Half the frames
// carry a valid envelope so the random rest reaches the vector decoding.
//
// Usage: g7221_fuzz <frames per rate>
#include <g7221/g7221_bitstream.h>
#include <g7221/g7221_codec.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

using namespace g7221;

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 10000;
    uint32_t s = 12345;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    int concealed = 0, total = 0;
    for (int rate : {16000, 24000, 32000}) {
        const int bytes = FrameBitsForRate(rate) / 8;
        for (Dct4Fn dct4 : {Dct4Plain, Dct4Sse2}) {
            DecoderState dec;
            InitDecoder(&dec, bytes * 8, dct4);
            for (int f = 0; f < count; ++f) {
                // Exactly the frame's bytes on the heap, so an over-read is caught.
                std::vector<uint8_t> frame(bytes);
                for (uint8_t& b : frame)
                    b = static_cast<uint8_t>(next() >> 24);
                if (f % 2) {
                    BitWriter w(frame.data(), bytes * 8);
                    std::vector<uint8_t> rest(frame);
                    int power = static_cast<int>(next() % 32) - 7;
                    w.WriteBits(static_cast<unsigned>(power + kRegion0Offset), kRegion0FieldBits);
                    for (int r = 1; r < kRegions; ++r) {
                        int d = static_cast<int>(next() % 9) - 4;
                        w.WriteBits(kDiffCode[r - 1][d - kDiffMin], kDiffBits[r - 1][d - kDiffMin]);
                    }
                    for (int i = w.Position(); i < bytes * 8; ++i)
                        w.WriteBits((rest[i / 8] >> (i % 8)) & 1, 1);
                }
                std::vector<int16_t> pcm(kFrameSamples);
                concealed += DecodeFrame(&dec, frame.data(), pcm.data()) != kFrameOk;
                ++total;
            }
        }
    }
    printf("%d frames decoded, %d concealed\n1 passed, 0 failed\n", total, concealed);
    return 0;
}
