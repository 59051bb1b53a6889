// The archive time map view end to end: a whole client connects for archive
// access to the test recording server's archive, its cameras shown through
// their state views; the view is made by the client's creator and read back
// through its own DC; mouse messages posted into it reach the server as map
// requests (16) and seeks (1001).
#include <gtest/gtest.h>

#include <tarn/arch_browser.h>
#include <tarn/arch_map_view.h>

#include <stdlib.h>

#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "../link/server_link_fixture.h"
#include "client/archive_map/tarn_arch_map_view.h"
#include "director_fixture.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/media/codec_registry.h"
#include "engine/server/appc.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "archive_director_fixture.h"
#include "recording_sink.h"
#include "runtime/imaging/paint_utils.h"
#include "test_client.h"
#include "tests/display/display_test_window.h"

namespace {

// Runs the archive map view against a real client and a scripted server, and judges it from
// outside by its pixels and by the records the server logs. SetUp scripts recordings, connects,
// creates the view in a parent window and loads a fixed eight-minute range, so times and pixel
// columns convert by plain arithmetic. Tests then post mouse messages or call the browser, wait
// until client and painter have caught up, and compare captures or counts of sent requests with
// ones taken earlier. Times are in 100 ns units.
const int64_t kSecond = 10000000;
const int64_t kHalfSecond = kSecond / 2;
// The axis takes the bottom 19 pixels of the 119, which leaves 100 for the camera rows.
const int kWidth = 400, kHeight = 119;

// Holds one connected client and one view per test. The order matters at both ends: recordings and
// logins are scripted before the client connects, and the view goes before its parent window and
// the client.
class ArchMapViewServer : public ArchiveDirectorTest {
protected:
    void SetUp() override {
        // A fatal assertion in a helper only returns from that helper, so each one is wrapped to
        // stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(SetUpArchive());
        t0 = today + 10 * 3600 * kSecond;
        // Camera 0: two recordings, t0..t0+29.5 s and t0+90..t0+119.5 s.
        director.Call("archive-add 0 " + std::to_string(t0) + " 120 " + std::to_string(kHalfSecond) +
                      " key_every=5 gap_at=60 gap=" + std::to_string(60 * kSecond));
        // Camera 1: pictures t0..t0+59.5 s, kind C t0+10..t0+100 s, kind B t0+30..t0+45 s.
        director.Call("archive-add 1 " + std::to_string(t0) + " 120 " + std::to_string(kHalfSecond));
        // The overlapping stretches give camera 1 each colour case in turn: pictures alone up to
        // 10 s, C over them up to 30 s, B over both up to 45 s, then C again, which is alone from
        // 59.5 s to 100 s.
        director.Call("archive-stretch 1 C " + std::to_string(t0 + 10 * kSecond) + " " +
                      std::to_string(t0 + 100 * kSecond));
        director.Call("archive-stretch 1 B " + std::to_string(t0 + 30 * kSecond) + " " +
                      std::to_string(t0 + 45 * kSecond));
        // Camera 2: t0+300..t0+309.5 s.
        director.Call("archive-add 2 " + std::to_string(t0 + 300 * kSecond) + " 20 " + std::to_string(kHalfSecond));
        client.reset(new CTestClient(4));
        ASSERT_NE(nullptr, client->client);
        parent.reset(new CTestWindow(kWidth, kHeight));
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_TRUE(client->client->CreateArchMapView(&view, 0, parent->Get()));
        ASSERT_NE(nullptr, view);
        // Fills the parent's client area, so that pixel positions in the captures and mouse points
        // are the view's own client coordinates.
        MoveWindow(view->GetHwnd(), 0, 0, kWidth, kHeight, TRUE);
        // Eight minutes from t0 - 60 s: 1.2 s per pixel, t0 at x = 50.
        ASSERT_NO_FATAL_FAILURE(ShowRange(t0 - 60 * kSecond, t0 + 420 * kSecond));
    }
    // Also runs when SetUp stopped halfway, hence the null checks. The state view entries are
    // removed while the client still exists, because Camera() reaches them through it.
    void TearDown() override {
        if (view) view->Release();
        view = nullptr;
        if (client && client->client) {
            for (int c = 0; c < 3; ++c)
                if (views[c]) Camera(c)->GetView().RemoveView(views[c]);
            client->Server(0)->Disconnect();
        }
        parent.reset();
        client.reset();
        TearDownArchive();
    }

    CAppcCoreVideoCamera* Camera(int c) { return client->Object()->Engine()->GetCore()->GetCamera(0, c); }
    ITarnArchBrowser* Browser() { return client->Server(0)->GetArchBrowser(); }
    // The unchecked cast holds only for a view made by the client's own creator, and view must not
    // be null.
    CArchMapPainter& Painter() { return static_cast<CTarnArchMapView*>(view)->Painter(); }

    void Connect() {
        const std::string login = " plain user=operator password=secret pv=25 archive=0x7 live=0x7";
        director.Call("login video" + login);
        director.Call("login control" + login);
        BSTR host = SysAllocString(L"127.0.0.1"), user = SysAllocString(L"operator"),
             password = SysAllocString(L"secret");
        client->Server(0)->Connect(host, director.VideoPort(), user, password, 2, 1);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
        // Connecting completes while messages are pumped, so the newest video link is looked up
        // only after state 3 is reached.
        ASSERT_TRUE(PumpUntil([&] { return client->Server(0)->GetState() == 3; }, 20000));
        video = NewestLink(director, "video");
        // Cameras 0..2 shown: an entry with flag B in each state view.
        for (int c = 0; c < 3; ++c) {
            CCameraStateView& state = Camera(c)->GetView();
            views[c] = state.AddView();   // its entry reads flag B set, the aggregate not yet
            // The entry already reads as set, so it is cleared first to make the following TRUE a
            // real change that reaches the aggregate.
            state.SetFlagB(views[c], FALSE);
            state.SetFlagB(views[c], TRUE);
        }
        ASSERT_TRUE(WaitIdle());
    }
    // Gives up after 10 s and returns false; at once true when nothing is pending.
    bool WaitIdle() { return PumpUntil([&] { return Browser()->IsBusy() == 0; }, 10000); }
    // Waits in stages, because the painter learns of a new map through queued notifications and
    // can lag behind an idle browser. The range must be one the painter takes unchanged: ascending
    // and between 2 minutes and 65 days long. Otherwise the wait for equal bounds times out.
    void ShowRange(int64_t from, int64_t to) {
        Browser()->LoadMap(from, to);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(PumpUntil([&] { return Painter().GetViewFrom() == from && Painter().GetViewTo() == to; }))
            << "view " << Painter().GetViewFrom() - from << ".." << Painter().GetViewTo() - to << " map "
            << Browser()->GetMapFrom() - from << ".." << Browser()->GetMapTo() - to;
        ASSERT_TRUE(PumpUntil([&] { return Painter().GetRowMask() == 0x7; }))
            << "rows " << Painter().GetRowMask() << ", shown "
            << client->Object()->GetConnection(0)->GetArchFacade().Browser().GetCameraMask();
        Settle(100);
    }
    // Pumps messages for the whole time, then has any pending paint done at once, so a capture
    // that follows sees the current picture. The unsigned subtraction stays right when the tick
    // count wraps.
    void Settle(DWORD ms) {
        const DWORD start = GetTickCount();
        PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
        UpdateWindow(view->GetHwnd());
    }
    std::vector<COLORREF> Capture() {
        HWND hwnd = view->GetHwnd();
        return CTestWindow::CaptureDc(GetDC(hwnd), {0, 0, kWidth, kHeight}, hwnd);
    }
    // Goes through the message queue like real input, and settles so that one message is handled
    // before the next is posted.
    void Post(UINT message, int x, int y) {
        PostMessageA(view->GetHwnd(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
        Settle(20);
    }
    // The first move after the pointer enters only starts leave tracking and does not extend a
    // selection. Without this call the first drag of a test would lose its move and count as a
    // click.
    void ArmTracking() {
        SetCursorPos(200, 50);   // over the window, so tracking sees no leave
        Post(WM_MOUSEMOVE, 200, 50);
    }
    // With downX equal to upX this is a click. Up to 3 pixels apart it seeks, from 4 pixels on it
    // zooms.
    void Drag(int downX, int upX, int y) {
        Post(WM_LBUTTONDOWN, downX, y);
        Post(WM_MOUSEMOVE, upX, y);
        Post(WM_LBUTTONUP, upX, y);
        WaitIdle();
    }
    // Expected colour at line y of a row whose height excludes the background line. The tangent
    // runs from 1 to -1, so the factor falls from 1.0 at the top to 0.88 at the last line. The
    // height must be above 1.
    static COLORREF Shaded(COLORREF c, int y, int height) {
        return ScaleColorRounded(c, 0.94 + 0.06 * tan(0.785398163375 - y * 0.5 * 3.1415926535 / (height - 1)));
    }

    std::unique_ptr<CTestClient> client;
    std::unique_ptr<CTestWindow> parent;
    // One owned reference. A test that releases it must set it to null, or TearDown releases it
    // again.
    ITarnArchMapView* view = nullptr;
    // Ids of the state view entries; 0 marks one that was not added or is already removed.
    LONGLONG views[3] = {};
    int64_t t0 = 0;
};

std::string Hex(COLORREF c) { return ColorText(c); }

TEST_F(ArchMapViewServer, TheServersMapInRowsAxisAndMarkers) {
    view->SetHighlightedRow(2);
    Settle(50);
    const std::vector<COLORREF> p = Capture();
    auto at = [&](int x, int y) { return Hex(p[static_cast<size_t>(y) * kWidth + x]); };
    // Three rows over the 100 pixels above the axis: 0..32, 33..66, 67..99,
    // each with its background line.
    EXPECT_EQ(Hex(0x0040C440), at(62, 0));                       // camera 0's first recording
    // Column 62 is 74.4 s into the view, or t0 + 14.4 s. The row's 33 pixels less the background
    // line give the height of 32; camera 1's row has 34 and so uses 33.
    EXPECT_EQ(Hex(Shaded(0x0040C440, 16, 32)), at(62, 16));
    EXPECT_EQ(Hex(ScaleColorRounded(0x0040C440, 0.88)), at(62, 31));
    EXPECT_EQ(Hex(0x00303030), at(62, 32));                      // the background line
    EXPECT_EQ(Hex(0x00A44040), at(100, 0));                      // the gap
    EXPECT_EQ(Hex(0x0040C440), at(137, 0));                      // the second recording
    // Camera 1: green, yellow over green, red over both, yellow alone.
    EXPECT_EQ(Hex(0x0040C440), at(55, 33));
    EXPECT_EQ(Hex(0x0080FFFF), at(66, 33));
    EXPECT_EQ(Hex(0x004040FF), at(81, 33));
    EXPECT_EQ(Hex(Shaded(0x004040FF, 16, 33)), at(81, 33 + 16));
    EXPECT_EQ(Hex(0x0080FFFF), at(115, 33));
    EXPECT_EQ(Hex(0x00A44040), at(200, 33));
    EXPECT_EQ(Hex(0x00303030), at(200, 66));
    // Camera 2 highlighted: its table, 1.1 at the top, 0.9 at the bottom.
    EXPECT_EQ(Hex(ScaleColorRounded(0x0060FF60, 1.1)), at(304, 67));
    // Halfway down, a highlighted row follows the ordinary curve on its brighter base colour; only
    // its two ends differ, with 1.1 and 0.9 instead of 1.0 and 0.88.
    EXPECT_EQ(Hex(Shaded(0x0060FF60, 16, 32)), at(304, 67 + 16));
    EXPECT_EQ(Hex(ScaleColorRounded(0x0060FF60, 0.9)), at(304, 98));
    EXPECT_EQ(Hex(ScaleColorRounded(0x00C46060, 1.1)), at(200, 67));
    EXPECT_EQ(Hex(0x00303030), at(200, 99));
    // The axis strip, a step tick (10:02:00 at x = 150) and a minor tick.
    EXPECT_EQ(Hex(RGB(70, 70, 70)), at(5, 100));
    EXPECT_EQ(Hex(RGB(40, 40, 40)), at(5, 117));
    EXPECT_EQ(Hex(RGB(80, 81, 82)), at(5, 118));
    EXPECT_EQ(Hex(0x00C4C4C4), at(150, 102));
    EXPECT_EQ(Hex(0x00C4C4C4), at(150, 103));
    EXPECT_EQ(Hex(0x00C4C4C4), at(158, 102));
    // One line further down tells the ticks apart: the step tick is 2 pixels high, the minor tick
    // only 1. Ten seconds are 8.33 pixels, so the 19th minor tick falls at 158.
    EXPECT_EQ(Hex(RGB(68, 68, 68)), at(158, 103));
    EXPECT_EQ(Hex(RGB(69, 69, 69)), at(154, 102));
    // Recording starts at t0 (x = 50), t0 + 90 s (125) and t0 + 300 s (300).
    for (int x : {50, 125, 300}) {
        EXPECT_EQ(Hex(0x00FFFFFF), at(x, 10)) << x;
        EXPECT_EQ(Hex(0x00FFFFFF), at(x, 101)) << x;
        EXPECT_EQ(Hex(0x008080FF), at(x - 1, 10)) << x;
        EXPECT_EQ(Hex(0x008080FF), at(x + 1, 10)) << x;
        EXPECT_EQ(Hex(0x008080FF), at(x, 103)) << x;
    }
    // Column 127 alone would be t0 + 92.4 s; the start at column 125 is within reach, so its exact
    // time comes back.
    EXPECT_EQ(t0 + 90 * kSecond, view->TimeFromX(127));
    EXPECT_EQ(125, view->XFromTime(t0 + 90 * kSecond));
    EXPECT_EQ(1, view->RowFromPoint(10, 40));
    EXPECT_EQ(-1, view->RowFromPoint(10, 110));
}

TEST_F(ArchMapViewServer, TheCursorFollowsSeeksAndTheMapComesBack) {
    // Taken before any seek, so these columns show the bare map that both later checks compare
    // with.
    const std::vector<COLORREF> before = Capture();
    auto was = [&](int x, int y) { return Hex(before[static_cast<size_t>(y) * kWidth + x]); };
    Browser()->Seek(2, t0 + 302 * kSecond);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(PumpUntil([&] { return Painter().GetPositionTime() >= t0 + 302 * kSecond; }));
    Settle(50);
    // Uses the position actually reached, which may lie past the requested time. Column 310 would
    // be t0 + 312 s, beyond camera 2's last picture.
    const int x = view->XFromTime(Painter().GetPositionTime());
    ASSERT_GT(x, 300);
    ASSERT_LT(x, 310);
    std::vector<COLORREF> p = Capture();
    auto at = [&](int px, int y) { return Hex(p[static_cast<size_t>(y) * kWidth + px]); };
    for (int y : {0, 40, 80, 106}) {
        EXPECT_EQ(Hex(0), at(x - 1, y)) << y;
        EXPECT_EQ(Hex(0x00FFFFFF), at(x, y)) << y;
        EXPECT_EQ(Hex(0), at(x + 1, y)) << y;
    }
    EXPECT_EQ(was(x, 107), at(x, 107));   // down to the bottom - 12
    // Moved: the map colours are back in the old columns.
    Browser()->Seek(0, t0 + 95 * kSecond);
    ASSERT_TRUE(WaitIdle());
    // The old position was at least t0 + 302 s, so a value below t0 + 200 s proves that the second
    // seek arrived. Its cursor, near column 129, is far from the columns compared.
    ASSERT_TRUE(PumpUntil([&] { return Painter().GetPositionTime() < t0 + 200 * kSecond; }));
    Settle(50);
    p = Capture();
    for (int px = x - 2; px <= x + 2; ++px)
        for (int y : {0, 40, 80, 106}) EXPECT_EQ(was(px, y), at(px, y)) << px << ", " << y;
}

TEST_F(ArchMapViewServer, DragsZoomAndClicksSeekOnTheServer) {
    ArmTracking();
    // Loading the range in SetUp has already sent map requests, so only the increase counts.
    const size_t maps = Sent(16).size();
    Drag(200, 203, 10);   // 3 px: a seek, no map
    EXPECT_EQ(maps, Sent(16).size());
    std::vector<ServerRecord> seeks = Sent(1001);
    ASSERT_GE(seeks.size(), 1u);
    EXPECT_EQ(std::to_string(view->TimeFromX(203)), Field(seeks[0], "target"));
    EXPECT_EQ("1", Field(seeks[0], "camera_mask"));

    struct Case {
        int x, y;
        const char* mask;
        // Zero stands for the plain time of column x, without a recording start nearby.
        int64_t target;
    } cases[] = {
        {150, 40, "2", 0},                       // camera 1's row
        {150, 80, "4", 0},                       // camera 2's row
        {150, 110, "7", 0},                      // the axis: every shown camera
        {127, 10, "1", t0 + 90 * kSecond},       // 2 px from a start: its time
    };
    for (const Case& c : cases) {
        const size_t before = Sent(1001).size();
        Drag(c.x, c.x, c.y);
        seeks = Sent(1001);
        // A click may lead to more than one seek record. The first new one is checked, and this
        // assertion guarantees that it exists.
        ASSERT_GT(seeks.size(), before) << c.x << ", " << c.y;
        EXPECT_EQ(c.mask, Field(seeks[before], "camera_mask")) << c.x << ", " << c.y;
        const int64_t target = c.target ? c.target : view->TimeFromX(c.x);
        EXPECT_EQ(std::to_string(target), Field(seeks[before], "target")) << c.x << ", " << c.y;
    }

    // 4 px: a map of the dragged range.
    const int64_t from = view->TimeFromX(200), to = view->TimeFromX(204);
    Drag(200, 204, 10);
    const std::vector<ServerRecord> map16 = Sent(16);
    // Exactly one more than at the start also shows that none of the clicks above asked for a map.
    ASSERT_EQ(maps + 1, map16.size());
    // The 500 bins are sent with the top bit set, which makes 2147484148 in the record's decimal
    // text.
    EXPECT_EQ(std::to_string(500 | 0x80000000u), Field(map16.back(), "bins"));
    EXPECT_EQ(std::to_string(from), Field(map16.back(), "start"));
    EXPECT_EQ(std::to_string(to), Field(map16.back(), "end"));
}

TEST_F(ArchMapViewServer, AConsumingSinkStopsClicksAndDrags) {
    ArmTracking();
    CRecordingSink sink;
    view->SetEventSink(&sink);
    // Withholding either end of the gesture must be enough: without the press no drag begins, and
    // without the release none is completed.
    for (UINT consumed : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        sink.consume = consumed;
        sink.records.clear();
        const size_t maps = Sent(16).size(), seeks = Sent(1001).size();
        Drag(100, 100, 10);
        Drag(200, 210, 10);
        SendMessageA(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(210, 10));   // ends a half-made drag
        WaitIdle();
        EXPECT_EQ(maps, Sent(16).size()) << consumed;
        EXPECT_EQ(seeks, Sent(1001).size()) << consumed;
        int seen = 0;
        for (size_t i = 0; i < sink.records.size(); ++i) {
            if (sink.records[i].message != consumed) continue;
            ++seen;
            EXPECT_EQ(view->GetHwnd(), sink.records[i].window);
            EXPECT_EQ(static_cast<IUnknown*>(view), sink.views[i]);
        }
        // Two gestures bring at least two of the consumed message, which shows that the sink was
        // really asked and the silence is not due to lost input.
        EXPECT_GE(seen, 2) << consumed;
        sink.consume = 0;
        // Now that nothing is consumed, this release reaches the view and ends whatever drag it
        // still holds. A request it causes is not counted, since the comparisons are done and each
        // pass takes new counts.
        SendMessageA(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(210, 10));
        WaitIdle();
    }
    // The sink is a local and the view lives on until TearDown, so it must be detached here. The
    // count of 1 then shows that the view kept no reference.
    view->SetEventSink(nullptr);
    EXPECT_EQ(1, sink.refs);
}

TEST_F(ArchMapViewServer, APositionAtTheViewsEndRecentres) {
    const int64_t end = t0 + 300 * kSecond;   // camera 2's first picture
    // The view ends exactly at the picture sought next, which tests that the end itself already
    // counts as outside.
    ASSERT_NO_FATAL_FAILURE(ShowRange(end - 8 * 60 * kSecond, end));
    const size_t maps = Sent(16).size();
    Browser()->Seek(2, end);
    // Waits for the request itself, because the painter sends it only after the new position has
    // reached it, and the browser could be idle before that.
    ASSERT_TRUE(PumpUntil([&] { return Sent(16).size() > maps; }));
    const ServerRecord last = Sent(16).back();
    EXPECT_EQ(std::to_string(end - 4 * 60 * kSecond), Field(last, "start"));
    EXPECT_EQ(std::to_string(end + 4 * 60 * kSecond), Field(last, "end"));
}

TEST_F(ArchMapViewServer, AHostMapOf66DaysLeavesThePicture) {
    const std::vector<COLORREF> before = Capture();
    const size_t maps = Sent(16).size();
    // Calls the browser directly, since ShowRange would wait for a range the painter refuses. The
    // request still reaches the server: the 65-day limit is the painter's, not the browser's.
    Browser()->LoadMap(t0, t0 + 66 * 24 * 3600 * kSecond);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(maps + 1, Sent(16).size());
    Settle(100);
    EXPECT_EQ(t0 - 60 * kSecond, Painter().GetViewFrom());
    EXPECT_EQ(t0 + 420 * kSecond, Painter().GetViewTo());
    // Forces a fresh paint, so the comparison covers what the painter draws now and not pixels
    // left on the window.
    InvalidateRect(view->GetHwnd(), nullptr, FALSE);
    Settle(50);
    EXPECT_TRUE(before == Capture());
}

TEST_F(ArchMapViewServer, TheHostReleasesTheClientThenTheView) {
    HWND hwnd = view->GetHwnd();
    for (int c = 0; c < 3; ++c) Camera(c)->GetView().RemoveView(views[c]);
    // Keeps TearDown from removing the same entries a second time.
    for (LONGLONG& v : views) v = 0;
    client->Server(0)->Disconnect();
    const int threads = CountProcessThreads();
    client->Release();   // the view still holds the client
    Settle(50);
    // No row was highlighted, so the view answers -1. The call itself shows that the view still
    // works after the host has let go of the client.
    EXPECT_EQ(0, view->GetHighlightedRow() + 1);
    EXPECT_EQ(0u, view->Release());
    view = nullptr;
    // The parent window still exists here, so it was the view's last release that destroyed the
    // child.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_LE(CountProcessThreads(), threads - 16) << "the connections' timer threads ended";
}

}  // namespace
