// The GDI back-end's pixels, read back through the window's own DC.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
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

// Each colour is compared bit for bit with pixels read from the window, so a screen mode that
// rounds colour values would fail these tests.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGray = RGB(0xA4, 0xA4, 0xA4);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A window of w x h with a GDI back-end over all of it and a pattern laid over.
class GdiFixture : public ::testing::Test {
protected:
    // Builds the window first, then the back-end on its handle. It returns void because the ASSERT
    // macros need that, so the results go to the members. A null cameras puts camera n in cell n.
    void Open(int w, int h, CDisplayPattern pattern, const int* cameras = nullptr) {
        InitPalette();
        window.reset(new CTestWindow(w, h));
        ASSERT_NE(nullptr, window->Get());
        area = {0, 0, w, h};
        // The icon bitmap is handed over here, so a test that wants one must set icons before it
        // calls Open.
        display.reset(new CDisplayVideoGDI(window->Get(), area, GetDisplayBackgroundColor(), icons, "%d"));
        ASSERT_EQ(TRUE, display->Init());
        int identity[64];
        for (int i = 0; i < 64; ++i)
            identity[i] = i;
        display->SetLayout(0, &pattern, cameras ? cameras : identity);
    }
    // The back-end goes first because it works on the window's handle. The icon bitmap is deleted
    // after it, by the fixture, since the back-end does not delete it.
    void TearDown() override {
        display.reset();
        window.reset();
        if (icons)
            DeleteObject(icons);
    }
    RECT Cell(int channel) {
        RECT r;
        display->GetCellRect(&r, channel);
        return r;
    }
    // Pixels of a rectangle in window coordinates.
    std::vector<COLORREF> Grab(const RECT& r) { return window->Capture(r); }
    // Right and bottom edges are exclusive, so this rectangle holds exactly one pixel.
    COLORREF At(int x, int y) {
        RECT r = {x, y, x + 1, y + 1};
        return Grab(r)[0];
    }
    // Every pixel of the rectangle has the colour; reports the first miss.
    void ExpectFilled(const RECT& r, COLORREF colour, const char* what) {
        std::vector<COLORREF> pixels = Grab(r);
        int w = r.right - r.left;
        // Pixels come row by row, so index i is column i % w and row i / w. In a cell 319 wide
        // starting at (320, 0), i = 320 is reported as (321, 1). The return after the first miss
        // keeps a wrong cell from giving thousands of messages.
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != colour) {
                ADD_FAILURE() << what << ": pixel (" << r.left + static_cast<int>(i) % w << ", "
                              << r.top + static_cast<int>(i) / w << ") got " << ColorText(pixels[i]) << ", expected "
                              << ColorText(colour);
                return;
            }
        }
    }

    std::unique_ptr<CTestWindow> window;
    std::unique_ptr<CDisplayVideoGDI> display;
    HBITMAP icons = nullptr;
    RECT area;
};

// The largest second byte is 240, so adding up to 7 to it, as the 8 x 8 test does, still fits a
// BYTE.
const BYTE kColours[][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146},
                            {170, 166, 16}, {106, 202, 222}, {128, 128, 128}, {30, 100, 160}};

}  // namespace

TEST_F(GdiFixture, CellsOfTwoByTwoAndBackground) {
    Open(640, 480, Lattice(2, 2));
    display->FillBackground();
    DisplayCellInfo info = PlainCellInfo();
    std::vector<COLORREF> expected;
    // All four cells are drawn before the first is checked, so a cell that spills over an earlier
    // one is noticed.
    for (int channel = 0; channel < 4; ++channel) {
        SolidPicture picture(64, 48, kColours[channel][0], kColours[channel][1], kColours[channel][2]);
        display->DrawCell(channel, picture.w, picture.h, picture.planes, picture.pitches, &info);
        expected.push_back(picture.Expected());
    }
    const COLORREF background = RGB(0x3F, 0x41, 0x45);
    // Checked before the pixels, so that a changed background constant is reported as such and not
    // as badly painted gaps.
    ASSERT_EQ(background, GetDisplayBackgroundColor());
    for (int channel = 0; channel < 4; ++channel) {
        RECT cell = Cell(channel);
        ExpectFilled(cell, expected[channel], ("cell " + std::to_string(channel)).c_str());
    }
    // Each cell takes 640 / 2 = 320 columns and 480 / 2 = 240 rows, the last of which stays free.
    // Hence columns 319 and 639 and rows 239 and 479 keep the background.
    ExpectFilled({319, 0, 320, 480}, background, "the gap column");
    ExpectFilled({0, 239, 640, 240}, background, "the gap row");
    ExpectFilled({639, 0, 640, 480}, background, "the last column");
    ExpectFilled({0, 479, 640, 480}, background, "the last row");

    // Present and a channel no cell shows change nothing.
    std::vector<COLORREF> before = Grab(area);
    display->Present(0, TRUE);
    // This picture's colour differs from all four cells. Camera 9 sits in cell 9, which a 2 x 2
    // pattern lacks, so a stray draw would change the snapshot.
    SolidPicture other(64, 48, 16, 128, 128);
    display->DrawCell(9, other.w, other.h, other.planes, other.pitches, &info);
    EXPECT_TRUE(before == Grab(area));
}

TEST_F(GdiFixture, CellsOfEightByEight) {
    Open(640, 480, Lattice(8, 8));
    display->FillBackground();
    DisplayCellInfo info = PlainCellInfo();
    for (int channel = 0; channel < 64; ++channel) {
        const BYTE* c = kColours[channel % 8];
        // The eight colours repeat in each row, so the row number is added to the second byte to
        // tell rows apart. Channel 17 takes colour 1 with 54 + 2 = 56.
        SolidPicture picture(32, 24, c[0], static_cast<BYTE>(c[1] + channel / 8), c[2]);
        display->DrawCell(channel, picture.w, picture.h, picture.planes, picture.pitches, &info);
    }
    for (int channel = 0; channel < 64; ++channel) {
        const BYTE* c = kColours[channel % 8];
        // Built just for its expected colour; it is not drawn, so its size does not matter.
        SolidPicture picture(2, 2, c[0], static_cast<BYTE>(c[1] + channel / 8), c[2]);
        RECT cell = Cell(channel);
        EXPECT_EQ(79, cell.right - cell.left) << channel;
        EXPECT_EQ(59, cell.bottom - cell.top) << channel;
        ExpectFilled(cell, picture.Expected(), ("cell " + std::to_string(channel)).c_str());
        // cell.right and cell.bottom are exclusive, so they name the first gap column and row.
        // Cells are 80 - 1 = 79 wide and 60 - 1 = 59 high.
        EXPECT_EQ(GetDisplayBackgroundColor(), At(cell.right, cell.top)) << "gap right of cell " << channel;
        EXPECT_EQ(GetDisplayBackgroundColor(), At(cell.left, cell.bottom)) << "gap below cell " << channel;
    }
}

TEST_F(GdiFixture, SelectionHighlightAndDot) {
    Open(640, 480, Lattice(2, 2));
    SolidPicture picture(64, 48, 128, 128, 128);
    COLORREF fill = picture.Expected();
    struct Case {
        const char* what;
        BOOL selected, highlighted;
        COLORREF frame;
    } cases[] = {{"selected", TRUE, FALSE, kRed}, {"highlighted", FALSE, TRUE, kGray},
                 {"both: the highlight wins", TRUE, TRUE, kGray}, {"neither", FALSE, FALSE, fill}};
    for (const Case& c : cases) {
        DisplayCellInfo info = PlainCellInfo();
        info.selected = c.selected;
        info.highlighted = c.highlighted;
        // The same cell is redrawn without clearing, so each draw must also cover the frame of the
        // case before. The last case shows this: the grey frame has to give way to the picture.
        display->DrawCell(1, picture.w, picture.h, picture.planes, picture.pitches, &info);
        RECT cell = Cell(1);
        ExpectFilled({cell.left, cell.top, cell.right, cell.top + 1}, c.frame, c.what);
        ExpectFilled({cell.left, cell.bottom - 1, cell.right, cell.bottom}, c.frame, c.what);
        ExpectFilled({cell.left, cell.top, cell.left + 1, cell.bottom}, c.frame, c.what);
        ExpectFilled({cell.right - 1, cell.top, cell.right, cell.bottom}, c.frame, c.what);
        ExpectFilled({cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, fill, c.what);
    }

    DisplayCellInfo info = PlainCellInfo();
    info.dot = TRUE;
    display->DrawCell(1, picture.w, picture.h, picture.planes, picture.pitches, &info);
    RECT cell = Cell(1);
    // A 9 x 9 box that ends 6 pixels short of the cell's right and bottom edges. For cell 1, {320,
    // 0, 639, 239}, it is {624, 224, 633, 233} with its centre at (628, 228).
    RECT box = {cell.right - 15, cell.bottom - 15, cell.right - 6, cell.bottom - 6};
    std::vector<COLORREF> pixels = Grab(box);
    int red = 0;
    for (COLORREF p : pixels)
        red += p == kRed;
    // A circle of diameter 9 covers about 63 of the 81 pixels; the low limit leaves room for how
    // GDI rounds its edge.
    EXPECT_GT(red, 40) << "a filled 9 x 9 circle";
    EXPECT_EQ(kRed, At(box.left + 4, box.top + 4)) << "its centre";
    ExpectFilled({box.left - 1, box.top - 1, box.right + 1, box.top}, fill, "above the dot");
    ExpectFilled({box.left - 1, box.bottom, box.right + 1, box.bottom + 1}, fill, "below the dot");
    ExpectFilled({box.right, box.top, box.right + 1, box.bottom}, fill, "right of the dot");
}

TEST_F(GdiFixture, ZonesAlsoUnderLetterbox) {
    Open(401, 301, Lattice(1, 1));   // one cell of 400 x 300
    SolidPicture picture(64, 48, 128, 128, 128);
    COLORREF fill = picture.Expected();
    struct Case {
        const char* what;
        int letterbox;
        RECT pictureArea;
    } cases[] = {{"no letterbox", 0, {0, 0, 400, 300}},
                 {"bars top and bottom", 1, {0, 30, 400, 270}},
                 {"bars left and right", 2, {40, 0, 360, 300}}};
    for (const Case& c : cases) {
        DisplayCellInfo info = PlainCellInfo();
        info.letterbox = c.letterbox;
        // Zones are in ten-thousandths of the picture area, not of the cell. With bars top and
        // bottom, 5000 lands on row 30 + 240 / 2 = 150, and the zone's top edge on row 30 instead
        // of 0.
        info.zone1 = {0, 0, 5000, 5000};
        info.zone2 = {5000, 5000, 10000, 10000};
        display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
        const RECT& a = c.pictureArea;
        int midX = (a.left + a.right) / 2, midY = (a.top + a.bottom) / 2;
        ExpectFilled({a.left, a.top, midX, a.top + 1}, kWhite, c.what);
        ExpectFilled({a.left, a.top, a.left + 1, midY}, kWhite, c.what);
        ExpectFilled({a.left, midY - 1, midX, midY}, kWhite, c.what);
        ExpectFilled({midX - 1, a.top, midX, midY}, kWhite, c.what);
        // The second zone starts at the pixel where the first one ends, so the white edge is at
        // midX - 1 and the yellow one at midX.
        ExpectFilled({midX, midY, a.right, midY + 1}, kYellow, c.what);
        ExpectFilled({a.right - 1, midY, a.right, a.bottom}, kYellow, c.what);
        // The inside must still show the picture: a zone is an outline, not a filled area.
        ExpectFilled({a.left + 1, a.top + 1, midX - 1, midY - 1}, fill, c.what);
    }
    DisplayCellInfo info = PlainCellInfo();
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    ExpectFilled(Cell(0), fill, "empty zones draw nothing");
}

TEST_F(GdiFixture, LetterboxBarsOfA200By150Cell) {
    Open(201, 151, Lattice(1, 1));
    SolidPicture picture(64, 48, 145, 54, 34);
    RECT cell = Cell(0);
    ASSERT_EQ(200, cell.right - cell.left);
    ASSERT_EQ(150, cell.bottom - cell.top);
    DisplayCellInfo info = PlainCellInfo();
    info.letterbox = 1;
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    ExpectFilled({0, 0, 200, 15}, kBlack, "rows 0-14");
    ExpectFilled({0, 15, 200, 135}, picture.Expected(), "rows 15-134");
    ExpectFilled({0, 135, 200, 150}, kBlack, "rows 135-149");
    info.letterbox = 2;
    // Drawn over the first result, so the picture must now cover the middle of the old top and
    // bottom bars.
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    ExpectFilled({0, 0, 20, 150}, kBlack, "columns 0-19");
    ExpectFilled({20, 0, 180, 150}, picture.Expected(), "columns 20-179");
    ExpectFilled({180, 0, 200, 150}, kBlack, "columns 180-199");
}

TEST_F(GdiFixture, OddWidthCellIsPaintedInEveryColumn) {
    Open(202, 101, Lattice(1, 1));
    RECT cell = Cell(0);
    ASSERT_EQ(201, cell.right - cell.left);
    SolidPicture picture(64, 48, 41, 240, 110);
    DisplayCellInfo info = PlainCellInfo();
    // Filling first gives a column that the draw misses the background colour, which the check
    // below then reports.
    display->FillBackground();
    display->DrawCell(0, picture.w, picture.h, picture.planes, picture.pitches, &info);
    ExpectFilled(cell, picture.Expected(), "all 201 columns");
    ExpectFilled({201, 0, 202, 101}, GetDisplayBackgroundColor(), "the copy takes 201 columns");
}

TEST_F(GdiFixture, IconBranchStretchesTheIcon) {
    // A 4 x 4 icon bitmap in one colour, drawn stretched over a cell without
    // a picture.
    icons = SolidBitmap(4, 4, RGB(0, 200, 0));

    // Called after icons is set, because Open passes the bitmap to the back-end.
    Open(640, 480, Lattice(2, 2));
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
    info.frameRate = 25;
    info.name = "Gate";
    // Without a picture the size is 0 and the planes are null. The flags, rate and name above
    // would give texts, yet the cell must hold nothing but the icon.
    display->DrawCell(2, 0, 0, nullptr, nullptr, &info);
    ExpectFilled(Cell(2), RGB(0, 200, 0), "icon, no texts");
    info.live = FALSE;
    info.message = "ignored when not live";
    SolidPicture picture(64, 48, 81, 90, 240);
    display->DrawCell(3, picture.w, picture.h, picture.planes, picture.pitches, &info);
    ExpectFilled(Cell(3), RGB(0, 200, 0), "a picture of a channel that is not live");
    display.reset();
    // GetObjectType gives 0 for a deleted handle. The back-end is destroyed first so that a delete
    // in its destructor would show; TearDown then deletes the bitmap.
    EXPECT_EQ(OBJ_BITMAP, static_cast<int>(GetObjectType(icons))) << "the icon bitmap is not deleted";
}
