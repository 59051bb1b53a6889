#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "runtime/imaging/cell_mask.h"
#include "runtime/imaging/dib_section24.h"
#include "runtime/imaging/image_scaler.h"
#include "runtime/imaging/imaging.h"
#include "runtime/imaging/picture_convert.h"

TEST(Imaging, MapValueTable) {
    struct Case {
        int v, a, b, c, d, expected;
    } cases[] = {
        {5, 0, 10, 0, 100, 50},   {5, 10, 0, 0, 100, 50},  // the range is ordered first
        {3, 4, 4, 0, 100, 4},                              // empty source range: its start
        {1, 0, 4, 0, 10, 3},                               // 2.5 rounds up
        {-2, 0, 10, 0, 100, -20}, {0, 0, 10, 100, 0, 0},   {10, 0, 10, 0, 10000, 10000},
        {7, 0, 3, 0, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MapValue(c.v, c.a, c.b, c.c, c.d))
            << "MapValue(" << c.v << ", " << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ")";
}

TEST(Imaging, MapRectMapsEachAxisByItsEdges) {
    RECT from = {0, 0, 10000, 10000}, to = {100, 200, 300, 600};
    RECT out = {1, 2, 3, 4};
    EXPECT_EQ(&out, MapRect(&out, 2500, 5000, 7500, 10000, &from, &to));
    EXPECT_EQ(150, out.left);
    EXPECT_EQ(400, out.top);
    EXPECT_EQ(250, out.right);
    EXPECT_EQ(600, out.bottom);
}

TEST(Imaging, DibHeaderAndPixelAddress) {
    BITMAPINFOHEADER h;
    memset(&h, 0xcc, sizeof h);
    InitDibHeader24(&h, 2, 2);
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(24, h.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
    EXPECT_EQ(16u, h.biSizeImage);
    EXPECT_EQ(0u, h.biClrUsed);
    BYTE* bits = reinterpret_cast<BYTE*>(0x1000);
    EXPECT_EQ(bits + 8, GetDib24PixelPtr(&h, bits, 0, 0)) << "the top row is stored last";
    EXPECT_EQ(bits + 3, GetDib24PixelPtr(&h, bits, 1, 1));
    InitDibHeader24(&h, 5, 3);
    EXPECT_EQ(48u, h.biSizeImage);
}

TEST(Imaging, MoveRectInsideTable) {
    struct Case {
        RECT rect, bounds, expected;
    } cases[] = {
        {{90, 10, 110, 30}, {0, 0, 100, 100}, {80, 10, 100, 30}},
        {{-50, -50, 150, 150}, {0, 0, 100, 100}, {0, 0, 200, 200}},
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},
        {{-5, 95, 5, 105}, {0, 0, 100, 100}, {0, 90, 10, 100}},
    };
    for (const Case& c : cases) {
        RECT r = c.rect;
        MoveRectInside(&r, &c.bounds);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << "got " << r.left << "," << r.top << "," << r.right << ","
                                                << r.bottom << " for " << c.rect.left << "," << c.rect.top;
    }
}

TEST(Imaging, MonitorRectangles) {
    RECT r = {1, 2, 3, 4};
    GetMonitorRect(&r, nullptr);
    EXPECT_TRUE(IsRectEmpty(&r));
    GetWindowMonitorRect(&r, GetDesktopWindow());
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
}

TEST(Imaging, DeinterlaceCopiesBorderRowsAndChroma) {
    const int w = 4, h = 4;
    // Field 1 (rows 1 and 3) is kept; row 2 is rebuilt; row 0 is a border row.
    BYTE y[w * h] = {50, 50, 50, 50, 10, 10, 10, 10, 90, 90, 12, 90, 20, 20, 20, 20};
    BYTE u[4] = {1, 2, 3, 4}, v[4] = {5, 6, 7, 8};
    BYTE out[w * h + 8];
    memset(out, 0, sizeof out);
    const BYTE* src[3] = {y, u, v};
    int srcSteps[3] = {w, 2, 2};
    BYTE* dst[3] = {out, out + 16, out + 20};
    int dstSteps[3] = {w, 2, 2};
    EXPECT_EQ(1, DeinterlaceYuv420(w, h, src, srcSteps, dst, dstSteps));
    const BYTE expected[w * h] = {50, 50, 50, 50, 10, 10, 10, 10, 20, 20, 12, 20, 20, 20, 20, 20};
    for (int i = 0; i < w * h; ++i)
        EXPECT_EQ(expected[i], out[i]) << "luma byte " << i;
    EXPECT_EQ(0, memcmp(u, out + 16, 4));
    EXPECT_EQ(0, memcmp(v, out + 20, 4));
}

namespace {

// A flat w x h 4:2:0 picture in one block.
std::vector<BYTE> FlatPicture(int w, int h, BYTE y, BYTE u, BYTE v) {
    std::vector<BYTE> p(w * h * 3 / 2);
    memset(p.data(), y, w * h);
    memset(p.data() + w * h, u, (w / 2) * (h / 2));
    memset(p.data() + w * h + (w / 2) * (h / 2), v, (w / 2) * (h / 2));
    return p;
}

}  // namespace

TEST(ImageScaler, ScalesAllThreePlanes) {
    std::vector<BYTE> src = FlatPicture(64, 48, 100, 60, 200);
    const BYTE* sp[3] = {src.data(), src.data() + 64 * 48, src.data() + 64 * 48 + 32 * 24};
    int ss[3] = {64, 32, 32};
    for (BOOL linear : {FALSE, TRUE}) {
        std::vector<BYTE> dst(30 * 20 * 3 / 2, 0);
        BYTE* dp[3] = {dst.data(), dst.data() + 600, dst.data() + 600 + 150};
        int ds[3] = {30, 15, 15};
        CImageScaler scaler;
        ASSERT_TRUE(scaler.ScaleYuv420(64, 48, sp, ss, 30, 20, dp, ds, linear));
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(100, dst[i]) << "luma " << i;
        for (int i = 0; i < 150; ++i) {
            ASSERT_EQ(60, dst[600 + i]) << "U " << i;
            ASSERT_EQ(200, dst[750 + i]) << "V " << i;
        }
    }
}

TEST(ImageScaler, EmptySizesWriteNothing) {
    std::vector<BYTE> src = FlatPicture(8, 8, 100, 60, 200);
    const BYTE* sp[3] = {src.data(), src.data() + 64, src.data() + 80};
    int ss[3] = {8, 4, 4};
    BYTE dst[96];
    BYTE* dp[3] = {dst, dst + 64, dst + 80};
    int ds[3] = {8, 4, 4};
    struct Case {
        int srcW, srcH, dstW, dstH;
    } cases[] = {{8, 8, 0, 8}, {0, 8, 8, 8}, {8, 0, 8, 8}, {8, 8, 8, 0}, {8, 8, -2, 8}};
    CImageScaler scaler;
    for (const Case& c : cases) {
        memset(dst, 0xee, sizeof dst);
        EXPECT_FALSE(scaler.ScaleYuv420(c.srcW, c.srcH, sp, ss, c.dstW, c.dstH, dp, ds, TRUE));
        for (BYTE b : dst)
            ASSERT_EQ(0xee, b) << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
    }
    BYTE bgr[64 * 3];
    memset(bgr, 0xee, sizeof bgr);
    EXPECT_FALSE(scaler.ScaleToBgr24(8, 0, sp, ss, 8, 8, bgr, 24, TRUE));
    EXPECT_FALSE(scaler.ScaleToBgr24(8, 8, sp, ss, 8, 0, bgr, 24, TRUE));
    for (BYTE b : bgr)
        ASSERT_EQ(0xee, b);
}

TEST(ImageScaler, ScaleToBgrIntoABottomUpDibIsUpright) {
    // 16 x 16 source: top half Y 200, bottom half Y 30; scaled to 8 x 8.
    std::vector<BYTE> src = FlatPicture(16, 16, 30, 128, 128);
    memset(src.data(), 200, 16 * 8);
    const BYTE* sp[3] = {src.data(), src.data() + 256, src.data() + 256 + 64};
    int ss[3] = {16, 8, 8};
    CDibSection24 dib;
    ASSERT_TRUE(dib.Create(8, 8));
    const int stride = GetRgb24Stride(8);
    CImageScaler scaler;
    for (int round = 0; round < 2; ++round) {  // the second call reuses the buffers
        ASSERT_TRUE(scaler.ScaleToBgr24(16, 16, sp, ss, 8, 8, dib.GetBits() + 7 * stride, -stride, TRUE));
        GdiFlush();
        EXPECT_EQ(RGB(200, 200, 200), GetPixel(dib.GetDC(), 4, 0));
        EXPECT_EQ(RGB(200, 200, 200), GetPixel(dib.GetDC(), 4, 2));
        EXPECT_EQ(RGB(30, 30, 30), GetPixel(dib.GetDC(), 4, 5));
        EXPECT_EQ(RGB(30, 30, 30), GetPixel(dib.GetDC(), 4, 7));
    }
}

TEST(DibSection24, CreateResizeAndFree) {
    CDibSection24 dib;
    EXPECT_EQ(0, dib.GetWidth());
    EXPECT_EQ(nullptr, dib.GetDC());
    ASSERT_TRUE(dib.Create(5, 3));
    ASSERT_NE(nullptr, dib.GetBits());
    ASSERT_NE(nullptr, dib.GetDC());
    EXPECT_EQ(48u, dib.GetHeader()->biSizeImage);
    for (DWORD i = 0; i < dib.GetHeader()->biSizeImage; ++i)
        ASSERT_EQ(0, dib.GetBits()[i]) << "cleared byte " << i;
    dib.GetBits()[0] = 77;
    HBITMAP bitmap = dib.GetBitmap();
    EXPECT_TRUE(dib.Resize(5, 3));
    EXPECT_EQ(bitmap, dib.GetBitmap()) << "same size keeps the bitmap";
    EXPECT_EQ(77, dib.GetBits()[0]) << "and its pixels";
    // The section is selected into the DC: drawing reaches the bits.
    SetPixel(dib.GetDC(), 0, 0, RGB(1, 2, 3));
    GdiFlush();
    const BYTE* topLeft = dib.GetBits() + GetRgb24Stride(5) * 2;
    EXPECT_EQ(3, topLeft[0]);
    EXPECT_EQ(2, topLeft[1]);
    EXPECT_EQ(1, topLeft[2]);
    EXPECT_FALSE(dib.Resize(0, 5));
    EXPECT_EQ(nullptr, dib.GetBitmap());
    EXPECT_EQ(nullptr, dib.GetDC());
    EXPECT_EQ(nullptr, dib.GetBits());
    EXPECT_EQ(0, dib.GetWidth());
    EXPECT_FALSE(dib.Create(-1, 4));
    EXPECT_FALSE(dib.Create(60000, 60000)) << "a section that cannot be made is refused";
    EXPECT_EQ(nullptr, dib.GetBits());
}

namespace {

// Pixels of the DIB equal to `colour` inside [x0, x1) x [y0, y1).
int CountColour(CDibSection24& dib, COLORREF colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const BYTE* p = GetDib24PixelPtr(dib.GetHeader(), dib.GetBits(), x, y);
            if (RGB(p[2], p[1], p[0]) == colour)
                ++n;
        }
    return n;
}

}  // namespace

TEST(CellMask, DisabledDrawsNothing) {
    CDibSection24 dib;
    ASSERT_TRUE(dib.Create(500, 380));
    CCellMask mask;
    EXPECT_EQ(0, mask.GetEnabled());
    mask.SetCell(3, 3, true);
    RECT cell = {0, 0, 480, 360};
    mask.Draw(dib.GetDC(), RGB(255, 0, 0), &cell);
    GdiFlush();
    EXPECT_EQ(0, CountColour(dib, RGB(255, 0, 0), 0, 0, 500, 380));
}

TEST(CellMask, BottomRightCellIsHatchedAndFramed) {
    CDibSection24 dib;
    ASSERT_TRUE(dib.Create(500, 380));
    CCellMask mask;
    mask.SetEnabled(1);
    mask.SetCell(47, 35, true);
    EXPECT_TRUE(mask.GetCell(47, 35));
    EXPECT_FALSE(mask.GetCell(48, 35));
    RECT cell = {0, 0, 480, 360};  // cells of 10 x 10: the last at (470, 350)
    const COLORREF red = RGB(255, 0, 0);
    mask.Draw(dib.GetDC(), red, &cell);
    GdiFlush();
    // Borders: top y 350 and bottom y 360 from x 470 to 479, left x 470 and
    // right x 479 from y 350 to 360.
    EXPECT_EQ(10, CountColour(dib, red, 470, 350, 480, 351)) << "top edge";
    EXPECT_EQ(10, CountColour(dib, red, 470, 360, 480, 361)) << "bottom edge";
    EXPECT_EQ(11, CountColour(dib, red, 470, 350, 471, 361)) << "left edge";
    EXPECT_EQ(11, CountColour(dib, red, 479, 350, 480, 361)) << "right edge";
    int inside = CountColour(dib, red, 471, 351, 479, 360);
    EXPECT_GT(inside, 0) << "hatched";
    EXPECT_LT(inside, 8 * 9) << "not filled solid";
    int all = CountColour(dib, red, 0, 0, 500, 380);
    EXPECT_EQ(all, CountColour(dib, red, 470, 350, 480, 361)) << "nothing outside the cell";
}
