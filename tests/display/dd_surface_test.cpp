// The DirectDraw surface holder on this machine's DirectDraw (through the
// test stand-in where a failure, a lost surface or a record is needed):
// probed colours against the surface's own pixel format, fills, frames,
// keyed and clipped blits, the throttle, texts and their cache, the dot,
// bitmaps, overlay updates and the cell text surfaces.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "client/display/cell_text_surfaces.h"
#include "client/display/dd_surface.h"
#include "client/display/display_seams.h"
#include "dd_test_double.h"
#include "dd_test_window.h"
#include "display_test_window.h"
#include "tarn_test_util.h"

namespace {

// The fixed clock behind the tickCount seam. ThrottledBlitWaitsForItsInterval is the one test that
// moves it, and nothing sets it back afterwards, so a test that depends on the time must set it
// first.
DWORD g_tick = 0;
DWORD TestTick() {
    return g_tick;
}

// The pixel value of a colour in an RGB format, from its masks (GDI keeps
// the top bits of each channel).
DWORD Pack(COLORREF color, const DDPIXELFORMAT& format) {
    // Places one 8-bit channel in its mask by dropping the low bits, without rounding. With the
    // 16-bit green mask 0x07E0, shift is 5 and bits is 6, so 0x45 becomes 0x45 >> 2 = 0x11 and
    // then 0x11 << 5 = 0x220. The mask must be one unbroken run of at most eight bits.
    auto part = [](int value, DWORD mask) -> DWORD {
        // A zero mask has no set bit at which the search below could stop.
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        return (static_cast<DWORD>(value) >> (8 - bits) << shift) & mask;
    };
    // A COLORREF keeps red in its low byte, while the masks decide where each channel lands. With
    // 8-bit channels and red on top (mask 0xFF0000), 0x123456 packs to 0x563412.
    return part(GetRValue(color), format.dwRBitMask) | part(GetGValue(color), format.dwGBitMask) |
           part(GetBValue(color), format.dwBBitMask);
}

// Reads one pixel back through GDI, so the result is a COLORREF that has passed through the
// surface's format and must be compared with Shown(), not with the raw colour. CLR_INVALID equals
// none of the colours used here, so a refused DC fails the comparison.
COLORREF SurfacePixel(CDDSurface& s, int x, int y) {
    HDC dc = nullptr;
    if (FAILED(s.Get()->GetDC(&dc)))
        return CLR_INVALID;
    COLORREF c = GetPixel(dc, x, y);
    // The DC is given back before returning, because DirectDraw keeps the surface busy for blits
    // and locks while a DC is out.
    s.Get()->ReleaseDC(dc);
    return c;
}

// ColorFill takes a raw pixel value in the surface's format, not a COLORREF, so the colour is
// probed on the same surface first.
void FillColor(CDDSurface& s, const RECT& r, COLORREF color) {
    s.ColorFill(&r, s.ProbePixel(color));
}

class DdSurfaceTest : public ::testing::Test {
protected:
    DdSurfaceTest() : m_window(60, 60, 320, 240) {}

    void SetUp() override {
        ResetDdWorld();
        CDisplaySeams seams;
        seams.tickCount = TestTick;
        SetDisplaySeams(seams);
        // A fatal failure here skips the test body but not TearDown, which then passes a null m_dd
        // to ReleaseDirectDraw.
        ASSERT_TRUE(CreateDirectDraw(&m_dd, m_window.Get()));
    }
    void TearDown() override {
        ReleaseDirectDraw(&m_dd);
        SetDisplaySeams(CDisplaySeams());
        ResetDdWorld();
    }
    // Makes the DirectDraw object again through the stand-in.
    void UseTestDouble() {
        // The object from SetUp is replaced, so this must run before the test creates any surface.
        // The clock set in SetUp has to outlast the switch, since the throttle test uses both.
        ReleaseDirectDraw(&m_dd);
        InstallDdTestDouble();
        ASSERT_TRUE(CreateDirectDraw(&m_dd, m_window.Get()));
    }

    // The expected value for SurfacePixel: the colour as the surface format gives it back. On a
    // 16-bit screen that differs from the colour asked for, so comparing with the raw COLORREF
    // would fail there.
    COLORREF Shown(COLORREF color) { return SurfaceColor(m_dd, color); }

    CDdTestWindow m_window;
    IDirectDraw7* m_dd = nullptr;
};

// The 16-bit run names its depth, so it cannot pass on another screen.
TEST_F(DdSurfaceTest, ScreenHasTheDepthAskedFor) {
    // Without the variable a 32-bit screen is expected, so a run at another depth has to set it.
    const char* bits = getenv("TARN_SCREEN_BITS");
    EXPECT_EQ(bits ? atoi(bits) : 32, ScreenBits());
}

TEST_F(DdSurfaceTest, CreateDirectDrawFailsCleanly) {
    InstallDdTestDouble();
    DdWorld().failCreateDirectDraw = true;
    // Starts as a non-null value, so that finding null afterwards proves the failed call cleared
    // the pointer itself.
    IDirectDraw7* dd = reinterpret_cast<IDirectDraw7*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_FALSE(CreateDirectDraw(&dd, m_window.Get()));
    EXPECT_EQ(nullptr, dd);
    EXPECT_FALSE(CreateDirectDraw(nullptr, m_window.Get()));
    ReleaseDirectDraw(&dd);   // nothing to release
    ReleaseDirectDraw(nullptr);
}

TEST_F(DdSurfaceTest, PrimaryCarriesTheWindowClipper) {
    CDDSurface primary;
    ASSERT_TRUE(primary.CreatePrimary(m_dd, m_window.Get()));
    EXPECT_TRUE(primary.IsPrimary());
    // The holder reports 0 x 0 for a primary, so code that needs the screen's size cannot get it
    // from Width and Height.
    EXPECT_EQ(0, primary.Width());
    EXPECT_EQ(0, primary.Height());
    IDirectDrawClipper* clipper = nullptr;
    // GetClipper adds a reference that the caller must release. The count of 1 left after that
    // Release also shows that CreatePrimary kept no reference of its own.
    ASSERT_EQ(DD_OK, primary.Get()->GetClipper(&clipper));
    HWND window = nullptr;
    EXPECT_EQ(DD_OK, clipper->GetHWnd(&window));
    EXPECT_EQ(m_window.Get(), window);
    // The surface holds the only other reference.
    EXPECT_EQ(1u, clipper->Release());
    primary.Release();
    EXPECT_EQ(nullptr, primary.Get());
    EXPECT_FALSE(primary.IsPrimary());
}

TEST_F(DdSurfaceTest, ProbedPixelsMatchTheSurfaceFormat) {
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 32, 32));
    const DDPIXELFORMAT& format = s.Description().ddpfPixelFormat;
    // The masks that Pack reads are meaningful only for an RGB format, so the test stops here
    // otherwise.
    ASSERT_TRUE(format.dwFlags & DDPF_RGB);
    EXPECT_EQ(static_cast<DWORD>(ScreenBits()), format.dwRGBBitCount);
    // Listed in the order of the PIXEL_ indices, since the loop uses one index for both. As
    // COLORREFs these are red, gray, yellow and dark gray.
    const COLORREF frames[CDDSurface::PIXEL_COUNT] = {0x0000FF, 0x808080, 0x00FFFF, 0x404040};
    for (int i = 0; i < CDDSurface::PIXEL_COUNT; ++i)
        EXPECT_EQ(Pack(frames[i], format), s.Pixel(i)) << "frame colour " << i;
    // 0x45413F tells cutting from rounding on a 16-bit screen: its red 0x3F is 7 in five bits when
    // cut, but would be 8 when rounded.
    const COLORREF colors[] = {0xFF00FF, 0x000000, 0xFFFFFF, 0x45413F, 0x123456, 0x0000FF};
    for (COLORREF c : colors) {
        DWORD pixel = s.ProbePixel(c);
        EXPECT_EQ(Pack(c, format), pixel) << ColorText(c);
        RECT all = {0, 0, 32, 32};
        // Checks the other direction as well: the probed value, written as a raw fill, must read
        // back as the colour it was probed from.
        s.ColorFill(&all, pixel);
        EXPECT_EQ(Shown(c), SurfacePixel(s, 17, 9)) << ColorText(c);
    }
}

TEST_F(DdSurfaceTest, PrimaryKeyIsProbedOffScreen) {
    UseTestDouble();
    CDDSurface primary;
    ASSERT_TRUE(primary.CreatePrimary(m_dd, m_window.Get()));
    // Clears what CreatePrimary recorded, so the DC count below speaks for SetColorKey alone.
    DdWorld().ClearRecords();
    ASSERT_TRUE(primary.SetColorKey(0xFF00FF, DDCKEY_DESTOVERLAY));
    EXPECT_EQ(0, DdWorld().primaryDcs) << "the primary's DC paints on the desktop";
    EXPECT_TRUE(primary.HasColorKey());
    EXPECT_EQ(0xFF00FFu, primary.KeyColor());
    std::vector<CTestSurface*> primaries = DdWorld().Live(DD_PRIMARY);
    ASSERT_EQ(1u, primaries.size());
    DDCOLORKEY key = primaries[0]->ColorKey();
    EXPECT_EQ(Pack(0xFF00FF, primary.Description().ddpfPixelFormat), key.dwColorSpaceLowValue);
    // DirectDraw keys are ranges, and equal ends make the range a single colour.
    EXPECT_EQ(key.dwColorSpaceLowValue, key.dwColorSpaceHighValue);
    // The scratch surface is gone again.
    EXPECT_EQ(1, DdWorld().liveSurfaces);
}

TEST_F(DdSurfaceTest, KeyedBlitShowsOnlyWhatIsNotKey) {
    CDDSurface dest, keyed;
    ASSERT_TRUE(dest.CreateOffscreenRgb(m_dd, 32, 32));
    ASSERT_TRUE(keyed.CreateOffscreenRgb(m_dd, 16, 16));
    // With DDCKEY_SRCBLT the key belongs to the source surface, so BltAt has to ask for keying
    // when this surface is the source, not the destination.
    ASSERT_TRUE(keyed.SetColorKey(0xFF00FF, DDCKEY_SRCBLT));
    keyed.SetFillColor(0xFF00FF);
    keyed.Clear();
    FillColor(keyed, {4, 4, 8, 8}, 0x00FFFF);
    FillColor(dest, {0, 0, 32, 32}, 0x0000FF);
    // Destination (11,11) is source (1,1), which is key, so the red stays. (15,15) is source
    // (5,5), inside the yellow square, and (25,25) is source (15,15), the last pixel and key
    // again.
    ASSERT_TRUE(dest.BltAt(10, 10, keyed));
    EXPECT_EQ(Shown(0x0000FF), SurfacePixel(dest, 11, 11));
    EXPECT_EQ(Shown(0x00FFFF), SurfacePixel(dest, 15, 15));
    EXPECT_EQ(Shown(0x0000FF), SurfacePixel(dest, 25, 25));
}

// A 20 x 20 source in four quadrant colours, blitted at offsets that leave
// parts outside a 30 x 30 destination.
TEST_F(DdSurfaceTest, BltAtClipsToTheDestination) {
    CDDSurface dest, source;
    ASSERT_TRUE(dest.CreateOffscreenRgb(m_dd, 30, 30));
    ASSERT_TRUE(source.CreateOffscreenRgb(m_dd, 20, 20));
    const COLORREF q[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    FillColor(source, {0, 0, 10, 10}, q[0]);
    FillColor(source, {10, 0, 20, 10}, q[1]);
    FillColor(source, {0, 10, 10, 20}, q[2]);
    FillColor(source, {10, 10, 20, 20}, q[3]);
    // The source pixel is the probe minus the offset: at -5,-5 the probe (7,2) reads source
    // (12,7), quadrant 1. If clipping cut the destination without moving the source start,
    // quadrant 0 would show there. Probe (16,16) maps to (21,21), past the source, and stays
    // black. The last two offsets leave no overlap, so BltAt returns FALSE.
    struct Case {
        int x, y;
        BOOL drawn;
        POINT probe;      // in the destination
        int quadrant;     // expected there; -1 black
    } cases[] = {
        {-5, -5, TRUE, {2, 2}, 0},     {-5, -5, TRUE, {7, 2}, 1},   {-5, -5, TRUE, {2, 7}, 2},
        {-5, -5, TRUE, {16, 16}, -1},  {25, 22, TRUE, {27, 24}, 0}, {20, 20, TRUE, {29, 29}, 0},
        {-15, 5, TRUE, {2, 10}, 1},    {30, 0, FALSE, {29, 5}, -1}, {-20, -20, FALSE, {0, 0}, -1},
    };
    for (const Case& c : cases) {
        // Each case starts on black, so a pixel left by the case before cannot pass for a drawn
        // one.
        FillColor(dest, {0, 0, 30, 30}, 0);
        EXPECT_EQ(c.drawn, dest.BltAt(c.x, c.y, source)) << c.x << "," << c.y;
        COLORREF expected = Shown(c.quadrant < 0 ? 0 : q[c.quadrant]);
        EXPECT_EQ(expected, SurfacePixel(dest, c.probe.x, c.probe.y))
            << "at " << c.x << "," << c.y << " probe " << c.probe.x << "," << c.probe.y;
    }
    // Clipped to a rectangle of the destination.
    FillColor(dest, {0, 0, 30, 30}, 0);
    // The source covers 5 to 24 both ways, so the clip leaves columns 8 to 19 and rows 8 to 24.
    // Right and bottom are exclusive, so column 20 stays black. Probe (17,24) reads source
    // (12,19), quadrant 3, which shows that the source start moved with the clip.
    RECT clip = {8, 8, 20, 30};
    EXPECT_TRUE(dest.BltClipped(5, 5, source, &clip));
    EXPECT_EQ(Shown(0), SurfacePixel(dest, 7, 10));
    EXPECT_EQ(Shown(q[0]), SurfacePixel(dest, 9, 9));
    EXPECT_EQ(Shown(q[1]), SurfacePixel(dest, 17, 9));
    EXPECT_EQ(Shown(q[3]), SurfacePixel(dest, 17, 24));
    EXPECT_EQ(Shown(0), SurfacePixel(dest, 20, 24));
    EXPECT_EQ(Shown(0), SurfacePixel(dest, 9, 7));
    // Ends before column 5, where the source begins, so nothing is left to draw and the call
    // returns FALSE.
    RECT away = {0, 0, 3, 3};
    EXPECT_FALSE(dest.BltClipped(5, 5, source, &away));
}

TEST_F(DdSurfaceTest, ThrottledBlitWaitsForItsInterval) {
    UseTestDouble();
    CDDSurface dest, source;
    ASSERT_TRUE(dest.CreateOffscreenRgb(m_dd, 30, 30));
    ASSERT_TRUE(source.CreateOffscreenRgb(m_dd, 10, 10));
    // A blit is due once the full interval has passed since the last drawn one: 99 ticks are too
    // few, 100 are enough. Refused tries do not restart the wait; if the one at 1050 did, the blit
    // at 1100 would be refused too.
    struct Step {
        DWORD tick;
        BOOL drawn;
    } steps[] = {{1000, TRUE}, {1050, FALSE}, {1099, FALSE}, {1100, TRUE}, {1100, FALSE}, {5000, TRUE}};
    for (const Step& s : steps) {
        g_tick = s.tick;
        DdWorld().ClearRecords();
        EXPECT_EQ(s.drawn, dest.BltAtThrottled(3, 3, source, 100)) << "tick " << s.tick;
        // The return value alone could be wrong, so the blits that reached DirectDraw are counted
        // too.
        EXPECT_EQ(s.drawn ? 1u : 0u, DdWorld().blits.size()) << "tick " << s.tick;
    }
    // Interval 0 always draws.
    EXPECT_TRUE(dest.BltAtThrottled(3, 3, source, 0));
}

TEST_F(DdSurfaceTest, FillsAndFramesStayInsideTheSurface) {
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 40, 30));
    s.SetFillColor(0x808080);
    s.Clear();
    EXPECT_EQ(Shown(0x808080), SurfacePixel(s, 39, 29));
    // A fill reaching past the edges fills what lies inside.
    FillColor(s, {-5, -5, 5, 5}, 0xFFFFFF);
    EXPECT_EQ(Shown(0xFFFFFF), SurfacePixel(s, 0, 0));
    EXPECT_EQ(Shown(0xFFFFFF), SurfacePixel(s, 4, 4));
    EXPECT_EQ(Shown(0x808080), SurfacePixel(s, 5, 5));
    // No pixel is checked after the null rectangle; the call only has to return, and Clear then
    // resets the surface.
    s.FillRect(nullptr);
    s.Clear();
    // The last two rows use indices outside the table, 7 and -1, which must fall back to the red
    // frame.
    struct Frame {
        int index;
        COLORREF color;
    } frames[] = {{CDDSurface::PIXEL_RED, 0x0000FF}, {CDDSurface::PIXEL_GRAY, 0x808080},
                  {CDDSurface::PIXEL_YELLOW, 0x00FFFF}, {CDDSurface::PIXEL_DARK_GRAY, 0x404040},
                  {7, 0x0000FF}, {-1, 0x0000FF}};
    s.SetFillColor(0);
    for (const Frame& f : frames) {
        s.Clear();
        // The frame lies inside the rectangle, whose right and bottom are exclusive: columns 10
        // and 29 and rows 5 and 24 are coloured, while column 30, row 25 and the middle stay
        // black.
        RECT r = {10, 5, 30, 25};
        s.DrawFrame(&r, f.index);
        COLORREF want = Shown(f.color);
        EXPECT_EQ(want, SurfacePixel(s, 10, 15)) << f.index;
        EXPECT_EQ(want, SurfacePixel(s, 29, 15)) << f.index;
        EXPECT_EQ(want, SurfacePixel(s, 20, 5)) << f.index;
        EXPECT_EQ(want, SurfacePixel(s, 20, 24)) << f.index;
        EXPECT_EQ(Shown(0), SurfacePixel(s, 20, 15)) << f.index;
        EXPECT_EQ(Shown(0), SurfacePixel(s, 30, 15)) << f.index;
        EXPECT_EQ(Shown(0), SurfacePixel(s, 20, 25)) << f.index;
    }
    // A frame over the edge draws its inside part.
    s.Clear();
    // The right edge (column 40) and the bottom edge (row 30) fall outside the 40 x 30 surface, so
    // the probes look at the left and top edges, which must still be drawn.
    RECT edge = {35, 20, 41, 31};
    s.DrawFrame(&edge, CDDSurface::PIXEL_YELLOW);
    EXPECT_EQ(Shown(0x00FFFF), SurfacePixel(s, 35, 25));
    EXPECT_EQ(Shown(0x00FFFF), SurfacePixel(s, 38, 20));
}

// Counts the pixels of each kind in a text surface.
struct TextPixels {
    int key = 0, shadow = 0, color = 0, other = 0;
};
// Compares exact colours, so callers pass them through Shown() first. When no DC is available all
// counts stay zero, which the lower bounds in the caller then reject. One DC serves the whole scan
// and must be released before the surface is drawn on again.
TextPixels CountTextPixels(CDDSurface& s, COLORREF key, COLORREF shadow, COLORREF text) {
    TextPixels t;
    HDC dc = nullptr;
    if (FAILED(s.Get()->GetDC(&dc)))
        return t;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == key)
                ++t.key;
            else if (c == shadow)
                ++t.shadow;
            else if (c == text)
                ++t.color;
            else
                ++t.other;
        }
    s.Get()->ReleaseDC(dc);
    return t;
}

TEST_F(DdSurfaceTest, TextIsRenderedOnceUntilItChanges) {
    // Smoothing is off, since blended edge pixels would be counted as "other" by CountTextPixels.
    HFONT font1 = CreateFontW(15, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                              NONANTIALIASED_QUALITY, 0, L"Tahoma");
    HFONT font2 = CreateFontW(18, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                              NONANTIALIASED_QUALITY, 0, L"Tahoma");
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 200, 15));
    ASSERT_TRUE(s.SetColorKey(0xFF00FF, DDCKEY_SRCBLT));
    s.SetFont(font1);
    const std::string longText(200, 'W');
    // Shares its first 119 characters with longText and differs only after them, which is as much
    // text as the cache keeps.
    std::string longOther = longText.substr(0, 119) + "different tail";
    // A render is due when the text, colour or font differs from the last one. The empty text
    // renders once, to wipe the old one, and null counts as empty, so the total stays at 5. The
    // two long texts look the same to the cache, so the second one does not render.
    struct Step {
        const char* text;
        COLORREF color;
        HFONT font;
        unsigned renders;   // total after the step
    } steps[] = {
        {"C1 Gate", 0xFFFFFF, font1, 1},  {"C1 Gate", 0xFFFFFF, font1, 1}, {"C1 Door", 0xFFFFFF, font1, 2},
        {"C1 Door", 0x00FF00, font1, 3},  {"C1 Door", 0x00FF00, font2, 4}, {"C1 Door", 0x00FF00, font2, 4},
        {"", 0x00FF00, font2, 5},         {"", 0x00FF00, font2, 5},        {nullptr, 0x00FF00, font2, 5},
        {longText.c_str(), 0x00FF00, font2, 6}, {longOther.c_str(), 0x00FF00, font2, 6},
        {"C1 Door", 0x00FF00, font2, 7},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        // Called on every step, so setting the font already in use must not drop the cached text.
        s.SetFont(steps[i].font);
        s.DrawText(steps[i].text, steps[i].color, DT_LEFT);
        EXPECT_EQ(steps[i].renders, s.RenderCount()) << "step " << i;
    }
    EXPECT_STREQ("C1 Door", s.CachedText());
    s.DrawText(longText.c_str(), 0x00FF00, DT_LEFT);
    EXPECT_EQ(119u, strlen(s.CachedText()));

    // Key colour around the text, the text in its colour over its shadow.
    s.SetFont(font1);
    s.DrawText("C12 Gate", 0xFFFFFF, DT_LEFT);
    // The surface has 3000 pixels and more than half must still be key. The bounds for text and
    // shadow are kept low because glyph shapes depend on the fonts installed.
    TextPixels t = CountTextPixels(s, Shown(0xFF00FF), Shown(0x404040), Shown(0xFFFFFF));
    EXPECT_GT(t.key, 200 * 15 / 2);
    EXPECT_GT(t.color, 20);
    EXPECT_GT(t.shadow, 5);
    EXPECT_EQ(0, t.other) << "a non-antialiased font draws only its two colours";
    // The rightmost column holds no text when drawn on the left.
    HDC dc = nullptr;
    ASSERT_EQ(DD_OK, s.Get()->GetDC(&dc));
    EXPECT_EQ(Shown(0xFF00FF), GetPixel(dc, 199, 7));
    s.Get()->ReleaseDC(dc);

    // The surface was last given font1, so it is released before that font is deleted.
    s.Release();
    DeleteObject(font1);
    DeleteObject(font2);
}

TEST_F(DdSurfaceTest, LostSurfaceIsRestoredAndRendersAgain) {
    UseTestDouble();
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 100, 15));
    ASSERT_TRUE(s.SetColorKey(0xFF00FF, DDCKEY_SRCBLT));
    s.DrawText("C3 Yard", 0xFFFFFF, DT_LEFT);
    ASSERT_EQ(1u, s.RenderCount());
    DdWorld().ClearRecords();
    DdWorld().loseNext[DD_RGB] = 1;
    s.DrawText("C3 Yard", 0xFFFFFF, DT_LEFT);
    EXPECT_EQ(1, DdWorld().restores);
    EXPECT_EQ(2u, s.RenderCount()) << "a restored surface holds no text";
    s.DrawText("C3 Yard", 0xFFFFFF, DT_LEFT);
    EXPECT_EQ(2u, s.RenderCount());
    // On a surface that is not lost this returns TRUE without another restore.
    EXPECT_TRUE(s.RestoreIfLost());
    EXPECT_EQ(1, DdWorld().restores);

    // A holder with no surface must turn each call down quietly: FALSE where there is a result,
    // and no counted render from DrawText.
    CDDSurface empty;
    EXPECT_FALSE(empty.RestoreIfLost());
    DDSURFACEDESC2 desc;
    EXPECT_FALSE(empty.Lock(&desc));
    empty.DrawText("x", 0, DT_LEFT);
    EXPECT_EQ(0u, empty.RenderCount());
    EXPECT_FALSE(s.BltAt(0, 0, empty));
}

TEST_F(DdSurfaceTest, DotIsARedDiscOverTheKey) {
    CDDSurface dot;
    ASSERT_TRUE(dot.CreateOffscreenRgb(m_dd, 9, 9));
    ASSERT_TRUE(dot.SetColorKey(0xFF00FF, DDCKEY_SRCBLT));
    dot.SetFillColor(0xFF00FF);
    dot.Clear();
    dot.DrawDot();
    // On a 9 x 9 surface (4,4) is the centre and (0,4) the middle of the left edge, where the
    // outline has its own lighter red. The corners lie outside the disc and keep the key colour,
    // so a keyed blit leaves them out.
    EXPECT_EQ(Shown(0x2020FF), SurfacePixel(dot, 4, 4));
    EXPECT_EQ(Shown(0x4040FF), SurfacePixel(dot, 0, 4));
    EXPECT_EQ(Shown(0xFF00FF), SurfacePixel(dot, 0, 0));
    EXPECT_EQ(Shown(0xFF00FF), SurfacePixel(dot, 8, 8));
}

TEST_F(DdSurfaceTest, BitmapIsStretchedOverTheRectangle) {
    HDC screen = GetDC(nullptr);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetPixel(memory, 0, 0, 0x0000FF);
    SetPixel(memory, 1, 0, 0x00FF00);
    SetPixel(memory, 0, 1, 0xFF0000);
    SetPixel(memory, 1, 1, 0xFFFFFF);
    // A bitmap can be selected into only one DC at a time, so it is taken out of this one before
    // DrawBitmap gets it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 40, 40));
    s.SetFillColor(0);
    s.Clear();
    // The 2 x 2 bitmap grows to 20 x 20, so each of its pixels covers a 10 x 10 block. The probes
    // stay away from the seam at 20, and (30,30) and (9,9) lie just outside the rectangle.
    RECT r = {10, 10, 30, 30};
    s.DrawBitmap(&r, bitmap);
    EXPECT_EQ(Shown(0x0000FF), SurfacePixel(s, 12, 12));
    EXPECT_EQ(Shown(0x00FF00), SurfacePixel(s, 27, 12));
    EXPECT_EQ(Shown(0xFF0000), SurfacePixel(s, 12, 27));
    EXPECT_EQ(Shown(0xFFFFFF), SurfacePixel(s, 27, 27));
    EXPECT_EQ(Shown(0), SurfacePixel(s, 30, 30));
    EXPECT_EQ(Shown(0), SurfacePixel(s, 9, 9));
    s.DrawBitmap(&r, nullptr);
    DeleteObject(bitmap);
}

TEST_F(DdSurfaceTest, PictureSurfacesLock) {
    CDDSurface yuy2, yv12;
    ASSERT_TRUE(yuy2.CreateOffscreenYuy2(m_dd, 352, 288));
    EXPECT_EQ(352, yuy2.Width());
    EXPECT_EQ(288, yuy2.Height());
    // Passed on uninitialised, so Lock itself must prepare the structure, including the size field
    // that DirectDraw requires.
    DDSURFACEDESC2 desc;
    ASSERT_TRUE(yuy2.Lock(&desc));
    // YUY2 packs two bytes per pixel, so a row takes at least 704 bytes. The driver may pad rows,
    // so the pitch is only bounded from below, and code that copies pictures must step by lPitch.
    EXPECT_GE(desc.lPitch, 2 * 352);
    EXPECT_EQ(MAKEFOURCC('Y', 'U', 'Y', '2'), desc.ddpfPixelFormat.dwFourCC);
    yuy2.Unlock();
    ASSERT_TRUE(yv12.CreateOffscreenYv12(m_dd, 320, 240));
    ASSERT_TRUE(yv12.Lock(&desc));
    // YV12 keeps its planes apart, and the pitch is that of the luma plane with one byte per
    // pixel.
    EXPECT_GE(desc.lPitch, 320);
    EXPECT_EQ(MAKEFOURCC('Y', 'V', '1', '2'), desc.ddpfPixelFormat.dwFourCC);
    yv12.Unlock();
    // A zero width or a null DirectDraw object is refused, and the holder is left without a
    // surface.
    CDDSurface bad;
    EXPECT_FALSE(bad.CreateOffscreenRgb(m_dd, 0, 10));
    EXPECT_FALSE(bad.CreateOffscreenYuy2(nullptr, 10, 10));
    EXPECT_EQ(nullptr, bad.Get());
}

TEST_F(DdSurfaceTest, OverlayUpdateIsStoredAndShownOverTheKey) {
    UseTestDouble();
    DdWorld().memory[DD_OVERLAY] = true;
    CDDSurface primary, overlay;
    ASSERT_TRUE(primary.CreatePrimary(m_dd, m_window.Get()));
    ASSERT_TRUE(overlay.CreateOverlayYv12(m_dd, 352, 288));
    // The source is the whole 352 x 288 picture and the destination is 320 x 240, so the two
    // rectangles cannot be swapped unnoticed.
    RECT src = {0, 0, 352, 288}, dst = {60, 60, 380, 300};
    ASSERT_TRUE(overlay.UpdateOverlay(primary, &dst, &src));
    ASSERT_EQ(1u, DdWorld().overlays.size());
    const DdOverlayRecord& r = DdWorld().overlays[0];
    EXPECT_TRUE(EqualRect(&src, &r.src));
    EXPECT_TRUE(EqualRect(&dst, &r.dst));
    // DDOVER_KEYDEST shows the overlay only where the primary has its destination key colour, so
    // windows lying over the picture are not covered by it.
    EXPECT_EQ(static_cast<DWORD>(DDOVER_SHOW | DDOVER_KEYDEST), r.flags);
    EXPECT_TRUE(EqualRect(&dst, &overlay.OverlayDestination()));
    EXPECT_TRUE(EqualRect(&src, &overlay.OverlaySource()));
    overlay.Release();
    EXPECT_TRUE(IsRectEmpty(&overlay.OverlayDestination()));
    EXPECT_TRUE(IsRectEmpty(&overlay.OverlaySource()));
    // After Release the update is refused before it reaches DirectDraw, so the record count stays
    // at 1.
    EXPECT_FALSE(overlay.UpdateOverlay(primary, &dst, &src));
    EXPECT_EQ(1u, DdWorld().overlays.size());
}

TEST_F(DdSurfaceTest, ReleaseForgetsSizeKeyAndText) {
    CDDSurface s;
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 50, 15));
    ASSERT_TRUE(s.SetColorKey(0xFF00FF, DDCKEY_SRCBLT));
    s.DrawText("C1 Gate", 0xFFFFFF, DT_LEFT);
    s.Release();
    EXPECT_EQ(nullptr, s.Get());
    EXPECT_EQ(0, s.Width());
    EXPECT_EQ(0, s.Height());
    EXPECT_FALSE(s.HasColorKey());
    EXPECT_STREQ("", s.CachedText());
    // Made again, the same text is drawn on the new surface.
    ASSERT_TRUE(s.CreateOffscreenRgb(m_dd, 50, 15));
    s.DrawText("C1 Gate", 0xFFFFFF, DT_LEFT);
    // The render count survives Release: one draw before it and one after make 2. A cached text
    // left over from the old surface would have kept it at 1.
    EXPECT_EQ(2u, s.RenderCount());
}

TEST_F(DdSurfaceTest, CellTextSurfacesAreKeyedAndSized) {
    // Stock fonts belong to the system, so this test deletes neither of them.
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HFONT other = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    CCellTextSurfaces cell;
    ASSERT_TRUE(cell.Create(m_dd, 100, 18, font));
    // Two of the surfaces are twice the width passed to Create (2 x 100), the other two exactly
    // that width. The order follows the surface indices.
    const int widths[CCellTextSurfaces::COUNT] = {200, 200, 100, 100};
    for (int i = 0; i < CCellTextSurfaces::COUNT; ++i) {
        CDDSurface& s = cell.Surface(i);
        EXPECT_EQ(widths[i], s.Width()) << i;
        EXPECT_EQ(18, s.Height()) << i;
        EXPECT_TRUE(s.HasColorKey()) << i;
        EXPECT_EQ(0xFF00FFu, s.KeyColor()) << i;
        EXPECT_EQ(font, s.Font()) << i;
        DDCOLORKEY key = {};
        EXPECT_EQ(DD_OK, s.Get()->GetColorKey(DDCKEY_SRCBLT, &key)) << i;
        EXPECT_EQ(Pack(0xFF00FF, s.Description().ddpfPixelFormat), key.dwColorSpaceLowValue) << i;
    }
    EXPECT_EQ(&cell.Caption(), &cell.Surface(CCellTextSurfaces::CAPTION));
    EXPECT_EQ(&cell.Rate(), &cell.Surface(CCellTextSurfaces::RATE));
    cell.Caption().DrawText("C1 Gate", 0xFFFFFF, DT_LEFT);
    // The new font must reach every surface and drop the cached text, or the old glyphs would stay
    // until the text itself changed. The caption is checked for the text and the time surface for
    // the font.
    cell.SetFont(other);
    EXPECT_STREQ("", cell.Caption().CachedText());
    EXPECT_EQ(other, cell.Time().Font());
    cell.Release();
    // Surface(i) stays valid after Release; only the DirectDraw surfaces inside are gone.
    for (int i = 0; i < CCellTextSurfaces::COUNT; ++i)
        EXPECT_EQ(nullptr, cell.Surface(i).Get()) << i;
}

TEST_F(DdSurfaceTest, CellTextSurfacesFailWhenASurfaceIsRefused) {
    UseTestDouble();
    DdWorld().fail[DD_RGB] = true;
    CCellTextSurfaces cell;
    EXPECT_FALSE(cell.Create(m_dd, 100, 18, nullptr));
    // A single refusal shows that Create stops at the first surface it cannot get instead of
    // trying the rest.
    EXPECT_EQ(1, DdWorld().refused[DD_RGB]);
    EXPECT_EQ(0, DdWorld().liveSurfaces);
}

}  // namespace
