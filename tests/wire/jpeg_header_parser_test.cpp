/*
 * Checks the JPEG header parser on pictures that MakeJfif builds from a JfifLayout and on short
 * hand-written byte runs. Several tests change a field of the layout and pass the built picture
 * through ParseGuarded, which puts the bytes in a GuardedBuffer and returns the parser's verdict
 * with both sizes. Together they pin one contract: success reports sizes rounded up to multiples
 * of eight, and failure reports zero instead of leaving the caller's variables alone. No test
 * shares state with another.
 */
#include <gtest/gtest.h>
#include "engine/wire/jpeg_header_parser.h"
#include "wire_test_util.h"

namespace {

struct Size {
    bool ok;
    int width, height;
};

Size ParseGuarded(const std::vector<BYTE>& bytes) {
    GuardedBuffer buffer(bytes);
    CJpegHeaderParser parser;
    // The sizes start at -7, which no picture yields, so a parser that fails without writing its
    // outputs is caught by the checks for 0.
    Size s = {false, -7, -7};
    s.ok = parser.Parse(buffer.data(), buffer.size(), &s.width, &s.height);
    return s;
}

TEST(JpegHeader, ReportsSizesRaisedToMultiplesOfEight) {
    struct Case {
        int width, height, wantWidth, wantHeight;
    } cases[] = {{1918, 1078, 1920, 1080}, {640, 480, 640, 480}, {1, 1, 8, 8}, {65535, 9, 65536, 16}};
    // 65535 rounds up to 65536, which no longer fits in 16 bits, so the result needs a wider type
    // than the field in the file. 640 is already a multiple of eight and stays.
    for (const Case& c : cases) {
        JfifLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        Size s = ParseGuarded(MakeJfif(layout));
        EXPECT_TRUE(s.ok) << c.width << "x" << c.height;
        EXPECT_EQ(c.wantWidth, s.width) << "got " << s.width << ", expected " << c.wantWidth;
        EXPECT_EQ(c.wantHeight, s.height) << "got " << s.height << ", expected " << c.wantHeight;
    }
}

TEST(JpegHeader, GreyPicturesHaveOneComponent) {
    JfifLayout layout;
    layout.components = 1;
    GuardedBuffer buffer(MakeJfif(layout));
    CJpegHeaderParser parser;
    int w = 0, h = 0;
    ASSERT_TRUE(parser.Parse(buffer.data(), buffer.size(), &w, &h));
    EXPECT_EQ(1, parser.ComponentCount());
    EXPECT_EQ(2, parser.ComponentAt(0).horizontal);
    EXPECT_EQ(2, parser.ComponentAt(0).vertical);
}

TEST(JpegHeader, UnsupportedStartOfFrameReportsNothing) {
    struct Case {
        const char* what;
        JfifLayout layout;
    };
    std::vector<Case> cases(5);
    cases[0].what = "precision 12";
    cases[0].layout.precision = 12;
    cases[1].what = "4 components";
    cases[1].layout.components = 4;
    cases[2].what = "length one too long";
    // Three components need a segment length of 8 + 3 * 3 = 17, so both 18 and 16 contradict the
    // component count.
    cases[2].layout.sofLengthDelta = 1;
    cases[3].what = "length one too short";
    cases[3].layout.sofLengthDelta = -1;
    cases[4].what = "sampling factor 0";
    // The high half is the horizontal factor and the low half the vertical one: 0x20 means 2 by 0.
    cases[4].layout.sampling = 0x20;
    for (const Case& c : cases) {
        Size s = ParseGuarded(MakeJfif(c.layout));
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(0, s.width) << c.what;
        EXPECT_EQ(0, s.height) << c.what;
    }
}

TEST(JpegHeader, EndOfImageBeforeAnyFrameIsEmptyButGood) {
    // Success alone does not promise a picture size; a caller must also expect 0 by 0.
    Size s = ParseGuarded({0xFF, 0xD8, 0xFF, 0xD9});
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(0, s.width);
    EXPECT_EQ(0, s.height);
}

TEST(JpegHeader, MalformedSegmentsNeverStepBackOrPastTheData) {
    const std::vector<std::vector<BYTE>> cases = {
        {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xC0},   // length 0 would step back
        {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0},   // length 1 as well
        {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20, 0x00},         // runs past the data
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01},   // frame segment cut short
        {0xFF, 0xD8},                                       // nothing after the start
        {0xFF, 0xD9, 0xFF, 0xD8},                           // no start of image
        {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x02},               // progressive only: no baseline frame
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Size s = ParseGuarded(cases[i]);
        EXPECT_FALSE(s.ok) << "case " << i;
        EXPECT_EQ(0, s.width) << "case " << i;
    }
}

TEST(JpegHeader, EveryTruncationOfAPictureBeforeItsFrameEndIsRefused) {
    JfifLayout layout;
    std::vector<BYTE> jpeg = MakeJfif(layout);
    size_t frameEnd = 20 + 69 + 2 + 17;   // APP0, DQT, then the 17-byte frame segment after its marker
    // frameEnd is 108: a cut at 107 loses the frame segment's last byte and must fail, while 108
    // succeeds although no scan data follows. Starting at 0 covers empty input.
    for (size_t cut = 0; cut < jpeg.size(); ++cut) {
        std::vector<BYTE> part(jpeg.begin(), jpeg.begin() + cut);
        Size s = ParseGuarded(part);
        EXPECT_EQ(cut >= frameEnd, s.ok) << "cut at " << cut;
        if (s.ok) {
            EXPECT_EQ(640, s.width);
            EXPECT_EQ(480, s.height);
        }
    }
}

TEST(JpegHeader, FillBytesAndStuffedZerosAreSkipped) {
    JfifLayout layout;
    std::vector<BYTE> jpeg = MakeJfif(layout);
    std::vector<BYTE> padded(jpeg.begin(), jpeg.begin() + 2);
    padded.insert(padded.end(), {0xFF, 0x00, 0xFF, 0xFF, 0xFF});   // stuffed zero, then fill
    // Copying resumes at offset 3, not 2, because the last fill byte above already serves as the
    // 0xFF of the first segment's marker.
    padded.insert(padded.end(), jpeg.begin() + 3, jpeg.end());
    Size s = ParseGuarded(padded);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(640, s.width);
}

TEST(JpegHeader, FrameSizeGivesZeroOnFailure) {
    int w = 123, h = 456;
    // The null pointer comes with a non-zero length, so checking the length alone would not catch
    // it.
    JpegFrameSize(nullptr, 10, &w, &h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
}

}  // namespace
