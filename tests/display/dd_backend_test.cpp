// The DirectDraw back-ends read back through the window's own DC: the YUY2
// back-end of types 3 and 4 on this machine's DirectDraw, the fallback chain
// of type 0, and through the DirectDraw stand-in what this Wine cannot show
// (YV12 uploads and the overlay) on memory-backed surfaces with recorded
// blits and overlay updates.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/display/display_factory.h"
#include "client/display/display_pattern.h"
#include "client/display/display_seams.h"
#include "client/display/display_video_dx.h"
#include "client/display/display_video_ovr.h"
#include "client/display/display_video_yuv12.h"
#include "client/display/display_video_yuy2.h"
#include "dd_test_double.h"
#include "dd_test_window.h"
#include "display_test_util.h"
#include "display_test_window.h"
#include "surface_fixture.h"
#include "runtime/imaging/imaging.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/settings/time_utils.h"

namespace {

constexpr int kX = 100, kY = 80;   // screen position of the test windows
constexpr COLORREF kKey = 0xFF00FF;
constexpr int kTolerance = 2;   // of a colour channel, against this machine's own YUY2 blit



DWORD g_tick = 1;
DWORD TestTick() {
    return g_tick;
}

// The colour this machine's DirectDraw gives a YUY2 picture of one colour
// stretched into an RGB surface.
COLORREF WineYuy2Color(IDirectDraw7* dd, BYTE y, BYTE u, BYTE v) {
    CDDSurface yuy2, rgb;
    if (!yuy2.CreateOffscreenYuy2(dd, 16, 16) || !rgb.CreateOffscreenRgb(dd, 8, 8))
        return CLR_INVALID;
    DDSURFACEDESC2 desc;
    if (!yuy2.Lock(&desc))
        return CLR_INVALID;
    for (int r = 0; r < 16; ++r) {
        BYTE* p = static_cast<BYTE*>(desc.lpSurface) + r * desc.lPitch;
        for (int x = 0; x < 8; ++x) {
            p[4 * x] = y;
            p[4 * x + 1] = u;
            p[4 * x + 2] = y;
            p[4 * x + 3] = v;
        }
    }
    yuy2.Unlock();
    RECT d = {0, 0, 8, 8}, s = {0, 0, 16, 16};
    rgb.Blt(&d, yuy2, &s);
    HDC dc = nullptr;
    if (FAILED(rgb.Get()->GetDC(&dc)))
        return CLR_INVALID;
    COLORREF c = GetPixel(dc, 4, 4);
    rgb.Get()->ReleaseDC(dc);
    return c;
}

// A picture whose left half has luma `left` and right half `right`.
struct SplitPicture : SolidPicture {
    SplitPicture(int w, int h, BYTE left, BYTE right) : SolidPicture(w, h, left, 128, 128) {
        for (int y = 0; y < h; ++y)
            memset(&luma[static_cast<size_t>(y) * w + w / 2], right, w - w / 2);
    }
};

// A back-end made by a factory of the given type in a child window of w x h
// at (kX, kY) on the screen, laid out with a pattern.
class BackEndFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitPalette();
        ResetDdWorld();
        CDisplaySeams seams;
        seams.tickCount = TestTick;
        SetDisplaySeams(seams);
        ASSERT_TRUE(CreateDirectDraw(&m_dd, CDdTestWindow::Host()));
    }
    void TearDown() override {
        Close();
        ReleaseDirectDraw(&m_dd);
        SetDisplaySeams(CDisplaySeams());
        ResetDdWorld();
        if (icons)
            DeleteObject(icons);
    }
    void Open(int type, int w, int h, CDisplayPattern pattern, int patternIndex = 1, int x = kX, int y = kY) {
        Close();
        window.reset(new CDdTestWindow(x, y, w, h));
        area = {0, 0, w, h};
        factory.SetType(type);
        display = factory.CreateDisplay(window->Get(), &area, GetDisplayBackgroundColor(), icons, "%d");
        ASSERT_NE(nullptr, display);
        int identity[64];
        for (int i = 0; i < 64; ++i)
            identity[i] = i;
        display->SetLayout(patternIndex, &pattern, cameras ? cameras : identity);
    }
    void Close() {
        if (display)
            factory.ReleaseDisplay(display);
        display = nullptr;
        window.reset();
    }
    CDisplayVideoDX* Dx() { return static_cast<CDisplayVideoDX*>(static_cast<CDisplayVideo*>(display)); }
    CDisplayVideoOVR* Ovr() { return static_cast<CDisplayVideoOVR*>(static_cast<CDisplayVideo*>(display)); }
    RECT Cell(int channel) {
        RECT r;
        display->GetCellRect(&r, channel);
        return r;
    }
    std::vector<COLORREF> Grab(const RECT& r) { return CTestWindow::CaptureDc(GetDC(window->Get()), r, window->Get()); }
    COLORREF At(int x, int y) { return Grab({x, y, x + 1, y + 1})[0]; }
    COLORREF Shown(COLORREF c) {
        auto found = m_shown.find(c);
        if (found != m_shown.end())
            return found->second;
        return m_shown[c] = SurfaceColor(m_dd, c);
    }
    // Every pixel of the rectangle within `tolerance` of the colour.
    void ExpectFilled(const RECT& r, COLORREF colour, const std::string& what, int tolerance = 0) {
        std::vector<COLORREF> pixels = Grab(r);
        int w = r.right - r.left;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (!ColorNear(pixels[i], colour, tolerance)) {
                ADD_FAILURE() << what << ": pixel (" << r.left + static_cast<int>(i) % w << ", "
                              << r.top + static_cast<int>(i) / w << ") got " << ColorText(pixels[i])
                              << ", expected " << ColorText(colour);
                return;
            }
        }
    }
    // Compares the window at (x, y) with the first h rows of a reference text
    // w pixels wide: its text pixels in their colours, the rest `fill`.
    // Returns the text pixels compared.
    int ExpectText(const std::vector<COLORREF>& reference, int w, int h, int x, int y, COLORREF fill,
                   const std::string& what) {
        std::vector<COLORREF> shown = Grab({x, y, x + w, y + h});
        int text = 0;
        for (int i = 0; i < w * h; ++i) {
            bool isKey = reference[static_cast<size_t>(i)] == kKey;
            COLORREF want = isKey ? fill : Shown(reference[static_cast<size_t>(i)]);
            if (!ColorNear(shown[static_cast<size_t>(i)], want, isKey ? kTolerance : 0)) {
                ADD_FAILURE() << what << ": pixel (" << i % w << ", " << i / w << ") got "
                              << ColorText(shown[static_cast<size_t>(i)]) << ", expected " << ColorText(want);
                return text;
            }
            text += !isKey;
        }
        return text;
    }
    void Draw(int channel, SolidPicture& picture, const DisplayCellInfo& info) {
        display->DrawCell(channel, picture.w, picture.h, picture.planes, picture.pitches, &info);
    }

    IDirectDraw7* m_dd = nullptr;
    std::map<COLORREF, COLORREF> m_shown;
    CDisplayFactory factory;
    std::unique_ptr<CDdTestWindow> window;
    IDisplayVideo* display = nullptr;
    HBITMAP icons = nullptr;
    const int* cameras = nullptr;
    RECT area = {};
};

const BYTE kColours[][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146},
                            {170, 166, 16}, {106, 202, 222}, {128, 128, 128}, {30, 100, 160}};

// The 16-bit run names its depth, so it cannot pass on another screen.
TEST(DdBackEndScreen, HasTheDepthAskedFor) {
    const char* bits = getenv("TARN_SCREEN_BITS");
    EXPECT_EQ(bits ? atoi(bits) : 32, ScreenBits());
}

// ---------------------------------------------------------------------------
// Types 3 and 4: the YUY2 back-end on this machine's DirectDraw.

class Yuy2Scenes : public BackEndFixture, public ::testing::WithParamInterface<int> {
protected:
    void OpenYuy2(int w, int h, CDisplayPattern pattern) {
        Open(GetParam(), w, h, pattern);
        ASSERT_STREQ(L"Display type: DIRECTX/YUY2(fastest)", display->GetDescription());
        ASSERT_TRUE(Dx()->IsInitialised());
    }
    COLORREF Expected(SolidPicture& p) { return WineYuy2Color(m_dd, p.luma[0], p.cb[0], p.cr[0]); }
};

TEST_P(Yuy2Scenes, CellsBackgroundAndPresent) {
    OpenYuy2(640, 480, Lattice(2, 2));
    window->Paint(RGB(0, 0, 0));
    display->FillBackground();
    DisplayCellInfo info = PlainCellInfo();
    std::vector<COLORREF> expected;
    for (int channel = 0; channel < 4; ++channel) {
        SolidPicture picture(64, 48, kColours[channel][0], kColours[channel][1], kColours[channel][2]);
        Draw(channel, picture, info);
        expected.push_back(Expected(picture));
    }
    for (int channel = 0; channel < 4; ++channel)
        ExpectFilled(Cell(channel), expected[channel], "cell " + std::to_string(channel), kTolerance);
    // The background is in the back buffer; only a forced Present shows it.
    display->Present(-1, FALSE);
    display->Present(2, FALSE);
    ExpectFilled({319, 0, 320, 480}, RGB(0, 0, 0), "the gap before a forced Present");
    display->Present(-1, TRUE);
    const COLORREF background = Shown(GetDisplayBackgroundColor());
    ExpectFilled({319, 0, 320, 480}, background, "the gap column");
    ExpectFilled({0, 239, 640, 240}, background, "the gap row");
    ExpectFilled({639, 0, 640, 480}, background, "the last column");
    for (int channel = 0; channel < 4; ++channel)
        ExpectFilled(Cell(channel), expected[channel], "cell after Present " + std::to_string(channel), kTolerance);
}

TEST_P(Yuy2Scenes, CellsOfEightByEight) {
    OpenYuy2(640, 480, Lattice(8, 8));
    display->FillBackground();
    display->Present(-1, TRUE);
    DisplayCellInfo info = PlainCellInfo();
    for (int channel = 0; channel < 64; ++channel) {
        const BYTE* c = kColours[channel % 8];
        SolidPicture picture(32, 24, c[0], static_cast<BYTE>(c[1] + channel / 8), c[2]);
        Draw(channel, picture, info);
    }
    for (int channel = 0; channel < 64; ++channel) {
        const BYTE* c = kColours[channel % 8];
        COLORREF expected = WineYuy2Color(m_dd, c[0], static_cast<BYTE>(c[1] + channel / 8), c[2]);
        RECT cell = Cell(channel);
        ExpectFilled(cell, expected, "cell " + std::to_string(channel), kTolerance);
        EXPECT_EQ(Shown(GetDisplayBackgroundColor()), At(cell.right, cell.top)) << "gap right of cell " << channel;
    }
}

TEST_P(Yuy2Scenes, FramesDotAndZonesInProbedColours) {
    OpenYuy2(641, 481, Lattice(2, 2));
    SolidPicture picture(64, 48, 128, 128, 128);
    COLORREF fill = Expected(picture);
    struct Case {
        const char* what;
        BOOL selected, highlighted;
        COLORREF frame;
    } cases[] = {{"selected", TRUE, FALSE, 0x0000FF},
                 {"highlighted", FALSE, TRUE, 0x808080},
                 {"both: the highlight wins", TRUE, TRUE, 0x808080}};
    for (const Case& c : cases) {
        DisplayCellInfo info = PlainCellInfo();
        info.selected = c.selected;
        info.highlighted = c.highlighted;
        Draw(1, picture, info);
        RECT cell = Cell(1);
        COLORREF frame = Shown(c.frame);
        ExpectFilled({cell.left, cell.top, cell.right, cell.top + 1}, frame, c.what);
        ExpectFilled({cell.left, cell.bottom - 1, cell.right, cell.bottom}, frame, c.what);
        ExpectFilled({cell.left, cell.top, cell.left + 1, cell.bottom}, frame, c.what);
        ExpectFilled({cell.right - 1, cell.top, cell.right, cell.bottom}, frame, c.what);
        ExpectFilled({cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, fill, c.what, kTolerance);
    }

    // The keyed dot: only the disc shows over the picture.
    DisplayCellInfo info = PlainCellInfo();
    info.dot = TRUE;
    Draw(1, picture, info);
    RECT cell = Cell(1);
    RECT box = {cell.right - 15, cell.bottom - 15, cell.right - 6, cell.bottom - 6};
    EXPECT_EQ(Shown(0x2020FF), At(box.left + 4, box.top + 4)) << "the disc's centre";
    EXPECT_TRUE(ColorNear(fill, At(box.left, box.top), kTolerance)) << "the dot's corner is keyed out";
    EXPECT_TRUE(ColorNear(fill, At(box.right - 1, box.bottom - 1), kTolerance)) << "the dot's corner is keyed out";
    std::vector<COLORREF> pixels = Grab(box);
    EXPECT_EQ(0, std::count(pixels.begin(), pixels.end(), Shown(kKey))) << "no key colour";

    // Zones: yellow frames on a dark-gray shadow, on the letterboxed area.
    for (int letterbox = 0; letterbox <= 2; ++letterbox) {
        std::string what = "letterbox " + std::to_string(letterbox);
        DisplayCellInfo zoned = PlainCellInfo();
        zoned.letterbox = letterbox;
        zoned.zone1 = {0, 0, 5000, 5000};
        zoned.zone2 = {5000, 5000, 10000, 10000};
        Draw(0, picture, zoned);
        RECT c = Cell(0), a = c;
        int cw = c.right - c.left, ch = c.bottom - c.top;
        if (letterbox == 1) {
            a.top += ch / 10;
            a.bottom -= ch / 10;
            ExpectFilled({c.left, c.top, c.right, a.top}, Shown(0), what + ": the top bar");
            // Below the zone's shadow row.
            ExpectFilled({c.left, a.bottom + 1, c.right, c.bottom}, Shown(0), what + ": the bottom bar");
        } else if (letterbox == 2) {
            a.left += cw / 10;
            a.right -= cw / 10;
            ExpectFilled({c.left, c.top, a.left, c.bottom}, Shown(0), what + ": the left bar");
        }
        const RECT units = {0, 0, 10000, 10000};
        RECT z1, z2;
        MapRect(&z1, 0, 0, 5000, 5000, &units, &a);
        MapRect(&z2, 5000, 5000, 10000, 10000, &units, &a);
        COLORREF yellow = Shown(0x00FFFF), dark = Shown(0x404040);
        ExpectFilled({z1.left, z1.top, z1.right, z1.top + 1}, yellow, what + ": zone 1 top");
        ExpectFilled({z1.left, z1.top, z1.left + 1, z1.bottom}, yellow, what + ": zone 1 left");
        ExpectFilled({z1.left + 1, z1.bottom, z1.right, z1.bottom + 1}, dark, what + ": zone 1 shadow below");
        ExpectFilled({z1.right, z1.top + 1, z1.right + 1, z1.bottom}, dark, what + ": zone 1 shadow right");
        ExpectFilled({z2.left, z2.top, z2.right, z2.top + 1}, yellow, what + ": zone 2 top");
        ExpectFilled({z2.right - 1, z2.top, z2.right, z2.bottom}, yellow, what + ": zone 2 right");
        ExpectFilled({z1.left + 2, z1.top + 2, z1.right - 2, z1.bottom - 2}, fill, what + ": inside zone 1",
                     kTolerance);
    }
}

TEST_P(Yuy2Scenes, LetterboxBarsOfA200By150Cell) {
    OpenYuy2(201, 151, Lattice(1, 1));
    SolidPicture picture(64, 48, 145, 54, 34);
    COLORREF fill = Expected(picture);
    DisplayCellInfo info = PlainCellInfo();
    info.letterbox = 1;
    Draw(0, picture, info);
    ExpectFilled({0, 0, 200, 15}, Shown(0), "rows 0-14");
    ExpectFilled({0, 15, 200, 135}, fill, "rows 15-134", kTolerance);
    ExpectFilled({0, 135, 200, 150}, Shown(0), "rows 135-149");
    info.letterbox = 2;
    Draw(0, picture, info);
    ExpectFilled({0, 0, 20, 150}, Shown(0), "columns 0-19");
    ExpectFilled({20, 0, 180, 150}, fill, "columns 20-179", kTolerance);
    ExpectFilled({180, 0, 200, 150}, Shown(0), "columns 180-199");
}

TEST_P(Yuy2Scenes, MessageAndIcon) {
    // Pure green: the same in every screen format.
    icons = SolidBitmap(4, 4, RGB(0, 255, 0));
    OpenYuy2(640, 480, Lattice(2, 2));

    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
    info.frameRate = 25;
    info.name = "Gate";
    display->DrawCell(2, 0, 0, nullptr, nullptr, &info);
    ExpectFilled(Cell(2), Shown(RGB(0, 255, 0)), "icon, no texts");
    info.live = FALSE;
    info.message = "ignored when not live";
    SolidPicture picture(64, 48, 81, 90, 240);
    Draw(3, picture, info);
    ExpectFilled(Cell(3), Shown(RGB(0, 255, 0)), "a picture of a channel that is not live");

    // A message: black cell, the text in gray for colour index 0, centred.
    info = PlainCellInfo();
    info.colorIndex = 0;
    info.message = "NO SIGNAL";
    display->DrawCell(0, 0, 0, nullptr, nullptr, &info);
    RECT cell = Cell(0);
    std::vector<COLORREF> pixels = Grab(cell);
    int w = cell.right - cell.left;
    int gray = 0, shadow = 0, other = 0, minX = w, maxX = -1, minY = 1 << 20, maxY = -1;
    const COLORREF messageGray = Shown(0x808080), shadowGray = Shown(0x404040), black = Shown(0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
        if (pixels[i] == messageGray) {
            ++gray;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        } else if (pixels[i] == shadowGray) {
            ++shadow;
        } else if (pixels[i] != black) {
            ++other;
        }
    }
    EXPECT_GT(gray, 20) << "the message in gray";
    EXPECT_GT(shadow, 5) << "over its shadow";
    EXPECT_EQ(0, other) << "on black, the key colour keyed out";
    EXPECT_NEAR((minX + maxX) / 2, w / 2, 4) << "centred across";
    EXPECT_NEAR((minY + maxY) / 2, (cell.bottom - cell.top) / 2, 4) << "centred down";
}

// A text rendered the way the back-end renders it: the key colour around a
// 0x404040 shadow one pixel down and right, the text over it.
std::vector<COLORREF> ReferenceText(HFONT font, const char* text, COLORREF colour, int w, int h, UINT format) {
    CTestWindow::Pump();
    CReference reference(w, h, kKey);
    HDC dc = reference.Dc();
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT r = {0, 0, w, h};
    RECT shadow = {1, 1, w + 1, h + 1};
    SetTextColor(dc, 0x404040);
    DrawTextA(dc, text, -1, &shadow, format);
    SetTextColor(dc, colour);
    DrawTextA(dc, text, -1, &r, format);
    SelectObject(dc, oldFont);
    return reference.Pixels();
}

TEST_P(Yuy2Scenes, TextsMatchAReferenceRendering) {
    OpenYuy2(640, 480, Lattice(2, 2));
    SolidPicture picture(64, 48, 41, 240, 110);
    COLORREF fill = Expected(picture);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
    info.name = "Gate";
    info.colorIndex = 3;
    info.frameRate = 24.5;
    info.time = 133500000000000000LL;   // 2024
    Draw(1, picture, info);
    RECT cell = Cell(1);
    CDisplayVideoDX* dx = Dx();
    HFONT font = dx->GetFont(dx->ChooseFont(cell.right - cell.left));
    int step = dx->LineStep(dx->ChooseFont(cell.right - cell.left));
    CCellTextSurfaces& texts = dx->TextSurfaces(1);
    int cw = texts.Caption().Width(), th = texts.Caption().Height(), tw = texts.Time().Width();
    std::vector<COLORREF> caption = ReferenceText(font, "C2 Gate", 0xFFFFFF, cw, th, DT_LEFT);
    EXPECT_GT(ExpectText(caption, cw, th, cell.left + 5, cell.top + 5, fill, "caption"), 30);
    char text[64];
    ASSERT_TRUE(FormatTimeText(info.time, text, sizeof text));
    std::vector<COLORREF> time = ReferenceText(font, text, 0xFFFFFF, tw, th, DT_RIGHT);
    // Only the time's own line: the date's line begins below it.
    EXPECT_GT(ExpectText(time, tw, step, cell.right - tw - 5, cell.top + 5, fill, std::string("time ") + text), 30);
    ASSERT_TRUE(FormatDateText(info.time, text, sizeof text));
    std::vector<COLORREF> date = ReferenceText(font, text, 0xFFFFFF, cw, th, DT_RIGHT);
    EXPECT_GT(ExpectText(date, cw, th, cell.right - cw - 5, cell.top + step + 5, fill, std::string("date ") + text),
              30);
    std::vector<COLORREF> rate = ReferenceText(font, "25", 0xFFFFFF, tw, th, DT_LEFT);
    EXPECT_GT(ExpectText(rate, tw, th, cell.left + 5, cell.bottom - step - 5, fill, "rate 25 at 24.5"), 10);
    std::vector<COLORREF> pixels = Grab(cell);
    EXPECT_EQ(0, std::count(pixels.begin(), pixels.end(), Shown(kKey))) << "no key colour shows";

    // No rate at 0; channel 40 is captioned 9.
    info.frameRate = 0;
    info.flags = DISPLAY_CAPTION | DISPLAY_FRAME_RATE;
    int forty[64];
    for (int i = 0; i < 64; ++i)
        forty[i] = i;
    forty[2] = 40;
    forty[40] = 2;
    CDisplayPattern pattern = Lattice(2, 2);
    display->SetLayout(1, &pattern, forty);
    Draw(40, picture, info);
    cell = Cell(40);
    std::vector<COLORREF> nine = ReferenceText(font, "C9 Gate", 0xFFFFFF, cw, th, DT_LEFT);
    EXPECT_GT(ExpectText(nine, cw, th, cell.left + 5, cell.top + 5, fill, "channel 40 as C9"), 30);
    ExpectFilled({cell.left, cell.bottom - 40, cell.right, cell.bottom}, fill, "no rate text at 0", kTolerance);
}

TEST_P(Yuy2Scenes, SmallCellsShowNoTexts) {
    struct Case {
        int w, h;
        bool texts;
    } cases[] = {{101, 201, false}, {201, 101, false}, {102, 102, true}};
    for (const Case& c : cases) {
        OpenYuy2(c.w, c.h, Lattice(1, 1));
        SolidPicture picture(64, 48, 41, 240, 110);
        COLORREF fill = Expected(picture);
        DisplayCellInfo info = PlainCellInfo();
        info.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
        info.name = "Gate";
        info.frameRate = 25;
        info.dot = TRUE;
        Draw(0, picture, info);
        RECT cell = Cell(0);
        std::vector<COLORREF> pixels = Grab(cell);
        int differing = 0;
        for (COLORREF p : pixels)
            differing += !ColorNear(p, fill, kTolerance) && p != Shown(0x2020FF) && p != Shown(0x4040FF);
        std::string what = std::to_string(cell.right - cell.left) + " x " + std::to_string(cell.bottom - cell.top);
        if (c.texts)
            EXPECT_GT(differing, 50) << what;
        else
            EXPECT_EQ(0, differing) << what << ": only the picture and the dot";
    }
}

TEST_P(Yuy2Scenes, RenamedCameraRendersItsCaptionAgain) {
    OpenYuy2(640, 480, Lattice(2, 2));
    SolidPicture picture(64, 48, 41, 240, 110);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION;
    info.name = "Gate";
    CDDSurface& caption = Dx()->TextSurfaces(0).Caption();
    Draw(0, picture, info);
    unsigned first = caption.RenderCount();
    for (int i = 0; i < 5; ++i)
        Draw(0, picture, info);
    EXPECT_EQ(first, caption.RenderCount()) << "an unchanged caption is only blitted";
    info.name = "Gate 2";
    Draw(0, picture, info);
    EXPECT_EQ(first + 1, caption.RenderCount()) << "a new name renders once";
    Draw(0, picture, info);
    EXPECT_EQ(first + 1, caption.RenderCount());
    RECT cell = Cell(0);
    CDisplayVideoDX* dx = Dx();
    std::vector<COLORREF> reference = ReferenceText(dx->GetFont(dx->ChooseFont(cell.right - cell.left)), "C1 Gate 2",
                                                    0xFFFFFF, caption.Width(), caption.Height(), DT_LEFT);
    EXPECT_GT(ExpectText(reference, caption.Width(), caption.Height(), cell.left + 5, cell.top + 5,
                         Expected(picture), "renamed caption"),
              30);
}

TEST_P(Yuy2Scenes, LargerPictureGrowsTheSurface) {
    OpenYuy2(640, 480, Lattice(2, 2));
    CDDSurface& surface = static_cast<CDisplayVideoYUY2*>(Dx())->PictureSurface();
    EXPECT_EQ(320, surface.Width());
    EXPECT_EQ(240, surface.Height());
    DisplayCellInfo info = PlainCellInfo();
    struct Step {
        int w, h, sw, sh;
    } steps[] = {{176, 144, 320, 240}, {704, 576, 704, 576}, {352, 288, 704, 576}, {800, 300, 800, 300},
                 {351, 287, 800, 300}};
    for (const Step& s : steps) {
        SolidPicture picture(s.w, s.h, 145, 54, 34);
        Draw(0, picture, info);
        EXPECT_EQ(s.sw, surface.Width()) << s.w << " x " << s.h;
        EXPECT_EQ(s.sh, surface.Height()) << s.w << " x " << s.h;
        ExpectFilled(Cell(0), Expected(picture), std::to_string(s.w) + " x " + std::to_string(s.h), kTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Types3And4, Yuy2Scenes, ::testing::Values(3, 4));

// ---------------------------------------------------------------------------
// The chain of type 0 and the types that cannot work here.

TEST_F(BackEndFixture, TypeZeroEndsOnYuy2AndNeverWritesYv12Chroma) {
    InstallDdTestDouble();
    // This Wine's YV12 surfaces hold the luma plane only.
    DdWorld().guardedYv12Lock = true;
    Open(0, 320, 240, Lattice(1, 1));
    EXPECT_STREQ(L"Display type: DIRECTX/YUY2(fastest)", display->GetDescription());
    EXPECT_EQ(1, DdWorld().created[DD_YV12]) << "the YUV12 back-end made its surface";
    EXPECT_TRUE(DdWorld().Live(DD_YV12).empty()) << "and was released";
    EXPECT_EQ(1, DdWorld().liveDirectDraws);
    EXPECT_EQ(2, DdWorld().directDrawsMade);
    SolidPicture picture(64, 48, 81, 90, 240);
    Draw(0, picture, PlainCellInfo());
    ExpectFilled(Cell(0), WineYuy2Color(m_dd, 81, 90, 240), "the YUY2 back-end draws", kTolerance);
}

TEST_F(BackEndFixture, OverlayAndYv12TypesDrawNothingHere) {
    for (int type : {1, 2}) {
        Open(type, 320, 240, Lattice(2, 2));
        window->Paint(RGB(10, 200, 30));
        const COLORREF painted = At(0, 0);   // as this screen stores it
        display->FillBackground();
        SolidPicture picture(64, 48, 81, 90, 240);
        DisplayCellInfo info = PlainCellInfo();
        info.force = TRUE;
        info.selected = TRUE;
        Draw(0, picture, info);
        display->Present(-1, TRUE);
        ExpectFilled(area, painted, "type " + std::to_string(type) + " draws nothing");
    }
}

TEST_F(BackEndFixture, TypeZeroWalksTheChainReleasingEachFailure) {
    InstallDdTestDouble();
    struct Case {
        const char* what;
        bool memoryYv12, failYv12, failYuy2, memoryOverlay, failOverlay;
        const wchar_t* description;
        int directDraws;   // made in the walk
        int liveSurfaces;  // of the one handed out
    } cases[] = {
        {"YV12 that works", true, false, false, false, false, L"Display type: DIRECTX/YUV12(fastest)", 1, 260},
        {"no YV12", false, true, false, false, false, L"Display type: DIRECTX/YUY2(fastest)", 2, 260},
        {"no YV12 or YUY2", false, true, true, true, false, L"Display type: OVERLAY(fastest)", 3, 2},
        {"nothing", false, true, true, false, true, L"Display type: GDI(slowest)", 3, 0},
    };
    for (const Case& c : cases) {
        Close();
        ResetDdWorld();
        DdWorld().memory[DD_YV12] = c.memoryYv12;
        DdWorld().fail[DD_YV12] = c.failYv12;
        DdWorld().fail[DD_YUY2] = c.failYuy2;
        DdWorld().memory[DD_OVERLAY] = c.memoryOverlay;
        DdWorld().fail[DD_OVERLAY] = c.failOverlay;
        Open(0, 320, 240, Lattice(1, 1));
        EXPECT_STREQ(c.description, display->GetDescription()) << c.what;
        EXPECT_EQ(c.directDraws, DdWorld().directDrawsMade) << c.what;
        EXPECT_EQ(c.liveSurfaces ? 1 : 0, DdWorld().liveDirectDraws) << c.what << ": the failed ones released theirs";
        EXPECT_EQ(c.liveSurfaces, DdWorld().liveSurfaces) << c.what;
        Close();
        EXPECT_EQ(0, DdWorld().liveDirectDraws) << c.what;
        EXPECT_EQ(0, DdWorld().liveSurfaces) << c.what;
    }
}

TEST_F(BackEndFixture, LostSurfacesAreRestoredAndTheCellRedrawn) {
    InstallDdTestDouble();
    Open(3, 320, 240, Lattice(1, 1));
    SolidPicture picture(64, 48, 41, 240, 110);
    COLORREF fill = WineYuy2Color(m_dd, 41, 240, 110);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION;
    info.name = "Gate";
    Draw(0, picture, info);
    CDDSurface& caption = Dx()->TextSurfaces(0).Caption();
    unsigned renders = caption.RenderCount();
    window->Paint(RGB(0, 0, 0));
    DdWorld().ClearRecords();
    static_cast<CTestSurface*>(caption.Get())->LoseOnce();
    static_cast<CTestSurface*>(Dx()->BackBuffer().Get())->LoseOnce();
    Draw(0, picture, info);
    EXPECT_EQ(2, DdWorld().restores) << "back buffer and caption restored";
    EXPECT_EQ(renders + 1, caption.RenderCount()) << "the lost caption is rendered again";
    RECT cell = Cell(0);
    ExpectFilled({cell.left, cell.bottom - 50, cell.right, cell.bottom}, fill, "the cell redrawn", kTolerance);
    Draw(0, picture, info);
    EXPECT_EQ(renders + 1, caption.RenderCount());

    // A lost dot is drawn again before it is blitted.
    info.dot = TRUE;
    static_cast<CTestSurface*>(Dx()->DotSurface().Get())->LoseOnce();
    Draw(0, picture, info);
    EXPECT_EQ(Shown(0x2020FF), At(cell.right - 11, cell.bottom - 11)) << "the dot after its surface was lost";
}

// ---------------------------------------------------------------------------
// The YV12 back-end on memory-backed YV12 surfaces.

class Yv12Upload : public BackEndFixture {
protected:
    void OpenYv12(int w, int h) {
        InstallDdTestDouble();
        DdWorld().memory[DD_YV12] = true;
        Open(2, w, h, Lattice(1, 1));
        ASSERT_STREQ(L"Display type: DIRECTX/YUV12(fastest)", display->GetDescription());
        ASSERT_TRUE(Dx()->IsInitialised());
        DdWorld().ClearRecords();
    }
    CTestSurface* Picture() {
        return static_cast<CTestSurface*>(static_cast<CDisplayVideoYUV12*>(Dx())->PictureSurface().Get());
    }
    // The last blit out of the YV12 surface.
    const DdBlitRecord* LastYv12Blit() {
        const DdBlitRecord* last = nullptr;
        for (const DdBlitRecord& b : DdWorld().blits)
            if (b.srcKind == DD_YV12)
                last = &b;
        return last;
    }
    BYTE LumaAt(int x, int y) { return Picture()->Memory()[y * Picture()->Pitch() + x]; }
};

TEST_F(Yv12Upload, VBeforeUAndCopiedAtFullSize) {
    OpenYv12(321, 241);   // one cell of 320 x 240
    SolidPicture picture(64, 48, 100, 50, 200);
    Draw(0, picture, PlainCellInfo());
    CTestSurface* s = Picture();
    ASSERT_NE(nullptr, s);
    int p = s->Pitch(), h = s->Height();
    EXPECT_EQ(100, s->Memory()[0]);
    EXPECT_EQ(200, s->Memory()[p * h]) << "V first";
    EXPECT_EQ(50, s->Memory()[p * h + p * h / 4]) << "then U";
    EXPECT_EQ(200, s->Memory()[p * h + (p / 2) * 23 + 31]) << "the V plane's last copied sample";
    const DdBlitRecord* b = LastYv12Blit();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(DD_OK, b->result);
    EXPECT_TRUE(SameRect(b->src, {0, 0, 64, 48}));
    EXPECT_TRUE(SameRect(b->dst, {0, 0, 320, 240}));
    // The stand-in converts what the surface holds, as a driver would.
    ExpectFilled(Cell(0), Shown(DdYuvToColor(100, 50, 200)), "the picture converted with V and U in place", 1);
}

TEST_F(Yv12Upload, ScaledInSoftwareWhenShrunkBelowHalfItsArea) {
    OpenYv12(177, 145);   // one cell of 176 x 144
    SplitPicture picture(704, 576, 50, 200);
    Draw(0, picture, PlainCellInfo());
    EXPECT_EQ(704, Picture()->Width());
    const DdBlitRecord* b = LastYv12Blit();
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(SameRect(b->src, {0, 0, 176, 144})) << "0.5 x 703 x 575 exceeds 176 x 144";
    EXPECT_EQ(50, LumaAt(10, 70));
    EXPECT_EQ(200, LumaAt(170, 70));
    EXPECT_EQ(0, LumaAt(180, 70)) << "nothing past the scaled picture";
}

TEST_F(Yv12Upload, SurfaceKeepsTo2048Columns) {
    OpenYv12(321, 241);
    SplitPicture picture(2560, 100, 50, 200);
    Draw(0, picture, PlainCellInfo());
    EXPECT_EQ(2048, Picture()->Width());
    EXPECT_EQ(100, Picture()->Height());
    const DdBlitRecord* b = LastYv12Blit();
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(SameRect(b->src, {0, 0, 320, 100})) << "always scaled in software";
    EXPECT_EQ(50, LumaAt(100, 50));
    EXPECT_EQ(200, LumaAt(300, 50));
}

TEST_F(Yv12Upload, OddSizesGiveEvenBlitSources) {
    OpenYv12(321, 241);
    struct Case {
        int w, h;
        RECT src;
    } cases[] = {{351, 287, {0, 0, 350, 286}}, {63, 47, {0, 0, 62, 46}}, {1000, 999, {0, 0, 320, 240}},
                 {161, 121, {0, 0, 160, 120}}};
    // An odd-sized picture gets an even-sized surface: YV12 halves both.
    for (const Case& c : cases) {
        DdWorld().ClearRecords();
        SolidPicture picture(c.w, c.h, 100, 50, 200);
        Draw(0, picture, PlainCellInfo());
        const DdBlitRecord* b = LastYv12Blit();
        ASSERT_NE(nullptr, b) << c.w << " x " << c.h;
        EXPECT_TRUE(EqualRect(&b->src, &c.src)) << c.w << " x " << c.h << ": (" << b->src.left << ", " << b->src.top
                                                << ", " << b->src.right << ", " << b->src.bottom << ")";
    }
}

// ---------------------------------------------------------------------------
// The overlay back-end on a memory-backed overlay.

class OverlayFixture : public BackEndFixture {
protected:
    void OpenOverlay(int w, int h, CDisplayPattern pattern, int patternIndex, int x = kX, int y = kY) {
        InstallDdTestDouble();
        DdWorld().memory[DD_OVERLAY] = true;
        Open(1, w, h, pattern, patternIndex, x, y);
        ASSERT_STREQ(L"Display type: OVERLAY(fastest)", display->GetDescription());
        ASSERT_TRUE(Ovr()->IsInitialised());
    }
    CTestSurface* OverlaySurface() { return static_cast<CTestSurface*>(Ovr()->Overlay().Get()); }
    BYTE LumaAt(int x, int y) { return OverlaySurface()->Memory()[y * OverlaySurface()->Pitch() + x]; }
};

TEST_F(OverlayFixture, PrimaryKeyAndOddCellColumn) {
    OpenOverlay(640, 480, Lattice(3, 1), 1);
    std::vector<CTestSurface*> primaries = DdWorld().Live(DD_PRIMARY);
    ASSERT_EQ(1u, primaries.size());
    EXPECT_TRUE(primaries[0]->ColorKeyFlags() & DDCKEY_DESTOVERLAY);
    EXPECT_EQ(Ovr()->Primary().ProbePixel(kKey), primaries[0]->ColorKey().dwColorSpaceLowValue);
    EXPECT_EQ(0, DdWorld().primaryDcs) << "the key is probed off the screen";
    RECT cell = Cell(1);
    ASSERT_EQ(1, cell.left & 1) << "the middle cell starts at an odd column";
    SolidPicture picture(64, 48, 200, 128, 128);
    Draw(1, picture, PlainCellInfo());
    EXPECT_EQ(200, LumaAt(cell.left - 1, 10)) << "written from the even column left of it";
    EXPECT_EQ(0, LumaAt(cell.left - 2, 10));
    ASSERT_FALSE(DdWorld().overlays.empty());
    const DdOverlayRecord& o = DdWorld().overlays.back();
    EXPECT_TRUE(SameRect(o.src, {0, 0, 639, 479}));
    EXPECT_TRUE(SameRect(o.dst, {kX, kY, kX + 639, kY + 479}));
    EXPECT_EQ(static_cast<DWORD>(DDOVER_SHOW | DDOVER_KEYDEST), o.flags);
    size_t updates = DdWorld().overlays.size();
    Draw(1, picture, PlainCellInfo());
    EXPECT_EQ(updates, DdWorld().overlays.size()) << "an unchanged position is not updated again";
}

TEST_F(OverlayFixture, CifInALargeWindowIsCopiedForTheHardwareToStretch) {
    OpenOverlay(1024, 768, Lattice(1, 1), 0);
    EXPECT_TRUE(Ovr()->IsSinglePicture());
    SolidPicture picture(352, 288, 150, 128, 128);
    Draw(0, picture, PlainCellInfo());
    ASSERT_FALSE(DdWorld().overlays.empty());
    const DdOverlayRecord& o = DdWorld().overlays.back();
    EXPECT_TRUE(SameRect(o.src, {0, 0, 352, 288}));
    EXPECT_TRUE(SameRect(o.dst, {kX, kY, kX + 1024, kY + 768}));
    EXPECT_EQ(150, LumaAt(0, 0));
    EXPECT_EQ(150, LumaAt(351, 287));
    EXPECT_EQ(0, LumaAt(352, 100)) << "copied at its own size";
    EXPECT_EQ(0, LumaAt(100, 288));
}

TEST_F(OverlayFixture, LargePictureIsScaledIntoTheShownSource) {
    OpenOverlay(640, 480, Lattice(1, 1), 0);
    // Narrower than the area, taller than it: the overlay shows (0, 0, 352, 480).
    SplitPicture picture(352, 576, 50, 200);
    Draw(0, picture, PlainCellInfo());
    ASSERT_FALSE(DdWorld().overlays.empty());
    EXPECT_TRUE(SameRect(DdWorld().overlays.back().src, {0, 0, 352, 480}));
    EXPECT_EQ(50, LumaAt(10, 479));
    EXPECT_EQ(200, LumaAt(351, 479)) << "the whole picture is in the shown source";
    EXPECT_EQ(200, LumaAt(340, 0));
    EXPECT_EQ(0, LumaAt(352, 10)) << "nothing beyond it";
}

TEST_F(OverlayFixture, WindowPartlyOffItsMonitorIsMovedInside) {
    const int x = GetSystemMetrics(SM_CXSCREEN) - 200;
    OpenOverlay(400, 300, Lattice(1, 1), 1, x, 100);
    SolidPicture picture(64, 48, 150, 128, 128);
    Draw(0, picture, PlainCellInfo());
    ASSERT_FALSE(DdWorld().overlays.empty());
    const RECT& dst = DdWorld().overlays.back().dst;
    const RECT& monitor = Ovr()->MonitorRect();
    EXPECT_EQ(monitor.right, dst.right);
    EXPECT_EQ(399, dst.right - dst.left);
    EXPECT_EQ(100, dst.top);
}

TEST_F(OverlayFixture, DecorationAboutEveryHalfSecondUnlessForced) {
    OpenOverlay(640, 480, Lattice(2, 2), 1);
    SolidPicture picture(64, 48, 150, 128, 128);
    RECT cell = Cell(0);
    const int px = (cell.left + cell.right) / 2, py = (cell.top + cell.bottom) / 2;
    window->Paint(RGB(10, 200, 30));
    const COLORREF sentinel = At(px, py);   // as this screen stores it
    std::vector<int> decorated;
    g_tick = 100000;
    for (int frame = 0; frame < 75; ++frame, g_tick += 40) {
        window->Paint(RGB(10, 200, 30));
        Draw(0, picture, PlainCellInfo());
        if (At(px, py) != sentinel)
            decorated.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{0, 13, 26, 39, 52, 65}), decorated) << "every 520 ms at 40-ms frames";
    window->Paint(RGB(10, 200, 30));
    DisplayCellInfo forced = PlainCellInfo();
    forced.force = TRUE;
    Draw(0, picture, forced);
    EXPECT_EQ(Shown(kKey), At(px, py)) << "a forced draw decorates at once";
    // The background fill lets every cell decorate at its next frame.
    display->FillBackground();
    window->Paint(RGB(10, 200, 30));
    Draw(0, picture, PlainCellInfo());
    EXPECT_EQ(Shown(kKey), At(px, py));
}

TEST_F(OverlayFixture, CaptionIsChannelPlusOneOverTheKeyColour) {
    int cameras[64];
    for (int i = 0; i < 64; ++i)
        cameras[i] = i;
    cameras[0] = 40;
    cameras[40] = 0;
    this->cameras = cameras;
    OpenOverlay(640, 480, Lattice(2, 2), 1);
    SolidPicture picture(64, 48, 150, 128, 128);
    DisplayCellInfo info = PlainCellInfo();
    info.flags = DISPLAY_CAPTION;
    info.name = "Gate";
    info.force = TRUE;
    Draw(40, picture, info);
    RECT cell = Cell(40);
    RECT inside = cell;
    InflateRect(&inside, -1, -1);
    CDisplayVideoOVR* ovr = Ovr();
    HFONT font = ovr->GetFont(ovr->ChooseFont(inside.right - inside.left));
    // The decoration's shadow is drawn opaque over the key colour, the text
    // transparent over it.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE extent;
    GetTextExtentPoint32A(dc, "C41 Gate", 8, &extent);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    std::vector<COLORREF> reference =
        ReferenceText(font, "C41 Gate", 0xFFFFFF, extent.cx + 1, extent.cy + 1, DT_LEFT | DT_NOCLIP);
    int text = ExpectText(reference, extent.cx + 1, extent.cy + 1, inside.left + 5, inside.top + 5,
                          Shown(kKey), "caption C41");
    EXPECT_GT(text, 30);
    ExpectFilled({inside.left + 5, inside.top + 40, inside.right - 20, inside.bottom - 20}, Shown(kKey),
                 "the key colour around the text");
}

}  // namespace
