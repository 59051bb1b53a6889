#include <gtest/gtest.h>
#include "engine/wire/frame_header.h"
#include "wire_test_util.h"

namespace {

struct SizeCodeCase {
    int width, height, type;
    BYTE bytes[4];
    int decodedWidth, decodedHeight;
};

TEST(FrameSize, EncodesTheTablesVectorsAndDecodesThemBack) {
    const SizeCodeCase cases[] = {
        {640, 480, 1, {0x47, 0x01, 0x1E, 0x28}, 640, 480},
        {352, 288, 5, {0x2D, 0x05, 0x12, 0x16}, 352, 288},
        {360, 240, 1, {0xCC, 0x81, 0x1E, 0x2D}, 360, 240},
        {2048, 1080, 2, {0xC5, 0x02, 0x43, 0x80}, 2048, 1072},   // 1080 / 16 truncates to 67
    };
    for (const SizeCodeCase& c : cases) {
        uint32_t code = EncodeFrameSize(c.width, c.height, c.type);
        uint32_t want = c.bytes[0] | (c.bytes[1] << 8) | (c.bytes[2] << 16) | (static_cast<uint32_t>(c.bytes[3]) << 24);
        EXPECT_EQ(want, code) << c.width << "x" << c.height << " type " << c.type;
        int type = -1, w = -1, h = -1;
        DecodeFrameSize(code, &type, &w, &h);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.decodedWidth, w);
        EXPECT_EQ(c.decodedHeight, h);
    }
}

TEST(FrameSize, ABadChecksumDecodesToNothing) {
    int type = -1, w = -1, h = -1;
    DecodeFrameSize(0x281E0148u, &type, &w, &h);   // checksum 0x48 instead of 0x47
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
}

TEST(FrameHeader, ParsesAnEightByteHeader) {
    const BYTE payload[] = {0xCC, 0x81, 0x1E, 0x2D, 0x00, 0x00, 0x00, 0xA5, 0x11, 0x22};
    CFrameHeader h;
    EXPECT_EQ(1, h.Parse(payload, sizeof(payload)));
    EXPECT_EQ(1, h.CodecType());
    EXPECT_EQ(360, h.Width());
    EXPECT_EQ(240, h.Height());
    EXPECT_EQ(0x2D1E81CCu, h.SizeCode());
    EXPECT_EQ(0xA5, h.FlagsByte());
    ASSERT_EQ(8, h.HeaderByteCount());
    EXPECT_EQ(0, memcmp(payload, h.HeaderBytes(), 8));
}

TEST(FrameHeader, BadChecksumPassesTheWholePayloadOnWithCodecZero) {
    const BYTE payload[] = {0x48, 0x01, 0x1E, 0x28, 0x00, 0x00, 0x00, 0x01, 0x99};
    CFrameHeader h;
    h.Parse(payload, sizeof(payload));
    EXPECT_EQ(0, h.CodecType());
    EXPECT_EQ(0, h.Width());
    EXPECT_EQ(0, h.Height());
    EXPECT_EQ(0, h.HeaderByteCount());
    EXPECT_EQ(0x281E0148u, h.SizeCode());
}

TEST(FrameHeader, AShortPayloadLeavesThePreviousValues) {
    const BYTE first[] = {0x47, 0x01, 0x1E, 0x28, 0x00, 0x00, 0x00, 0x00};
    const BYTE shortPayload[] = {1, 2, 3, 4, 5};
    CFrameHeader h;
    h.Parse(first, sizeof(first));
    h.Parse(shortPayload, sizeof(shortPayload));
    h.Parse(nullptr, 100);
    EXPECT_EQ(1, h.CodecType());
    EXPECT_EQ(640, h.Width());
    EXPECT_EQ(480, h.Height());
    EXPECT_EQ(8, h.HeaderByteCount());
}

TEST(FrameHeader, JfifPayloadTakesItsSizeFromTheStartOfFrame) {
    JfifLayout layout;
    layout.width = 1918;
    layout.height = 1078;
    std::vector<BYTE> jpeg = MakeJfif(layout);
    GuardedBuffer buffer(jpeg);
    CFrameHeader h;
    h.Parse(buffer.data(), buffer.size());
    EXPECT_EQ(0, h.CodecType());
    EXPECT_EQ(1920, h.Width());
    EXPECT_EQ(1080, h.Height());
    EXPECT_EQ(0, h.HeaderByteCount()) << "a JPEG payload is passed on whole";
}

std::vector<BYTE> Prefixed(int prefixBytes, int32_t n, int skip) {
    std::vector<BYTE> v(skip, 0);
    for (int i = 0; i < prefixBytes; ++i)
        v[i] = static_cast<BYTE>(n >> (8 * i));
    JfifLayout layout;
    std::vector<BYTE> jpeg = MakeJfif(layout);
    v.insert(v.end(), jpeg.begin(), jpeg.end());
    return v;
}

TEST(FrameHeader, PrefixedJpegKeepsThePreviousSize) {
    const BYTE first[] = {0x2D, 0x05, 0x12, 0x16, 0x00, 0x00, 0x00, 0x00};   // 352 x 288
    CFrameHeader h;
    h.Parse(first, sizeof(first));
    std::vector<BYTE> p = Prefixed(2, 9, (9 >> 3) + 3);   // skip 4
    GuardedBuffer buffer(p);
    EXPECT_TRUE(h.IsPrefixedJpeg(buffer.data(), buffer.size()));
    h.Parse(buffer.data(), buffer.size());
    EXPECT_EQ(0, h.CodecType());
    EXPECT_EQ(352, h.Width());
    EXPECT_EQ(288, h.Height());
    EXPECT_EQ(0, h.HeaderByteCount());
}

TEST(FrameHeader, LargePicturesUseAThirtyTwoBitPrefix) {
    CFrameHeader h;
    h.Set(5, 1920, 1088, 0);   // 1920 x 1088 / 64 = 32640 blocks
    std::vector<BYTE> wide = Prefixed(4, 24, (24 >> 3) + 5);   // skip 8
    std::vector<BYTE> narrow = Prefixed(2, 24, (24 >> 3) + 3);   // skip 6
    EXPECT_TRUE(h.IsPrefixedJpeg(wide.data(), static_cast<int>(wide.size())));
    EXPECT_FALSE(h.IsPrefixedJpeg(narrow.data(), static_cast<int>(narrow.size())));
    CFrameHeader small;
    EXPECT_TRUE(small.IsPrefixedJpeg(narrow.data(), static_cast<int>(narrow.size())));
}

TEST(FrameHeader, PrefixChecksStayInsideThePayload) {
    CFrameHeader big;
    big.Set(5, 1920, 1088, 0);
    const BYTE three[] = {0x10, 0x00, 0x00};
    GuardedBuffer buffer(three, sizeof(three));
    EXPECT_FALSE(big.IsPrefixedJpeg(buffer.data(), buffer.size())) << "a 32-bit prefix needs 4 bytes";
    std::vector<BYTE> p = Prefixed(2, 9, 4);
    for (size_t cut = 0; cut <= p.size(); ++cut) {
        GuardedBuffer part(p.data(), cut);
        CFrameHeader h;
        EXPECT_EQ(cut > 4 + 10, h.IsPrefixedJpeg(part.data(), part.size())) << "cut at " << cut;
    }
    const BYTE negative[] = {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CFrameHeader h;
    EXPECT_FALSE(h.IsPrefixedJpeg(negative, sizeof(negative)));
}

TEST(FrameHeader, SetWritesTheHeaderTheEncoderSends) {
    CFrameHeader h;
    h.Set(1, 640, 480, 0x80);
    ASSERT_EQ(8, h.HeaderByteCount());
    const BYTE want[] = {0x47, 0x01, 0x1E, 0x28, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(0, memcmp(want, h.HeaderBytes(), 8));
    EXPECT_EQ(0x80000000u, h.SecondWord());
    h.Set(0, 640, 480, 0x11);
    EXPECT_EQ(0u, h.SizeCode());
    EXPECT_EQ(0, h.HeaderByteCount());
    h.Set(1, 640, 480, 0x22);
    h.Clear();
    EXPECT_EQ(0, h.Width());
    EXPECT_EQ(0, h.CodecType());
    EXPECT_EQ(0u, h.SizeCode());
    EXPECT_EQ(0, h.HeaderByteCount());
    EXPECT_EQ(0x22000000u, h.SecondWord()) << "Clear keeps the second word";
}

TEST(FrameHeader, IsJfifNeedsElevenBytes) {
    const BYTE start[11] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    EXPECT_TRUE(IsJfif(start, 11));
    EXPECT_FALSE(IsJfif(start, 10));
    BYTE other[11];
    memcpy(other, start, 11);
    other[9] = 'X';
    EXPECT_FALSE(IsJfif(other, 11));
}

}  // namespace
