/*
 * Checks colour scaling, the palette's background colour and the drawing of a bitmap with fixed
 * ends and a stretched middle. The drawing tests paint from a small source bitmap, with a
 * different colour in each column, onto a target pre-filled with a sentinel colour. They then read
 * the target's memory directly and compare whole rows, so a misplaced or extra pixel is noticed.
 */
#include <gtest/gtest.h>

#include "afx/gdi_guards.h"
#include "runtime/imaging/paint_utils.h"

#include <vector>

namespace {

TEST(ScaleColorRoundedTest, ScalesClampsAndRoundsTiesToEven) {
    struct Case { COLORREF color; double factor; COLORREF expected; };
    // Each channel is scaled, rounded and clamped to 0..255 separately: 10, 20 and 30 times 0.94
    // are 9.4, 18.8 and 28.2, giving 9, 19 and 28, while 250 times 1.2 is 300 and becomes 255.
    const Case cases[] = {
        {RGB(10, 20, 30), 0.94, RGB(9, 19, 28)},
        {RGB(3, 5, 7), 0.5, RGB(2, 2, 4)},   // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
        {RGB(200, 250, 100), 1.2, RGB(240, 255, 120)},
        {RGB(255, 255, 255), -1.0, RGB(0, 0, 0)},
        {RGB(0x3F, 0x41, 0x45), 1.0, RGB(0x3F, 0x41, 0x45)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScaleColorRounded(c.color, c.factor))
            << std::hex << "0x" << c.color << " x " << c.factor;
}

TEST(PaletteTest, DisplayBackground) {
    InitPalette();
    EXPECT_EQ(0x45413Fu, GetDisplayBackgroundColor());
}

// A top-down 32-bit DIB section whose pixels the test reads back.
class CPixels {
public:
    CPixels(int width, int height) : m_width(width), m_height(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, so row y starts at y * m_width. At
        // 32 bits a pixel, rows need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0));
    }
    HBITMAP Get() const { return m_bitmap.Get(); }
    // As COLORREF (0x00BBGGRR).
    COLORREF At(int x, int y) const {
        // The bitmap keeps blue in the low byte where COLORREF keeps red, so the two are swapped
        // here and again in Set. Pure red, 0x0000FF as COLORREF, is stored as 0xFF0000.
        DWORD bgr = m_bits[y * m_width + x];
        return RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr));
    }
    void Set(int x, int y, COLORREF color) {
        m_bits[y * m_width + x] = RGB(GetBValue(color), GetGValue(color), GetRValue(color));
    }
    void Fill(COLORREF color) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                Set(x, y, color);
    }
    std::vector<COLORREF> Row(int y) const {
        // GDI may batch drawing calls, so they must be flushed before the pixels are read through
        // the pointer.
        GdiFlush();
        std::vector<COLORREF> row;
        for (int x = 0; x < m_width; ++x)
            row.push_back(At(x, y));
        return row;
    }

private:
    int m_width, m_height;
    DWORD* m_bits = nullptr;
    // Owns the memory that m_bits points into, so the pointer is valid only as long as this object
    // lives.
    CGdiObject<HBITMAP> m_bitmap;
};

// Differs from all five column colours, so an untouched pixel cannot be mistaken for a drawn one.
const COLORREF kSentinelColor = RGB(0xDE, 0xAD, 0xBE);
const COLORREF kColumns[5] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)};

class DrawBorderedBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, source.Get());
        ASSERT_NE(nullptr, target.Get());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                source.Set(x, y, kColumns[x]);
        target.Fill(kSentinelColor);
        ASSERT_TRUE(dc);
    }
    void Draw(RECT rect, int leftWidth) {
        // The target is selected only for the length of this call; the guard puts the previous
        // bitmap back on return.
        CSelectGuard select(dc.Get(), target.Get());
        DrawBorderedBitmap(dc.Get(), source.Get(), rect, leftWidth);
    }

    CPixels source{5, 3};
    CPixels target{14, 4};
    CMemoryDc dc{nullptr};
};

TEST_F(DrawBorderedBitmapTest, EndsUnscaledAndTheMiddleColumnStretched) {
    // The rectangle is 12 wide. Source columns 0 and 1 go to x 1 and 2, columns 3 and 4 to x 11
    // and 12, and column 2 fills the 8 pixels between.
    Draw(RECT{1, 0, 13, 3}, 2);
    const COLORREF s = kSentinelColor, r = kColumns[0], g = kColumns[1], b = kColumns[2], yel = kColumns[3],
                   c = kColumns[4];
    const std::vector<COLORREF> expected = {s, r, g, b, b, b, b, b, b, b, b, yel, c, s};
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(expected, target.Row(y)) << "row " << y;
    EXPECT_EQ(std::vector<COLORREF>(14, s), target.Row(3)) << "below the rectangle nothing is drawn";
    // BLACKONWHITE is the mode a new device context starts with.
    EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(dc.Get())) << "stretch mode restored";
}

TEST_F(DrawBorderedBitmapTest, NoRoomForTheMiddleDrawsOnlyTheEnds) {
    // The two ends of 2 columns each use up all 4 pixels, so source column 2 does not appear.
    Draw(RECT{0, 0, 4, 3}, 2);
    const COLORREF s = kSentinelColor;
    const std::vector<COLORREF> expected = {kColumns[0], kColumns[1], kColumns[3], kColumns[4], s, s, s, s, s, s, s, s, s, s};
    EXPECT_EQ(expected, target.Row(1));
}

TEST_F(DrawBorderedBitmapTest, LeftWidthOutsideTheBitmapDrawsNothing) {
    // The left width is also the index of the stretched column; 5 equals the bitmap's width, so
    // there is no such column.
    for (int leftWidth : {-1, 5, 100}) {
        Draw(RECT{0, 0, 14, 4}, leftWidth);
        EXPECT_EQ(std::vector<COLORREF>(14, kSentinelColor), target.Row(0)) << "left width " << leftWidth;
    }
}

}  // namespace
