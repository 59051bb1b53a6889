// The time map painter over a stand-in browser: its range rules and
// subscriptions without a window, then its pixels read back through its own
// DC in a shown top-level window, and its clicks and drags.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include "client/archive_map/arch_map_painter.h"

#include <commctrl.h>

#include "fake_arch_map_browser.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/settings/time_utils.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "tests/display/display_test_window.h"

namespace {

constexpr int64_t kSecond = 10000000LL;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kDay = kTimeUnitsPerDay;

TEST(ArchMapPainterModel, WithoutAWindowItKeepsItsRangeAndTouchesNothing) {
    CTarnTaskQueue queue(nullptr);
    CFakeArchMapBrowser browser;
    {
        CArchMapPainter painter(&browser, &queue);
        EXPECT_EQ(3, browser.Subscriptions());
        EXPECT_EQ(-1, painter.GetHighlightedRow());
        EXPECT_EQ(0, painter.XFromTime(12345));   // empty range
        EXPECT_FALSE(painter.Create(nullptr, {0, 0, 400, 100}));
        EXPECT_FALSE(painter.Create(reinterpret_cast<HWND>(0x1234), {0, 0, 400, 100}));
        EXPECT_EQ(nullptr, painter.GetSafeHwnd());

        struct Case {
            int64_t from, to, viewFrom, viewTo;
        } cases[] = {
            {1000, 1000 + 10 * kMinute, 1000, 1000 + 10 * kMinute},
            {1000 + 10 * kMinute, 1000, 1000, 1000 + 10 * kMinute},   // swapped
            {5000, 5000 + kSecond, 5000, 5000 + 2 * kMinute},         // widened to 2 minutes
            {0, -9, 1, 1 + 2 * kMinute},                              // bounds below 1 become 1
            {1, 1 + 66 * kDay, 1, 1 + 2 * kMinute},                   // over 65 days: ignored
            {1, 1 + 65 * kDay, 1, 1 + 65 * kDay},
            {INT64_MAX, INT64_MIN, 1, 1 + 65 * kDay},                 // ignored
            {INT64_MAX, INT64_MAX - 1, INT64_MAX - 2 * kMinute, INT64_MAX},
        };
        for (const Case& c : cases) {
            painter.SetViewRange(c.from, c.to);
            EXPECT_EQ(c.viewFrom, painter.GetViewFrom()) << c.from << ".." << c.to;
            EXPECT_EQ(c.viewTo, painter.GetViewTo()) << c.from << ".." << c.to;
        }
        // Notifications reach a painter without a window and change only its model.
        browser.cameraMask = 0x5;
        browser.cameraMaskNotifier.Fire();
        browser.map.SetRange(100 * kDay, 100 * kDay + 8 * kMinute, 10);
        CTestWindow::Pump();
        EXPECT_EQ(0x5u, painter.GetRowMask());
        EXPECT_EQ(100 * kDay, painter.GetViewFrom());
        // A position far from the view asks for a re-centred map.
        browser.requests.clear();
        browser.position = INT64_MIN;
        browser.positionNotifier.Fire();
        CTestWindow::Pump();
        ASSERT_EQ(1u, browser.requests.size());
        EXPECT_EQ(INT64_MIN, browser.requests[0].from);
        EXPECT_EQ(INT64_MIN + 8 * kMinute, browser.requests[0].to);
        // A notification still waiting when the painter goes is dropped.
        browser.position = 5;
        browser.positionNotifier.Fire();
    }
    EXPECT_EQ(0, browser.Subscriptions());
    CTestWindow::Pump();
}

TEST(ArchMapPainterModel, AxisBitmapIsA24BitStripOf153By19) {
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(12263), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION);
    ASSERT_NE(nullptr, image);
    DIBSECTION dib = {};
    ASSERT_EQ(static_cast<int>(sizeof dib), GetObjectA(image, sizeof dib, &dib));
    EXPECT_EQ(153, dib.dsBmih.biWidth);
    EXPECT_EQ(19, dib.dsBmih.biHeight);
    EXPECT_EQ(24, dib.dsBmih.biBitCount);
    // Bottom-up rows of BGR: the light line, the dark line, then the
    // gradient's bottom and top.
    const BYTE* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
    const int stride = dib.dsBm.bmWidthBytes;
    auto rgb = [&](int y, int x) {
        const BYTE* p = bits + static_cast<size_t>(18 - y) * stride + 3 * x;
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(ColorText(RGB(70, 70, 70)), ColorText(rgb(0, 0)));
    EXPECT_EQ(ColorText(RGB(59, 59, 59)), ColorText(rgb(16, 152)));
    EXPECT_EQ(ColorText(RGB(40, 40, 40)), ColorText(rgb(17, 76)));
    EXPECT_EQ(ColorText(RGB(80, 81, 82)), ColorText(rgb(18, 152)));
    for (int y = 1; y < 17; ++y) EXPECT_LE(GetRValue(rgb(y, 0)), GetRValue(rgb(y - 1, 0))) << y;
    DeleteObject(image);
}

// The painter in a 400 x 119 window: four rows of 24 pixels and a background
// line each, the axis below. The map spans 8 minutes over 401 bins, so bin x
// colours pixel column x (1.2 s per pixel).
class ArchMapPainterWindow : public ::testing::Test {
protected:
    static constexpr int kWidth = 400, kHeight = 119;

    void SetUp() override {
        from = StartOfDay(GetLocalNow()) + 10 * 60 * kMinute;
        to = from + 8 * kMinute;
        browser.cameraMask = 0xF;
        std::vector<uint32_t> a(401, 0), b(401, 0), c(401, 0);
        for (int x = 0; x < 401; ++x) {
            if (x < 300) a[x] |= 1u;            // row 0: green, then yellow over green, then red over both
            if (x >= 100 && x < 300) c[x] |= 1u;
            if (x >= 200 && x < 300) b[x] |= 1u;
            a[x] |= 1u << 2;                     // row 2 green throughout (highlighted)
            b[x] |= 1u << 3;                     // row 3 red throughout; row 1 empty
        }
        browser.map.SetRange(from, to, 401);
        browser.map.MergePart(from, to, a, b, c, {TimeAt(300)});
        window.reset(new CTestWindow(kWidth, kHeight));
        painter.reset(new CArchMapPainter(&browser, &queue));
        ASSERT_TRUE(painter->Create(window->Get(), {0, 0, kWidth, kHeight}));
        painter->SetHighlightedRow(2);
        Pump();
    }
    void TearDown() override {
        painter.reset();
        window.reset();
    }

    int64_t TimeAt(int x) const { return from + (to - from) * x / kWidth; }
    void Pump() {
        for (int i = 0; i < 3; ++i) {
            CTestWindow::Pump();
            UpdateWindow(painter->GetSafeHwnd());
        }
    }
    std::vector<COLORREF> Capture() {
        HWND hwnd = painter->GetSafeHwnd();
        return CTestWindow::CaptureDc(GetDC(hwnd), {0, 0, kWidth, kHeight}, hwnd);
    }
    COLORREF Pixel(int x, int y) { return Capture()[static_cast<size_t>(y) * kWidth + x]; }
    // Posts one message with a client point and lets the window handle it.
    void Mouse(UINT message, int x, int y) {
        PostMessageA(painter->GetSafeHwnd(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
        Pump();
    }
    void Click(int downX, int upX, int y) {
        Mouse(WM_LBUTTONDOWN, downX, y);
        Mouse(WM_MOUSEMOVE, upX, y);
        Mouse(WM_LBUTTONUP, upX, y);
    }
    void ArmTracking() {
        SetCursorPos(200, 50);   // over the window, so tracking sees no leave
        Mouse(WM_MOUSEMOVE, 200, 50);
        browser.requests.clear();
    }
    static COLORREF Shaded(COLORREF c, int y, int height) {
        return ScaleColorRounded(c, 0.94 + 0.06 * tan(0.785398163375 - y * 0.5 * 3.1415926535 / (height - 1)));
    }

    CTarnTaskQueue queue{nullptr};
    CFakeArchMapBrowser browser;
    std::unique_ptr<CTestWindow> window;
    std::unique_ptr<CArchMapPainter> painter;
    int64_t from = 0, to = 0;
};

#define EXPECT_PIXEL(expected, x, y) EXPECT_EQ(ColorText(expected), ColorText(Pixel(x, y))) << "at " << (x) << ", " << (y)

TEST_F(ArchMapPainterWindow, RowsAreColouredBinByBin) {
    ASSERT_EQ(from, painter->GetViewFrom());
    ASSERT_EQ(to, painter->GetViewTo());
    RECT rect;
    GetWindowRect(painter->GetSafeHwnd(), &rect);
    EXPECT_EQ(kWidth, rect.right - rect.left);
    EXPECT_EQ(99999, GetDlgCtrlID(painter->GetSafeHwnd()));
    EXPECT_EQ(0x50000000u, static_cast<DWORD>(GetWindowLongA(painter->GetSafeHwnd(), GWL_STYLE)) & 0xFFFF0000u);
    ASSERT_NE(nullptr, painter->GetToolTipHwnd());
    EXPECT_EQ(1, SendMessageA(painter->GetToolTipHwnd(), TTM_GETTOOLCOUNT, 0, 0));
    // A child cannot own a popup: the system gives it to the top-level window.
    EXPECT_EQ(GetAncestor(painter->GetSafeHwnd(), GA_ROOT), GetWindow(painter->GetToolTipHwnd(), GW_OWNER));
    EXPECT_FALSE(IsWindowVisible(painter->GetToolTipHwnd()));

    const std::vector<COLORREF> p = Capture();
    auto at = [&](int x, int y) { return ColorText(p[static_cast<size_t>(y) * kWidth + x]); };
    const int h = 24;   // rows of 25 pixels less the background line
    // Row 0: top pixels exact; green, yellow over green, red over both, none.
    EXPECT_EQ(ColorText(0x0040C440), at(50, 0));
    EXPECT_EQ(ColorText(0x0080FFFF), at(150, 0));
    EXPECT_EQ(ColorText(0x004040FF), at(250, 0));
    EXPECT_EQ(ColorText(0x00A44040), at(350, 0));
    // The run boundaries fall on the bins.
    EXPECT_EQ(ColorText(0x0040C440), at(99, 0));
    EXPECT_EQ(ColorText(0x0080FFFF), at(100, 0));
    EXPECT_EQ(ColorText(0x004040FF), at(298, 0));
    EXPECT_EQ(ColorText(0x00A44040), at(302, 0));    // beside the marker
    // The shading: middle and bottom.
    EXPECT_EQ(ColorText(Shaded(0x0040C440, 12, h)), at(50, 12));
    EXPECT_EQ(ColorText(Shaded(0x0040C440, h - 1, h)), at(50, h - 1));
    EXPECT_EQ(ColorText(ScaleColorRounded(0x004040FF, 0.88)), at(250, h - 1));
    // The background line below each row, and row 1 all background colour.
    EXPECT_EQ(ColorText(0x00303030), at(50, 24));
    EXPECT_EQ(ColorText(0x00303030), at(250, 49));
    EXPECT_EQ(ColorText(0x00A44040), at(50, 25));
    EXPECT_EQ(ColorText(Shaded(0x00A44040, 12, h)), at(250, 25 + 12));
    // Row 2 highlighted: its table, 1.1 at the top and 0.9 at the bottom.
    EXPECT_EQ(ColorText(ScaleColorRounded(0x0060FF60, 1.1)), at(50, 50));
    EXPECT_EQ(ColorText(Shaded(0x0060FF60, 12, h)), at(50, 50 + 12));
    EXPECT_EQ(ColorText(ScaleColorRounded(0x0060FF60, 0.9)), at(50, 50 + h - 1));
    // Row 3 not highlighted.
    EXPECT_EQ(ColorText(0x004040FF), at(50, 75));
}

TEST_F(ArchMapPainterWindow, AxisMarkersAndBackground) {
    const std::vector<COLORREF> p = Capture();
    auto at = [&](int x, int y) { return ColorText(p[static_cast<size_t>(y) * kWidth + x]); };
    // The axis strip's bitmap at its unscaled left part: the gradient's top,
    // the dark line and the light line.
    EXPECT_EQ(ColorText(RGB(70, 70, 70)), at(5, 100));
    EXPECT_EQ(ColorText(RGB(59, 59, 59)), at(5, 116));
    EXPECT_EQ(ColorText(RGB(40, 40, 40)), at(5, 117));
    EXPECT_EQ(ColorText(RGB(80, 81, 82)), at(5, 118));
    EXPECT_EQ(ColorText(RGB(80, 81, 82)), at(390, 118));
    // 8 minutes: a step tick every minute (50 px, 2 pixels high), a minor
    // tick every 10 s (1 pixel); none left of x = 101.
    EXPECT_EQ(ColorText(0x00C4C4C4), at(150, 102));
    EXPECT_EQ(ColorText(0x00C4C4C4), at(150, 103));
    EXPECT_EQ(ColorText(0x00C4C4C4), at(108, 102));   // 13 x 10 s = 108.3 px
    EXPECT_EQ(ColorText(RGB(68, 68, 68)), at(108, 103));   // gradient row 3
    EXPECT_EQ(ColorText(RGB(69, 69, 69)), at(110, 102));
    EXPECT_EQ(ColorText(RGB(69, 69, 69)), at(100, 102));   // x <= 100: no tick
    // The recording start at x = 300: white inside, 0x8080FF around it down to
    // the bottom of the rows + 3, and a cap at the top.
    EXPECT_EQ(ColorText(0x00FFFFFF), at(300, 10));
    EXPECT_EQ(ColorText(0x00FFFFFF), at(300, 102));
    EXPECT_EQ(ColorText(0x008080FF), at(299, 10));
    EXPECT_EQ(ColorText(0x008080FF), at(301, 10));
    EXPECT_EQ(ColorText(0x008080FF), at(300, 103));
    EXPECT_EQ(ColorText(0x008080FF), at(300, 0));
    EXPECT_NE(ColorText(0x008080FF), at(302, 10));
    // No camera shown: nothing but the window background above the axis.
    browser.cameraMask = 0;
    browser.cameraMaskNotifier.Fire();
    Pump();
    EXPECT_EQ(0u, painter->GetRowMask());
    EXPECT_PIXEL(0x00303030, 50, 10);
    EXPECT_PIXEL(0x00303030, 350, 99);
}

TEST_F(ArchMapPainterWindow, CursorMovesByRestoringTheMap) {
    const std::vector<COLORREF> before = Capture();
    auto was = [&](int x, int y) { return ColorText(before[static_cast<size_t>(y) * kWidth + x]); };
    browser.position = TimeAt(200);
    browser.positionNotifier.Fire();
    Pump();
    EXPECT_EQ(TimeAt(200), painter->GetPositionTime());
    EXPECT_PIXEL(0x00000000, 199, 5);
    EXPECT_PIXEL(0x00FFFFFF, 200, 5);
    EXPECT_PIXEL(0x00000000, 201, 5);
    EXPECT_PIXEL(0x00FFFFFF, 200, 106);   // down to the bottom - 12
    EXPECT_EQ(was(200, 107), ColorText(Pixel(200, 107)));
    EXPECT_TRUE(painter->IsCacheValid());   // drawn on the window only
    // Repainting keeps it.
    InvalidateRect(painter->GetSafeHwnd(), nullptr, FALSE);
    Pump();
    EXPECT_PIXEL(0x00FFFFFF, 200, 5);
    // Moved: the old columns show the map again.
    browser.position = TimeAt(250);
    browser.positionNotifier.Fire();
    Pump();
    for (int x = 198; x <= 202; ++x)
        for (int y : {5, 30, 60, 90, 105}) EXPECT_EQ(was(x, y), ColorText(Pixel(x, y))) << x << ", " << y;
    EXPECT_PIXEL(0x00FFFFFF, 250, 5);
    EXPECT_TRUE(browser.requests.empty());
    // At the view's end exactly: a map centred on the position.
    browser.position = to;
    browser.positionNotifier.Fire();
    Pump();
    ASSERT_EQ(1u, browser.requests.size());
    EXPECT_FALSE(browser.requests[0].seek);
    EXPECT_EQ(to - 4 * kMinute, browser.requests[0].from);
    EXPECT_EQ(to + 4 * kMinute, browser.requests[0].to);
    EXPECT_EQ(500, browser.requests[0].bins);
}

TEST_F(ArchMapPainterWindow, DragsZoomAndClicksSeek) {
    ArmTracking();
    Click(100, 104, 10);   // 4 px: a zoom to the dragged range
    ASSERT_EQ(1u, browser.requests.size());
    EXPECT_FALSE(browser.requests[0].seek);
    EXPECT_EQ(TimeAt(100), browser.requests[0].from);
    EXPECT_EQ(TimeAt(104), browser.requests[0].to);
    EXPECT_EQ(500, browser.requests[0].bins);
    browser.requests.clear();
    Click(104, 100, 10);   // leftwards, likewise
    ASSERT_EQ(1u, browser.requests.size());
    EXPECT_FALSE(browser.requests[0].seek);
    EXPECT_EQ(TimeAt(104), browser.requests[0].from);
    EXPECT_EQ(TimeAt(100), browser.requests[0].to);

    struct Case {
        int downX, upX, y;
        int camera;
        int64_t time;
    } cases[] = {
        {100, 103, 10, 0, TimeAt(103)},   // 3 px: a seek where the button went up
        {150, 150, 30, 1, TimeAt(150)},   // row 1
        {150, 150, 80, 3, TimeAt(150)},
        {150, 150, 24, 0, TimeAt(150)},   // the background line belongs to the row above
        {150, 150, 110, -1, TimeAt(150)}, // the axis: every shown camera
        {302, 302, 10, 0, TimeAt(300)},   // 2 px from a start: its exact time
        {297, 297, 10, 0, TimeAt(297)},
    };
    for (const Case& c : cases) {
        browser.requests.clear();
        Click(c.downX, c.upX, c.y);
        ASSERT_EQ(1u, browser.requests.size()) << c.downX << ", " << c.y;
        EXPECT_TRUE(browser.requests[0].seek);
        EXPECT_EQ(c.camera, browser.requests[0].camera) << c.downX << ", " << c.y;
        EXPECT_EQ(c.time, browser.requests[0].from) << c.downX << ", " << c.y;
    }
}

TEST_F(ArchMapPainterWindow, SelectionIsDrawnWhileDragging) {
    ArmTracking();
    const std::vector<COLORREF> before = Capture();
    Mouse(WM_LBUTTONDOWN, 50, 10);
    Mouse(WM_MOUSEMOVE, 80, 10);
    // XOR of the 0x00C4C4 brush over green inside, the white pen's outline.
    EXPECT_PIXEL(before[10 * kWidth + 65] ^ 0x0000C4C4, 65, 10);
    EXPECT_PIXEL(before[10 * kWidth + 50] ^ 0x00FFFFFF, 50, 10);
    EXPECT_PIXEL(before[10 * kWidth + 90], 90, 10);
    Mouse(WM_LBUTTONUP, 80, 10);
    EXPECT_PIXEL(before[10 * kWidth + 65], 65, 10);
}

TEST_F(ArchMapPainterWindow, AfterALeaveTheFirstMoveOnlyRearmsTracking) {
    ArmTracking();
    const std::vector<COLORREF> before = Capture();
    Mouse(WM_LBUTTONDOWN, 50, 10);
    Mouse(WM_MOUSELEAVE, 0, 0);
    Mouse(WM_MOUSEMOVE, 80, 10);   // re-arms; the selection stays empty
    EXPECT_PIXEL(before[10 * kWidth + 65], 65, 10);
    Mouse(WM_MOUSEMOVE, 80, 10);
    EXPECT_PIXEL(before[10 * kWidth + 65] ^ 0x0000C4C4, 65, 10);
    Mouse(WM_LBUTTONUP, 80, 10);
}

TEST_F(ArchMapPainterWindow, AMapOfMoreThan65DaysLeavesThePicture) {
    const std::vector<COLORREF> before = Capture();
    browser.map.SetRange(from, from + 66 * kDay, 401);
    Pump();
    EXPECT_EQ(from, painter->GetViewFrom());
    EXPECT_EQ(to, painter->GetViewTo());
    InvalidateRect(painter->GetSafeHwnd(), nullptr, FALSE);
    Pump();
    EXPECT_TRUE(before == Capture());
    // A map within the limit is shown.
    browser.map.SetRange(from, from + 65 * kDay, 401);
    Pump();
    EXPECT_EQ(from + 65 * kDay, painter->GetViewTo());
    EXPECT_PIXEL(0x00A44040, 50, 0);   // the new map has nothing recorded yet
}

}  // namespace
