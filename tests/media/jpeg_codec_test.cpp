// The sample plug-in's JPEG codec on its own: restart intervals, and
// pictures broken in the places a decoder must check.
#include <gtest/gtest.h>

#include "plugins/video_mjpeg/jpeg_decoder.h"
#include "plugins/video_mjpeg/jpeg_encoder.h"

#include "jpeg_pattern.h"

namespace {

// Encodes a synthetic pattern with the plug-in's encoder, alters bytes of the result, and checks
// whether the decoder accepts it. EncodePattern and DecodeToYuv are the two halves of the round
// trip; both build a new codec object per call, so no codec state passes from one case to the
// next. Tests that need pixels compare the YUV 4:2:0 planes, and the damage tests look only at the
// ok flag. The last test calls the encoder directly with bad arguments.
struct Decoded {
    std::vector<BYTE> planes;
    bool ok = false;
};

// The planes lie back to back in one buffer, which lets a test compare whole pictures with one ==.
// On a failed decode the buffer stays empty and ok is false. Width and height must be even,
// because the chroma sizes are plain halves.
Decoded DecodeToYuv(const std::vector<uint8_t>& jpeg, int width, int height) {
    CJpegDecoder decoder;
    Decoded d;
    d.ok = decoder.Decode(jpeg.data(), static_cast<int>(jpeg.size()));
    if (!d.ok)
        return d;
    d.planes.assign(width * height * 3 / 2, 0);
    // For 96 x 64 the buffer has 9216 bytes: Y at 0, U at 6144 and V at 7680.
    uint8_t* planes[3] = {d.planes.data(), d.planes.data() + width * height,
                          d.planes.data() + width * height + width * height / 4};
    const int steps[3] = {width, width / 2, width / 2};
    decoder.ToYuv420(planes, steps, width, height);
    return d;
}

std::vector<uint8_t> EncodePattern(int width, int height, int restartInterval) {
    CPattern pattern(width, height, 3);
    CJpegEncoder encoder;
    encoder.SetQuality(90);
    encoder.SetRestartInterval(restartInterval);
    const uint8_t* planes[3] = {pattern.y.data(), pattern.u.data(), pattern.v.data()};
    const int steps[3] = {width, width / 2, width / 2};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A refusal is recorded as a failure and the caller still gets whatever Output holds.
    EXPECT_TRUE(encoder.Encode(planes, steps, width, height));
    return encoder.Output();
}

size_t CountMarkers(const std::vector<uint8_t>& jpeg, uint8_t low, uint8_t high) {
    size_t n = 0;
    // Writing the bound as i + 1 < size keeps an empty vector from wrapping below zero. In
    // entropy-coded data a literal FF is followed by a stuffed 00, so FF D0 to FF D7 there is a
    // real restart marker.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        n += jpeg[i] == 0xFF && jpeg[i + 1] >= low && jpeg[i + 1] <= high;
    return n;
}

TEST(JpegCodec, RestartIntervalsDecodeLikeNone) {
    const int width = 96, height = 64;   // 6 x 4 MCUs
    Decoded plain = DecodeToYuv(EncodePattern(width, height, 0), width, height);
    ASSERT_TRUE(plain.ok);
    // Markers stand between intervals and not after the last one. With 24 MCUs, interval 1 gives
    // 23 and interval 5 gives five runs with 4 markers between them; 24 and 100 cover the whole
    // scan in one run and give none.
    struct Case { int interval; size_t markers; } cases[] = {{1, 23}, {5, 4}, {24, 0}, {100, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> jpeg = EncodePattern(width, height, c.interval);
        EXPECT_EQ(c.markers, CountMarkers(jpeg, 0xD0, 0xD7)) << "interval " << c.interval;
        Decoded d = DecodeToYuv(jpeg, width, height);
        ASSERT_TRUE(d.ok) << "interval " << c.interval;
        // Exact equality is right even for a lossy codec: a restart resets the DC prediction and
        // the bit alignment but leaves the coefficients as they were.
        EXPECT_EQ(plain.planes, d.planes) << "interval " << c.interval;
    }
}

TEST(JpegCodec, MissingOrWrongRestartMarkerFails) {
    std::vector<uint8_t> jpeg = EncodePattern(96, 64, 2);
    size_t at = 0;
    // Offset 0 can stand for "not found" because a JPEG begins with FF D8 there. Markers count up
    // from D0, so D1 is the second one, well inside the scan.
    for (size_t i = 0; i + 1 < jpeg.size() && !at; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD1)
            at = i;
    }
    ASSERT_NE(0u, at);
    std::vector<uint8_t> missing = jpeg;
    missing.erase(missing.begin() + at, missing.begin() + at + 2);
    EXPECT_FALSE(DecodeToYuv(missing, 96, 64).ok);
    std::vector<uint8_t> wrong = jpeg;
    wrong[at + 1] = 0xC4;   // another segment where a restart belongs
    EXPECT_FALSE(DecodeToYuv(wrong, 96, 64).ok);
}

TEST(JpegCodec, HeaderDamageIsRefused) {
    std::vector<uint8_t> good = EncodePattern(64, 48, 0);
    ASSERT_TRUE(DecodeToYuv(good, 64, 48).ok);
    auto find = [&](uint8_t marker) {
        for (size_t i = 0; i + 1 < good.size(); ++i) {
            if (good[i] == 0xFF && good[i + 1] == marker)
                return i;
        }
        return size_t(0);
    };
    size_t sof = find(0xC0), dht = find(0xC4), dqt = find(0xDB), sos = find(0xDA);
    // Offsets count from the FF of the marker, with the length at +2. In the frame header, height
    // is at +5 and +6, width at +7 and +8, and the first component at +10 to +12. Clearing one low
    // byte is enough for a zero size, since 64 is 00 40 and 48 is 00 30.
    struct Case { const char* what; size_t at; uint8_t value; } cases[] = {
        {"zero width", sof + 8, 0},       {"zero height", sof + 6, 0},
        {"sampling 0", sof + 11, 0x02},   {"sampling 5", sof + 11, 0x52},
        {"quant table 4", sof + 12, 4},   {"duplicate component id", sof + 13, 1},
        {"segment past the end", dht + 2, 0xFF}, {"huffman class 2", dht + 4, 0x20},
        {"over-full code lengths", dht + 5, 0xFF}, {"quant precision 2", dqt + 4, 0x20},
        {"scan of an unknown component", sos + 5, 9}, {"scan of 4 components", sos + 4, 4},
        {"arithmetic coding", sof + 1, 0xC9},
        {"a component without a scan", sos + 4, 1},
    };
    for (const Case& c : cases) {
        // A new copy per case keeps the damage to a single byte, so a refusal can be traced to
        // that field.
        std::vector<uint8_t> bad = good;
        ASSERT_LT(c.at, bad.size()) << c.what;
        bad[c.at] = c.value;
        EXPECT_FALSE(DecodeToYuv(bad, 64, 48).ok) << c.what;
    }
}

TEST(JpegCodec, EncoderRefusesBadInput) {
    CPattern pattern(64, 48, 0);
    const uint8_t* planes[3] = {pattern.y.data(), pattern.u.data(), pattern.v.data()};
    const int steps[3] = {64, 32, 32};
    const int shortSteps[3] = {63, 32, 32};
    const uint8_t* missing[3] = {pattern.y.data(), nullptr, pattern.v.data()};
    CJpegEncoder encoder;
    EXPECT_FALSE(encoder.Encode(planes, steps, 0, 48));
    EXPECT_FALSE(encoder.Encode(planes, steps, 64, -1));
    EXPECT_FALSE(encoder.Encode(planes, shortSteps, 64, 48));
    EXPECT_FALSE(encoder.Encode(missing, steps, 64, 48));
    EXPECT_FALSE(encoder.Encode(nullptr, steps, 64, 48));
    // The same encoder takes good input after five refusals, so a refusal must not leave it
    // unusable.
    EXPECT_TRUE(encoder.Encode(planes, steps, 64, 48));
    encoder.SetQuality(0);
    EXPECT_EQ(1, encoder.Quality());
    encoder.SetQuality(500);
    EXPECT_EQ(100, encoder.Quality());
}

}  // namespace
