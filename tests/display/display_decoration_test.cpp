// The cell decoration: captions, times and frame rate against a reference
// rendering in the same font, the message branch, the state of the DC, and
// that back-ends leave no GDI objects behind.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/display/display_factory.h"
#include "client/display/display_pattern.h"
#include "client/display/display_video_gdi.h"
#include "display_test_util.h"
#include "display_test_window.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/settings/time_utils.h"

namespace {

// The font the decoration uses, built here from the documented LOGFONT.
HFONT MakeFont(int height) {
    LOGFONTA font = {};
    font.lfHeight = height;
    font.lfWeight = 400;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    // Without antialiasing a glyph pixel has the text colour or is not drawn. Blended edge colours
    // would upset the tests that count exact colours.
    font.lfQuality = NONANTIALIASED_QUALITY;
    strcpy(font.lfFaceName, "Tahoma");
    return CreateFontIndirectA(&font);
}

// Counts the pixels that differ and names the first.
::testing::AssertionResult SamePixels(const std::vector<COLORREF>& got, const std::vector<COLORREF>& expected,
                                      int width) {
    // The loop below indexes both vectors by the size of got, so unequal sizes have to end here.
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size();
    // first is meaningful only once differ is above zero. It is a row-major index: with a width of
    // 320, index 1605 is reported as (5, 5).
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            if (!differ)
                first = i;
            ++differ;
        }
    }
    if (!differ)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ; first at (" << first % width << ", "
                                         << first / width << "): got " << ColorText(got[first]) << ", expected "
                                         << ColorText(expected[first]);
}

// Counts exact matches only, each comparison adding 0 or 1. A colour one step off in a single
// channel is not counted.
size_t CountColour(const std::vector<COLORREF>& pixels, COLORREF colour) {
    size_t n = 0;
    for (COLORREF p : pixels)
        n += p == colour;
    return n;
}

// Each test calls Open first, then draws by channel number and reads the window back. Cell and
// DrawCell take the channel a cell shows, not its position in the pattern.
class DecorationFixture : public ::testing::Test {
protected:
    void Open(int w, int h, const CDisplayPattern& pattern, int firstCamera = 0) {
        InitPalette();
        window.reset(new CTestWindow(w, h));
        display.reset(new CDisplayVideoGDI(window->Get(), {0, 0, w, h}, GetDisplayBackgroundColor(), nullptr, "%d"));
        // A fatal assertion in a helper leaves only the helper: on failure Open returns without a
        // layout and the calling test goes on.
        ASSERT_EQ(TRUE, display->Init());
        int cameras[64];
        // Position i shows channel firstCamera + i, so with firstCamera 37 the first cell is
        // reached as Cell(37).
        for (int i = 0; i < 64; ++i)
            cameras[i] = firstCamera + i;
        CDisplayPattern copy = pattern;
        display->SetLayout(0, &copy, cameras);
    }
    RECT Cell(int channel) {
        RECT r;
        display->GetCellRect(&r, channel);
        return r;
    }
    // Members are destroyed in reverse order, so the display goes before the window it draws on.
    // Swapping these two declarations would leave it holding a dead window handle.
    std::unique_ptr<CTestWindow> window;
    std::unique_ptr<CDisplayVideoGDI> display;
};

const LONGLONG kTime = 130000000000000000LL + 123456789LL;   // a time in 2012

}  // namespace

// Each case draws a cell through the back-end, draws the expected text on a plain background at
// fixed coordinates, and compares the two images pixel by pixel.
TEST_F(DecorationFixture, TextsMatchAReferenceRendering) {
    Open(640, 480, Lattice(2, 2));
    RECT cell = Cell(0);
    int w = cell.right - cell.left, h = cell.bottom - cell.top;
    // The reference depends on these two values: the font is made 15 high, and the date is placed
    // at y = 20, which is the margin of 5 plus one line step of 15. If either changes, the pixel
    // comparisons below mean nothing, so the test stops.
    ASSERT_EQ(1, display->ChooseFont(w)) << "half the window's width: font 2";
    ASSERT_EQ(15, display->LineStep(1));
    HFONT font = MakeFont(15);
    SolidPicture picture(64, 48, 81, 90, 240);
    // The colour the solid picture has once it is drawn. It is the background of every reference
    // image, so any pixel that is not text must match it too.
    COLORREF fill = picture.Expected();

    // reference draws what the case expects. The lambdas capture font, w and h by reference, so
    // these must stay alive until the loop has finished.
    struct Case {
        const char* what;
        DWORD flags;
        double rate;
        int colorIndex;
        COLORREF colour;
        std::function<void(CReference&, COLORREF)> reference;
    } cases[] = {
        {"caption", DISPLAY_CAPTION, 25, 3, RGB(255, 255, 255),
         [&](CReference& r, COLORREF c) { r.Shadowed(font, TA_LEFT | TA_TOP, 5, 5, c, "C1 Gate 4"); }},
        {"time and date", DISPLAY_TIME_DATE, 25, 5, RGB(0, 255, 0),
         [&](CReference& r, COLORREF c) {
             r.Shadowed(font, TA_RIGHT | TA_TOP, w - 5, 5, c, FormatTime(kTime));
             r.Shadowed(font, TA_RIGHT | TA_TOP, w - 5, 20, c, FormatDate(kTime));
         }},
        {"frame rate 24.5", DISPLAY_FRAME_RATE, 24.5, 7, RGB(255, 255, 0),
         [&](CReference& r, COLORREF c) { r.Shadowed(font, TA_BOTTOM | TA_LEFT, 10, h - 5, c, "25"); }},
        {"frame rate 0", DISPLAY_FRAME_RATE, 0, 7, RGB(255, 255, 0), [&](CReference&, COLORREF) {}},
        {"black texts on their shadow", DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE, 7.2, 0,
         RGB(0, 0, 0),
         [&](CReference& r, COLORREF c) {
             r.Shadowed(font, TA_LEFT | TA_TOP, 5, 5, c, "C1 Gate 4");
             r.Shadowed(font, TA_RIGHT | TA_TOP, w - 5, 5, c, FormatTime(kTime));
             r.Shadowed(font, TA_RIGHT | TA_TOP, w - 5, 20, c, FormatDate(kTime));
             // The rate is rounded, not cut: 7.2 gives "7", while the 24.5 of the earlier case
             // gives "25". That case also fixes the half, which goes up; rounding to even would
             // give 24.
             r.Shadowed(font, TA_BOTTOM | TA_LEFT, 10, h - 5, c, "7");
         }},
        {"a negative colour index uses entry 0", DISPLAY_CAPTION, 25, -2, RGB(0, 0, 0),
         [&](CReference& r, COLORREF c) { r.Shadowed(font, TA_LEFT | TA_TOP, 5, 5, c, "C1 Gate 4"); }},
        {"an index past the table uses entry 0", DISPLAY_CAPTION, 25, 10, RGB(0, 0, 0),
         [&](CReference& r, COLORREF c) { r.Shadowed(font, TA_LEFT | TA_TOP, 5, 5, c, "C1 Gate 4"); }},
    };
    for (const Case& c : cases) {
        // Starting from a plain info in each round keeps the flags and colour of one case from
        // reaching the next.
        DisplayCellInfo info = PlainCellInfo();
        info.flags = c.flags;
        info.frameRate = c.rate;
        info.colorIndex = c.colorIndex;
        info.name = "Gate 4";
        info.time = kTime;
        display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
        CReference reference(w, h, fill);
        c.reference(reference, c.colour);
        std::vector<COLORREF> got = window->Capture(cell);
        EXPECT_TRUE(SamePixels(got, reference.Pixels(), w)) << c.what;
        // A positive rate or another flag must leave shadow pixels on the screen, which rules out
        // a match between two images that both lack text. Only the rate of 0 is exempt, as it
        // draws nothing.
        if (c.flags != DISPLAY_FRAME_RATE || c.rate > 0)
            EXPECT_GT(CountColour(got, RGB(0x40, 0x40, 0x40)), 10u) << c.what << ": a shadow was drawn";
    }
    DeleteObject(font);
}

// At this size the captions, times and rate are dropped although their flags are set, while the
// frame, dot and zone are still drawn. The test draws the same cell twice to show both halves.
TEST_F(DecorationFixture, NoTextsInA140By200Cell) {
    // The cell comes out one pixel smaller than the window in each direction, hence 141 x 201 for
    // a cell of 140 x 200.
    Open(141, 201, Lattice(1, 1));
    RECT cell = Cell(0);
    ASSERT_EQ(140, cell.right - cell.left);
    ASSERT_EQ(200, cell.bottom - cell.top);
    SolidPicture picture(64, 48, 81, 90, 240);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
    info.frameRate = 25;
    info.name = "Gate";
    info.time = kTime;
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    std::vector<COLORREF> got = window->Capture(cell);
    // Every captured pixel has to equal the fill, so a single pixel of text would fail the test.
    EXPECT_EQ(got.size(), CountColour(got, picture.Expected())) << "no text at all";
    info.dot = TRUE;
    info.selected = TRUE;
    // Zone coordinates are ten-thousandths of the cell: 2500 is 140 * 2500 / 10000 = 35 pixels
    // across and 200 * 2500 / 10000 = 50 pixels down, the corner read back at the end.
    info.zone1 = {2500, 2500, 7500, 7500};
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    got = window->Capture(cell);
    EXPECT_EQ(RGB(255, 0, 0), got[0]) << "but its frame";
    // The index is row 189, column 129: 11 pixels in from the bottom and the right edge.
    EXPECT_EQ(RGB(255, 0, 0), got[(200 - 11) * 140 + 140 - 11]) << "its dot";
    EXPECT_EQ(RGB(255, 255, 255), got[50 * 140 + 35]) << "and its zone";
}

// The caption shows the channel modulo 32, plus one: 37 % 32 is 5, which gives "C6". Drawing and
// looking up the cell still use the full number 37.
TEST_F(DecorationFixture, ChannelNumbersWrapAt32) {
    Open(640, 480, Lattice(2, 2), 37);   // cell 0 shows channel 37
    RECT cell = Cell(37);
    int w = cell.right - cell.left, h = cell.bottom - cell.top;
    SolidPicture picture(64, 48, 145, 54, 34);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION;
    info.name = "Yard";
    display->DrawCell(37, picture.w, picture.h, picture.planes, picture.pitches, &info);
    HFONT font = MakeFont(15);
    CReference reference(w, h, picture.Expected());
    reference.Shadowed(font, TA_LEFT | TA_TOP, 5, 5, RGB(255, 255, 255), "C6 Yard");
    EXPECT_TRUE(SamePixels(window->Capture(cell), reference.Pixels(), w));
    DeleteObject(font);
}

// With no picture and a message set, the cell is black with the message centred in it, and neither
// message nor caption has a shadow. Entry 0 is black and would vanish on that background, so gray
// replaces it, also for an index outside the table, which falls back to entry 0.
TEST_F(DecorationFixture, MessageBranch) {
    Open(640, 480, Lattice(2, 2));
    RECT cell = Cell(1);
    int w = cell.right - cell.left, h = cell.bottom - cell.top;
    HFONT font = MakeFont(15);
    struct Case {
        const char* what;
        int colorIndex;
        COLORREF colour;
        DWORD flags;
    } cases[] = {{"gray for black", 0, RGB(0x80, 0x80, 0x80), 0},
                 {"red, with caption", 4, RGB(255, 0, 0), DISPLAY_CAPTION},
                 {"gray for an index outside the table", -3, RGB(0x80, 0x80, 0x80), DISPLAY_CAPTION}};
    const char* message = "No signal from this camera for a long while";
    for (const Case& c : cases) {
        DisplayCellInfo info = PlainCellInfo();
        info.colorIndex = c.colorIndex;
        info.flags = c.flags;
        info.name = "Hall";
        info.message = message;
        // No size, planes or pitches: this is how a caller draws a cell that has no picture.
        display->DrawCell(1, 0, 0, nullptr, nullptr, &info);

        CReference reference(w, h, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(reference.Dc(), font);
        SetTextColor(reference.Dc(), c.colour);
        // The text may use the cell less 20 pixels on each side. DT_CALCRECT draws nothing and
        // changes the rectangle to the wrapped text's size; as left and top are 0, right and
        // bottom then are its width and height.
        RECT measured = {0, 0, w - 40, h - 40};
        DrawTextA(reference.Dc(), message, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
        // Centres the measured block. In a cell 319 wide, a text 259 wide moves right by (319 -
        // 259) / 2 = 30 pixels.
        OffsetRect(&measured, (w - measured.right) / 2, (h - measured.bottom) / 2);
        DrawTextA(reference.Dc(), message, -1, &measured, DT_CENTER | DT_WORDBREAK);
        if (c.flags & DISPLAY_CAPTION) {
            SetTextAlign(reference.Dc(), TA_LEFT | TA_TOP);
            // Channel 1 is captioned C2, since captions count from one; 7 is the length of the
            // string.
            TextOutA(reference.Dc(), 5, 5, "C2 Hall", 7);
        }
        // The font is shared by all rounds and deleted after the loop, and GDI does not delete a
        // font that is still selected into a DC.
        SelectObject(reference.Dc(), old);
        std::vector<COLORREF> got = window->Capture(cell);
        EXPECT_TRUE(SamePixels(got, reference.Pixels(), w)) << c.what;
        EXPECT_EQ(0u, CountColour(got, RGB(0x40, 0x40, 0x40))) << c.what << ": no shadow";
        // Both images could be plain black and still match, so a minimum of text pixels is
        // required as well.
        EXPECT_GT(CountColour(got, c.colour), 50u) << c.what;
    }
    DeleteObject(font);
}

// The decoration is drawn into a DC owned by the test, whose objects and attributes are compared
// after each call. A caller may rely on getting its DC back unchanged in all of these.
TEST_F(DecorationFixture, TheDcIsLeftAsItWas) {
    Open(640, 480, Lattice(2, 2));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a 1 x 1 monochrome
    // bitmap, and one compatible with that would have no colours. At 400 x 300 it is larger than
    // the cell, which leaves room to look outside it.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = MakeFont(30);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Apart from OPAQUE, these differ from the values of a new DC, so resetting them to defaults
    // instead of restoring them would be noticed too.
    SetTextColor(dc, RGB(7, 8, 9));
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    SetBkColor(dc, RGB(10, 11, 12));
    SetBkMode(dc, OPAQUE);

    RECT cell = {0, 0, 320, 240};
    // The cases take the different paths: a picture without and with a fill colour, a message, and
    // neither of them, which shows the icon.
    struct Case {
        const char* what;
        BOOL picture;
        const char* message;
        COLORREF fill;
    } cases[] = {{"picture", TRUE, "", 0}, {"picture with a fill", TRUE, "", RGB(1, 0, 1)},
                 {"message", FALSE, "Lost", 0}, {"icon", FALSE, "", 0}};
    for (const Case& c : cases) {
        DisplayCellInfo info = PlainCellInfo();
        info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
        info.frameRate = 12;
        info.dot = TRUE;
        info.selected = TRUE;
        // The selection frame and the first zone also reach pixel (0, 0). Setting all three shows
        // that the highlight is drawn last there.
        info.highlighted = TRUE;
        info.zone1 = {0, 0, 5000, 5000};
        info.zone2 = {1000, 1000, 9000, 9000};
        info.letterbox = 1;
        info.name = "Hall";
        info.message = c.message;
        info.time = kTime;
        display->DrawCellDecoration(dc, 3, &cell, &info, c.picture, c.fill);
        EXPECT_EQ(font, GetCurrentObject(dc, OBJ_FONT)) << c.what;
        EXPECT_EQ(pen, GetCurrentObject(dc, OBJ_PEN)) << c.what;
        EXPECT_EQ(brush, GetCurrentObject(dc, OBJ_BRUSH)) << c.what;
        EXPECT_EQ(bitmap, GetCurrentObject(dc, OBJ_BITMAP)) << c.what;
        EXPECT_EQ(RGB(7, 8, 9), GetTextColor(dc)) << c.what;
        EXPECT_EQ(static_cast<UINT>(TA_BASELINE | TA_CENTER), GetTextAlign(dc)) << c.what;
        EXPECT_EQ(RGB(10, 11, 12), GetBkColor(dc)) << c.what;
        EXPECT_EQ(OPAQUE, GetBkMode(dc)) << c.what;
        EXPECT_EQ(RGB(0xA4, 0xA4, 0xA4), GetPixel(dc, 0, 0)) << c.what << ": the highlight frame wins";
    }
    // With a fill, the rest of the cell is painted in it.
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION;
    info.name = "Hall";
    RECT all = {0, 0, 400, 300};
    // White first, so that a pixel the fill never reached can be told from one it painted.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    display->DrawCellDecoration(dc, 3, &cell, &info, TRUE, RGB(0, 0, 200));
    EXPECT_EQ(RGB(0, 0, 200), GetPixel(dc, 160, 120));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 330, 120)) << "outside the cell";

    // The original objects go back in before the deletions, because GDI does not delete an object
    // while it is selected into a DC.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(DecorationFixture, RateTextIsBoundedAndSafe) {
    InitPalette();
    window.reset(new CTestWindow(320, 240));
    // A format that does not take exactly one int falls back to "%d", so
    // nothing reads past its argument; the text is cut at 49 characters.
    std::string longFormat = std::string(200, 'x') + "%d";
    // "%s" and "%n" want a pointer and "%d %d" a second int, so these fall back to "30". "%%d %i"
    // is accepted: its first part is only an escaped percent sign, so it gives "%d 30". In the
    // long format the cut comes before the number, which leaves 49 x's.
    struct Case {
        std::string format, text;
    } cases[] = {{"%d", "30"},          {"%d fps", "30 fps"}, {"%5d", "   30"},         {"%s", "30"},
                 {"%d %d", "30"},       {"%d%% of %n", "30"}, {"", "30"},            {"%%d %i", "%d 30"},
                 {longFormat, std::string(49, 'x')}};
    HFONT font = MakeFont(18);   // the cell is about the window's width: font 3
    SolidPicture picture(16, 16, 128, 128, 128);
    for (const Case& c : cases) {
        CDisplayVideoGDI gdi(window->Get(), {0, 0, 320, 240}, 0, nullptr, c.format.c_str());
        ASSERT_EQ(TRUE, gdi.Init());
        CDisplayPattern one;
        // No camera array is passed; channel 0 must still have a cell, as the drawing and the
        // lookup below use it.
        gdi.SetLayout(0, &one, nullptr);
        DisplayCellInfo info = PlainCellInfo();
        info.flags = DISPLAY_FRAME_RATE;
        info.frameRate = 30;
        gdi.DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
        RECT cell;
        gdi.GetCellRect(&cell, 0);
        int w = cell.right - cell.left, h = cell.bottom - cell.top;
        CReference reference(w, h, picture.Expected());
        reference.Shadowed(font, TA_BOTTOM | TA_LEFT, 10, h - 5, RGB(255, 255, 255), c.text);
        EXPECT_TRUE(SamePixels(window->Capture(cell), reference.Pixels(), w)) << "format '" << c.format << "'";
    }
    DeleteObject(font);
}

// One cycle creates a back-end, draws every kind of cell and releases it. Repeating it makes even
// one leaked object per cycle stand out in the process's count.
TEST(DisplayGdiObjectsTest, CreateAndReleaseLeaveNothingBehind) {
    InitPalette();
    CTestWindow window(320, 240);
    HDC screen = GetDC(nullptr);
    HBITMAP icons = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    CDisplayFactory* factory = nullptr;
    AttachNewObject(factory, new CDisplayFactory);
    CDisplayPattern pattern = Lattice(2, 2);
    int cameras[64];
    for (int i = 0; i < 64; ++i)
        cameras[i] = i;
    SolidPicture picture(32, 24, 81, 90, 240);
    const RECT rect = {0, 0, 320, 240};
    auto cycle = [&](int type) {
        factory->SetType(type);
        IDisplayVideo* display = factory->CreateDisplay(window.Get(), &rect, 0x101010, icons, "%d");
        // On failure this leaves only the lambda, so the remaining cycles still run.
        ASSERT_NE(nullptr, display);
        display->SetLayout(0, &pattern, cameras);
        display->FillBackground();
        DisplayCellInfo info = PlainCellInfo();
        info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
        info.frameRate = 25;
        info.dot = TRUE;
        info.selected = TRUE;
        info.zone1 = {0, 0, 5000, 5000};
        info.letterbox = 1;
        info.name = "Gate";
        info.time = kTime;
        display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
        info.message = "Lost";
        // Together with the picture before it and the cleared message after it, this takes a cycle
        // through the picture, message and icon paths, each of which may create its own pens,
        // brushes or fonts.
        display->DrawCell(1, 0, 0, nullptr, nullptr, &info);
        info.message = "";
        display->DrawCell(2, 0, 0, nullptr, nullptr, &info);
        factory->ReleaseDisplay(display);
    };
    cycle(0);   // warm-up: fonts, stock objects and caches the system keeps
    int before = CountGdiObjects();
    ASSERT_GT(before, 0) << "the count sees GDI objects at all";
    // i % 7 goes through types 0 to 6, and each of them is built at least 71 times.
    for (int i = 0; i < 500; ++i)
        cycle(i % 7);
    int after = CountGdiObjects();
    EXPECT_EQ(before, after) << "live GDI objects before and after 500 cycles";
    factory->Release();
    // The test owns the icon bitmap and deletes it only when no back-end or factory is left to use
    // it.
    DeleteObject(icons);
}
