// The sample plug-in's MPEG-4 encoder on its own: sizes it takes, the
// quantiser from the quality, and pictures too detailed for the capacity.
// (Its pictures are decoded by ffmpeg in the AVI tests' native check.)
#include <gtest/gtest.h>

#include <vector>

#include "plugins/video_mjpeg/mpeg4_encoder.h"

namespace {

// Builds small YUV 4:2:0 pictures in memory and passes them to the MPEG-4 encoder, checking the
// return value, the first bytes of the output and the quantiser chosen. Picture offers a smooth
// gradient, which compresses well, or noise, which does not and so forces the encoder against a
// size limit. Encode leaves its result in Output, which has to be read before the next Encode
// call.
struct Picture {
    Picture(int w, int h, bool noise) : w(w), h(h), y(w * h), u(w * h / 4, 100), v(w * h / 4, 150) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                y[j * w + i] = static_cast<uint8_t>(noise ? (i * 37 + j * 91) ^ (i * j) : i + j);
        // These pointers lead into the object's own vectors, so a Picture has to be used in place
        // and outlive the Encode call; a copy would still point at the first object's pixels.
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        steps[0] = w;
        steps[1] = steps[2] = w / 2;
    }
    int w, h;
    std::vector<uint8_t> y, u, v;
    const uint8_t* planes[3];
    int steps[3];
};

TEST(Mpeg4Encoder, SizesAndHeaders) {
    CMpeg4Encoder encoder;
    // Both sides must be multiples of 8: 72 x 40 passes, while 70 and 36 fail. 8192 is a multiple
    // of 8 as well and fails for its size.
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {{72, 40, true}, {16, 16, true}, {8, 8, true}, {1920, 1080, true},
                 {70, 40, false}, {72, 36, false}, {0, 16, false}, {16, -8, false}, {8192, 8, false}};
    for (const Case& c : cases) {
        // For sizes that cannot or need not be allocated, a side of 16 is put in place of the bad
        // one while Encode still gets the original number. The refusal must therefore come before
        // any pixel is read.
        Picture p(c.w > 0 && c.w <= 2000 ? c.w : 16, c.h > 0 ? c.h : 16, false);
        EXPECT_EQ(encoder.Encode(p.planes, p.steps, c.w, c.h), c.ok) << c.w << " x " << c.h;
        if (c.ok) {
            const std::vector<uint8_t>& out = encoder.Output();
            // Visual object sequence, visual object, video object, layer, VOP.
            const uint8_t vos[] = {0, 0, 1, 0xB0, 0x03, 0, 0, 1, 0xB5};
            ASSERT_GT(out.size(), sizeof vos);
            EXPECT_EQ(memcmp(out.data(), vos, sizeof vos), 0);
        }
    }
    Picture p(16, 16, false);
    const uint8_t* missing[3] = {p.planes[0], nullptr, p.planes[2]};
    EXPECT_FALSE(encoder.Encode(missing, p.steps, 16, 16));
}

TEST(Mpeg4Encoder, QuantiserFromQuality) {
    CMpeg4Encoder encoder;
    // The quantiser runs against the quality, from 1 for the finest to 31 for the coarsest.
    // Qualities outside the range end at the nearest limit: 150 gives 1 and 0 gives 31.
    const int table[][2] = {{100, 1}, {90, 4}, {50, 16}, {1, 31}, {0, 31}, {150, 1}};
    for (const auto& row : table) {
        encoder.SetQuality(row[0]);
        EXPECT_EQ(encoder.Quantiser(), row[1]) << "quality " << row[0];
    }
}

TEST(Mpeg4Encoder, CoarserQuantiserWhenThePictureDoesNotFit) {
    CMpeg4Encoder encoder;
    encoder.SetQuality(100);
    Picture noise(128, 96, true);
    ASSERT_TRUE(encoder.Encode(noise.planes, noise.steps, 128, 96));
    size_t full = encoder.Output().size();
    EXPECT_EQ(encoder.LastQuantiser(), 1);
    // Half of the size reached at quantiser 1 cannot hold the same coding, so the encoder has to
    // coarsen it by itself. LastQuantiser reports what was really used.
    ASSERT_TRUE(encoder.Encode(noise.planes, noise.steps, 128, 96, full / 2));
    EXPECT_LE(encoder.Output().size(), full / 2);
    EXPECT_GT(encoder.LastQuantiser(), 1);
    EXPECT_FALSE(encoder.Encode(noise.planes, noise.steps, 128, 96, 100));
    // A picture that does not fit at all leaves no partial output, nor the output of the previous
    // call.
    EXPECT_TRUE(encoder.Output().empty());
}

}  // namespace
