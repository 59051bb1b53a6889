/*
 * Checks stride, plane-address, header, copy and colour-conversion functions against small
 * pictures whose results can be worked out by hand. Several output buffers start filled with 0xee
 * or 0xcc, so a byte that was never written can't pass for a result. The tests share no state and
 * can run in any order. The last three turn on row order: a bottom-up bitmap stores the picture's
 * bottom row first, while the YUV planes start with the top row, so a conversion between them has
 * to flip the rows.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "ipp/ipp_color.h"
#include "runtime/imaging/dib_section24.h"
#include "runtime/imaging/picture_convert.h"

TEST(PictureConvert, Rgb24Stride) {
    // Three bytes a pixel, rounded up to a multiple of 4: 5 pixels need 15 bytes and get 16, while
    // 4 pixels need 12 and get no padding.
    const int expected[][2] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {704, 2112}};
    for (const auto& e : expected)
        EXPECT_EQ(e[1], GetRgb24Stride(e[0])) << e[0] << " pixels";
}

TEST(PictureConvert, PlaneOffsetsOfOneBlock) {
    BYTE* base = reinterpret_cast<BYTE*>(0x1000);
    EXPECT_EQ(base, GetYuv420Plane0(base, 352, 288));
    // Luma takes 352 * 288 = 101376 bytes and each chroma plane 176 * 144 = 25344, with no gap
    // between planes.
    EXPECT_EQ(base + 101376, GetYuv420Plane1(base, 352, 288));
    EXPECT_EQ(base + 101376 + 25344, GetYuv420Plane2(base, 352, 288));
}

TEST(PictureConvert, BitmapHeaders) {
    BITMAPINFOHEADER h;
    // The garbage fill gives the zero checks below their force: a field left unset would read
    // 0xcccccccc.
    memset(&h, 0xcc, sizeof h);
    InitYv12BitmapInfo(&h, 352, 288);
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(352, h.biWidth);
    EXPECT_EQ(288, h.biHeight);
    EXPECT_EQ(1, h.biPlanes);
    EXPECT_EQ(12, h.biBitCount);
    EXPECT_EQ(0, memcmp(&h.biCompression, "yv12", 4));
    // 12 bits a pixel: 352 * 288 * 12 / 8 = 152064. The 16-bit format below gives 352 * 288 * 2 =
    // 202752.
    EXPECT_EQ(152064u, h.biSizeImage);
    EXPECT_EQ(0, h.biXPelsPerMeter);
    EXPECT_EQ(0u, h.biClrImportant);
    InitYuy2BitmapInfo(&h, 352, 288);
    EXPECT_EQ(16, h.biBitCount);
    EXPECT_EQ(0, memcmp(&h.biCompression, "yuy2", 4));
    EXPECT_EQ(202752u, h.biSizeImage);
}

TEST(PictureConvert, CopyBytesCheckedIgnoresNullAndEmpty) {
    char dst[4] = {'a', 'b', 'c', 'd'};
    CopyBytesChecked(dst, nullptr, 4);
    CopyBytesChecked(nullptr, "wxyz", 4);
    CopyBytesChecked(dst, "wxyz", 0);
    EXPECT_EQ(0, memcmp(dst, "abcd", 4));
    CopyBytesChecked(dst, "wx", 2);
    EXPECT_EQ(0, memcmp(dst, "wxcd", 4));
}

TEST(PictureConvert, CopyYuv420PlanesUsesEachStep) {
    // Both steps are wider than the picture: 8 for 6 luma samples, 6 for 3 chroma samples. The 32
    // + 12 + 12 bytes hold the distinct values 1 to 56, so a sample taken from padding or from the
    // wrong plane shows.
    std::vector<BYTE> src(8 * 4 + 2 * 6 * 2, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i + 1);
    BYTE* sy = src.data();
    BYTE* su = sy + 32;
    BYTE* sv = su + 12;
    std::vector<BYTE> dst(6 * 4 + 3 * 2 * 2, 0xee);
    BYTE* dy = dst.data();
    BYTE* du = dy + 24;
    BYTE* dv = du + 6;
    EXPECT_EQ(1, CopyYuv420Planes(6, 4, sy, 8, su, 6, sv, 6, dy, 6, du, 3, dv, 3));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(sy[j * 8 + i], dy[j * 6 + i]);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(su[j * 6 + i], du[j * 3 + i]);
            ASSERT_EQ(sv[j * 6 + i], dv[j * 3 + i]);
        }
}

TEST(PictureConvert, Yuv420ToYuy2PassesTheChromaPlanesRightWayRound) {
    const BYTE y[4] = {1, 2, 3, 4}, u[1] = {100}, v[1] = {200};
    BYTE out[8];
    ASSERT_EQ(1, Yuv420ToYuy2(2, 2, y, 2, u, 1, v, 1, out, 4));
    // The byte order is Y, U, Y, V, and the single chroma pair serves both rows. Swapped planes
    // would give 1, 200, 2, 100.
    const BYTE expected[8] = {1, 100, 2, 200, 3, 100, 4, 200};
    EXPECT_EQ(0, memcmp(expected, out, 8));
    EXPECT_EQ(0, Yuv420ToYuy2(3, 2, y, 2, u, 1, v, 1, out, 4)) << "odd width";
    EXPECT_EQ(0, Yuv420ToBgr24(2, 3, y, 2, u, 1, v, 1, out, 6)) << "odd height";
}

TEST(PictureConvert, BgrIntoABottomUpDibSectionAppearsUpright) {
    // 4 x 4 picture: top half white (Y 235), bottom half black (Y 16), grey chroma.
    BYTE y[16], u[4], v[4];
    memset(y, 235, 8);
    memset(y + 8, 16, 8);
    memset(u, 128, 4);
    memset(v, 128, 4);
    CDibSection24 dib;
    ASSERT_TRUE(dib.Create(4, 4));
    const int stride = GetRgb24Stride(4);
    // The picture's top row goes to the last stored row, 36 bytes in, and the negative stride then
    // walks back to the start of the bits.
    BYTE* lastRow = dib.GetBits() + stride * 3;
    ASSERT_EQ(1, Yuv420ToBgr24(4, 4, y, 4, u, 2, v, 2, lastRow, -stride));
    GdiFlush();
    // Chroma 128 is neutral, so R, G and B all equal Y: 235 stays 235 and isn't stretched to 255.
    EXPECT_EQ(RGB(235, 235, 235), GetPixel(dib.GetDC(), 0, 0)) << "top row is the picture's top";
    EXPECT_EQ(RGB(235, 235, 235), GetPixel(dib.GetDC(), 3, 1));
    EXPECT_EQ(RGB(16, 16, 16), GetPixel(dib.GetDC(), 0, 3));
    EXPECT_EQ(RGB(16, 16, 16), GetPixel(dib.GetDC(), 3, 2));
}

TEST(PictureConvert, BitmapTopRowIsThePictureTopRow) {
    // Bottom-up bitmap: the top row of the image is stored last. A red top row
    // must become the picture's top row (captions are overlaid upright).
    const int w = 6, h = 4, stride = GetRgb24Stride(w);  // 20: two padding bytes a row
    std::vector<BYTE> bits(stride * h, 0);
    for (int x = 0; x < w; ++x)
        bits[(h - 1) * stride + 3 * x + 2] = 255;  // B 0, G 0, R 255
    std::vector<BYTE> frame(w * h * 3 / 2, 0xee);
    ASSERT_EQ(1, Rgb24DibToYuv420Frame(w, h, bits.data(), frame.data()));
    // 77 * 255 + 128 = 19763, and 19763 >> 8 = 77. Black gives 0, not 16, so this direction uses
    // full-range luma.
    const int redLuma = (77 * 255 + 128) >> 8;
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(redLuma, frame[x]) << "top row, column " << x;
        EXPECT_EQ(0, frame[(h - 1) * w + x]) << "bottom row, column " << x;
    }
}

TEST(PictureConvert, Rgb24DibMatchesTheTopDownConversion) {
    const int w = 10, h = 6, stride = GetRgb24Stride(w);
    std::vector<BYTE> bits(stride * h);
    // The fixed seed repeats the same picture on every run. The two padding bytes of each 32-byte
    // row are random too, so reading them as pixels would spoil the match.
    std::mt19937 rng(9);
    for (BYTE& b : bits)
        b = static_cast<BYTE>(rng() >> 24);
    // Build the top-down R, G, B picture by hand.
    std::vector<BYTE> rgb(w * 3 * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < 3; ++k)
                rgb[j * w * 3 + 3 * i + k] = bits[(h - 1 - j) * stride + 3 * i + 2 - k];
    std::vector<BYTE> expected(w * h * 3 / 2), got(w * h * 3 / 2, 0xee);
    // Y starts at 0, U at 60 and V at 75 of the 90 bytes, the same packed layout that the frame
    // conversion has to produce.
    BYTE* planes[3] = {expected.data(), expected.data() + w * h, expected.data() + w * h + w * h / 4};
    int steps[3] = {w, w / 2, w / 2};
    ASSERT_EQ(kIppOk, ConvertRgb24ToYuv420(rgb.data(), w * 3, planes, steps, {w, h}));
    ASSERT_EQ(1, Rgb24DibToYuv420Frame(w, h, bits.data(), got.data()));
    EXPECT_EQ(expected, got);
    EXPECT_EQ(0, Rgb24DibToYuv420Frame(w - 1, h, bits.data(), got.data())) << "odd width";
    EXPECT_EQ(0, Rgb24DibToYuv420Frame(w, h - 1, bits.data(), got.data())) << "odd height";
    EXPECT_EQ(0, Rgb24DibToYuv420Frame(w, h, nullptr, got.data()));
}
