// Video views of a whole client: the window's pixels read back through its
// own DC (display type 5, GDI), mouse messages posted into the window, the
// camera state views and decoded-frame subscriptions the window holds, the
// facade's edge cases, and the view's life beside its client and parent.
#include "view_fixture.h"

#include "afx/module_state.h"
#include "param_recorder.h"

#include <tarn/server.h>

#include <windowsx.h>

namespace {

// Drives whole video views through their public interface and through real window messages, and
// checks the outcome in pixels, in the view's per-channel entries and in recorded notifications.
// Most input is posted, so a test lets the window settle before it looks at the result;
// SendMessageA is used where the return value matters. Solid YUV frames in these colours are
// delivered per channel, and the pixels read back are compared with the expected RGB through Near.
// A channel number is server * 32 + camera throughout. The later tests vary the order in which
// view, client and parent go away.
const Yuv kColours[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
// The same grey as the 0x3C3C3C of bitmap 101, since 0x3C is 60.
const COLORREF kTile = RGB(60, 60, 60);

// The helpers that post messages also wait for the window to handle them, so a test can check
// state right after the call.
class VideoView : public ViewTestBase {
protected:
    // Server 0's cameras count as present: the window sees the server
    // connecting (every camera present until the server says otherwise).
    void ServerZeroConnecting(ITarnVideoView* view) {
        // wParam is the connection state, 2 for connecting, and lParam is the server index.
        PostMessageA(view->GetHwnd(), CVideoWindow::WM_CONNECTION, 2, 0);
        Settle(50);
    }
    // The point is client coordinates packed as a mouse message's lParam. A move is posted with no
    // button flag, the other messages with MK_LBUTTON.
    void Click(ITarnVideoView* view, UINT message, LPARAM point) {
        PostMessageA(view->GetHwnd(), message, message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, point);
        Settle(30);
    }
    // The move to the target comes before the button-up, so the view sees the whole gesture as
    // separate, settled steps.
    void Drag(ITarnVideoView* view, LPARAM from, LPARAM to) {
        Click(view, WM_LBUTTONDOWN, from);
        Click(view, WM_MOUSEMOVE, to);
        Click(view, WM_LBUTTONUP, to);
    }
    // Channel numbers of cells 0 to 3, the full set in the two-by-two layout. Server 1, camera 5
    // reads as 37.
    std::vector<int> Cells(ITarnVideoView* view) {
        std::vector<int> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(view->GetCellServer(c) * 32 + view->GetCellCamera(c));
        return out;
    }
};

TEST_F(VideoView, FirstFourCellLayoutIsTwoByTwo) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(11, view->GetLayoutCount()) << "nine patterns and the two single-cell layouts";
    EXPECT_EQ(7, view->GetLayout()) << "a new window shows layout 7";
    int found = -1;
    // Tries layouts in ascending order and stops at the first with four cells, so the test pins
    // both that kTwoByTwoLayout has four cells and that no lower index does.
    for (int layout = 0; layout < view->GetLayoutCount() && found < 0; ++layout) {
        view->SetLayout(layout);
        int cells = 0;
        for (int c = 0; c < 64; ++c) {
            // Starts empty for each cell, so a rectangle that is not filled in is not counted.
            RECT r = {};
            view->GetCellRect(c, &r);
            cells += !IsRectEmpty(&r);
        }
        if (cells == 4)
            found = layout;
    }
    EXPECT_EQ(kTwoByTwoLayout, found);
    view->Release();
}

TEST_F(VideoView, CamerasInTheirCellsTileAndHostBitmapForTheOthers) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetLayout(kTwoByTwoLayout);
    ServerZeroConnecting(view);
    // Puts channel 1 * 32 + 5 = 37 into cell 3.
    view->SetCellChannel(3, 1, 5);   // server 1 is idle: no picture
    for (int c = 0; c < 3; ++c)
        DeliverSolid(c, kColours[c]);
    // Channel 37 does receive a picture, so the tile seen below comes from the camera not being
    // live and not from a missing frame.
    Deliver(37, SolidFrame(&client->Frames(), 64, 48, kColours[3]));   // held, but not live
    Settle(100);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(Near(CellCentre(view, c), ExpectedColour(kColours[c])))
            << "cell " << c << ": got " << ColorText(CellCentre(view, c)) << ", expected "
            << ColorText(ExpectedColour(kColours[c]));
    EXPECT_TRUE(Near(CellCentre(view, 3), kTile)) << "got " << ColorText(CellCentre(view, 3));

    // Only the centre of camera 0's picture: a picture whose middle half is
    // one colour and whose border another.
    IFrame* framed = SolidFrame(&client->Frames(), 64, 48, kColours[2]);
    // The planes lie one after another: 64 * 48 = 3072 bytes of Y, then 32 * 24 = 768 bytes of U,
    // so V starts at byte 3840.
    BYTE* y = framed->GetData();
    BYTE* u = y + 64 * 48;
    BYTE* v = u + 32 * 24;
    // Rows 12 to 35 and columns 16 to 47 are the middle half in each direction. U and V have half
    // the resolution, so four luma pixels share one chroma byte and it is written four times with
    // the same value.
    for (int row = 12; row < 36; ++row)
        for (int col = 16; col < 48; ++col) {
            y[row * 64 + col] = kColours[3].y;
            u[(row / 2) * 32 + col / 2] = kColours[3].u;
            v[(row / 2) * 32 + col / 2] = kColours[3].v;
        }
    // The rectangle is in ten-thousandths of the picture: 2500 to 7500 is columns 16 to 48 and
    // rows 12 to 36, exactly the area recoloured above.
    view->SetChannelRect(0, 0, 2500, 2500, 7500, 7500);
    Deliver(0, framed);
    Settle(100);
    RECT cell = {};
    view->GetCellRect(0, &cell);
    // Nine points are sampled: the centre, and points reaching to about 6 pixels from the cell's
    // edges. If the whole picture were still drawn, the outer points would show the border colour,
    // kColours[2].
    const int dx = (cell.right - cell.left) / 2 - 6, dy = (cell.bottom - cell.top) / 2 - 6;
    for (int sx : {-1, 0, 1})
        for (int sy : {-1, 0, 1})
            EXPECT_TRUE(Near(CellCentre(view, 0, sx * dx, sy * dy), ExpectedColour(kColours[3])))
                << "at " << sx * dx << ", " << sy * dy << " from the centre: got "
                << ColorText(CellCentre(view, 0, sx * dx, sy * dy));
    view->Release();

    // The host's bitmap in place of the tile.
    HBITMAP icons = SolidBitmap(8, 8, RGB(200, 0, 200));
    // Passing the bitmap hands over its ownership. The host does not delete it, and after the
    // view's release GetObjectType gives 0 for the handle.
    ITarnVideoView* hosted = NewView(icons);
    ASSERT_NE(nullptr, hosted);
    hosted->SetLayout(kTwoByTwoLayout);
    hosted->SetCellChannel(3, 1, 5);
    Settle(100);
    EXPECT_TRUE(Near(CellCentre(hosted, 3), RGB(200, 0, 200))) << "got " << ColorText(CellCentre(hosted, 3));
    hosted->Release();
    EXPECT_EQ(0u, GetObjectType(icons)) << "the host's bitmap went with the view";
}

// Flag A marks the selected channel in the view's entries. Each selection must set it on the new
// channel and clear it on the previous one, whether it comes from a click or from SelectChannel.
TEST_F(VideoView, ClickSelectsAndMovesFlagA) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetLayout(kTwoByTwoLayout);
    EXPECT_EQ(0, view->GetSelectedServer()) << "the surface starts with channel 0";
    EXPECT_EQ(0, view->GetSelectedCamera());
    Click(view, WM_LBUTTONDOWN, CellPoint(view, 1));
    Click(view, WM_LBUTTONUP, CellPoint(view, 1));
    EXPECT_EQ(1, view->GetSelectedCamera());
    EXPECT_EQ(1, view->GetSelectedCell());
    EXPECT_EQ(1, EntryOf(view, 1)->flagA);
    EXPECT_EQ(0, EntryOf(view, 0)->flagA);
    Click(view, WM_LBUTTONDOWN, CellPoint(view, 2));
    Click(view, WM_LBUTTONUP, CellPoint(view, 2));
    EXPECT_EQ(2, view->GetSelectedCamera());
    EXPECT_EQ(0, EntryOf(view, 1)->flagA) << "flag A left the old channel";
    EXPECT_EQ(1, EntryOf(view, 2)->flagA);
    // The mark also has to arrive at the camera object itself, not just in the view's own entry.
    EXPECT_TRUE(Camera(0, 2)->GetView().GetFlagA());
    view->SelectChannel(0, 3);
    Settle(50);
    EXPECT_EQ(0, EntryOf(view, 2)->flagA);
    EXPECT_EQ(1, EntryOf(view, 3)->flagA) << "a selection through the facade marks too";
    view->Release();
}

// A drag swaps the channels of its start and end cells. The other gestures here end on the same
// cell, outside the cells or in the single view, and must leave the cell map as it was.
TEST_F(VideoView, DragSwapsCellsAndNothingElseDoes) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetLayout(kTwoByTwoLayout);
    ServerZeroConnecting(view);
    for (int c = 0; c < 4; ++c)
        DeliverSolid(c, kColours[c]);
    Settle(100);
    Drag(view, CellPoint(view, 0), CellPoint(view, 3));
    // Cell 0 now holds channel 3 and cell 3 holds channel 0. The pixels are checked as well,
    // because the pictures must follow the channels without new frames being delivered.
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), Cells(view)) << "cells 0 and 3 swapped";
    Settle(100);
    EXPECT_TRUE(Near(CellCentre(view, 0), ExpectedColour(kColours[3]))) << "got " << ColorText(CellCentre(view, 0));
    EXPECT_TRUE(Near(CellCentre(view, 3), ExpectedColour(kColours[0]))) << "got " << ColorText(CellCentre(view, 3));
    EXPECT_EQ(-1, Surface(view)->GetHighlightChannel()) << "the highlight ends with the drag";

    const std::vector<int> before = Cells(view);
    Drag(view, CellPoint(view, 1), CellPoint(view, 1));
    EXPECT_EQ(before, Cells(view)) << "onto the same channel";
    // Client point 0, 0 lies outside the cells, so the button-up has no target to swap with.
    Drag(view, CellPoint(view, 1), MAKELPARAM(0, 0));
    EXPECT_EQ(before, Cells(view)) << "outside every cell";

    // A double click shows the channel alone; no drag starts there.
    Click(view, WM_LBUTTONDBLCLK, CellPoint(view, 2));
    EXPECT_EQ(2, view->GetLayout()) << "single view";
    EXPECT_EQ(2, view->GetCellCamera(0));
    // The drag ends near the window's bottom right corner, and cell 0 must still show camera 2.
    Drag(view, CellPoint(view, 0), MAKELPARAM(kViewWidth - 5, kViewHeight - 5));
    EXPECT_EQ(2, view->GetCellCamera(0));
    // A second double click leaves the single view. Layout and cell map must both return,
    // including the swap made earlier.
    Click(view, WM_LBUTTONDBLCLK, CellPoint(view, 0));
    EXPECT_EQ(kTwoByTwoLayout, view->GetLayout()) << "back to the remembered layout";
    EXPECT_EQ(before, Cells(view));
    // Outside the view rectangle: nothing but the default handling.
    Click(view, WM_LBUTTONDBLCLK, MAKELPARAM(0, 0));
    EXPECT_EQ(kTwoByTwoLayout, view->GetLayout());
    view->Release();
}

TEST_F(VideoView, SinkSeesEveryMessageAndCanStopSelection) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetLayout(kTwoByTwoLayout);
    CRecordingSink sink;
    EXPECT_TRUE(view->SetEventSink(&sink));
    // One reference is the test's own and one is the view's; the count falls back to 1 once the
    // sink is replaced by nullptr.
    EXPECT_EQ(2, sink.refs) << "the view holds the sink";
    sink.consume = WM_LBUTTONDOWN;
    // Together with the tick count read after the event, this brackets the time stamped on it.
    const DWORD before = GetTickCount();
    const LPARAM point = CellPoint(view, 3);
    // Sent instead of posted, because the return value is part of the check.
    EXPECT_EQ(0, SendMessageA(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point)) << "a consumed message gives 0";
    // Just the button-down is consumed. The move and button-up still get through, but with no
    // button-down seen by the view they must neither select nor start a drag.
    Click(view, WM_MOUSEMOVE, CellPoint(view, 1));
    SetCursorPos(300, 200);
    Settle(50);
    // The position is read back instead of assuming 300, 200, since the system may place the
    // cursor elsewhere, for example on a smaller screen.
    POINT cursor = {};
    GetCursorPos(&cursor);
    Click(view, WM_LBUTTONUP, CellPoint(view, 1));
    EXPECT_EQ(0, view->GetSelectedCamera()) << "no selection";
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Cells(view)) << "no drag";
    ASSERT_FALSE(sink.records.empty());
    const WINDOW_EVENT& down = sink.records.front();
    EXPECT_EQ(view->GetHwnd(), down.window);
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), down.message);
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON), down.wParam);
    EXPECT_EQ(point, down.lParam);
    EXPECT_GE(down.time, before);
    EXPECT_LE(down.time, GetTickCount());
    EXPECT_EQ(static_cast<IUnknown*>(view), sink.views.front()) << "the view's own interface";
    // Posted messages carry the cursor position recorded with them.
    const size_t up = sink.records.size() - 1;
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONUP), sink.records[up].message);
    EXPECT_EQ(cursor.x, sink.records[up].x);
    EXPECT_EQ(cursor.y, sink.records[up].y);

    // Not consumed: the click selects.
    sink.consume = 0;
    Click(view, WM_LBUTTONDOWN, CellPoint(view, 2));
    Click(view, WM_LBUTTONUP, CellPoint(view, 2));
    EXPECT_EQ(2, view->GetSelectedCamera());
    EXPECT_TRUE(view->SetEventSink(nullptr));
    EXPECT_EQ(1, sink.refs) << "the sink released";
    view->Release();
}

// Notes which module state is current while a notification runs.
class CStateProbe : public CParamRecorder {
public:
    // Samples the module state inside the callback, before the base class records the parameter,
    // because the switch lasts just as long as the view's operation.
    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD x2, DWORD x3, DWORD x4,
                                  DWORD x5) override {
        library.push_back(GetCurrentModuleState() == GetLibraryModuleState());
        return CParamRecorder::Invoke(context, key, arg, x2, x3, x4, x5);
    }
    // Holds one entry per notification, so comparing it with a single true also checks that the
    // notifier fired exactly once.
    std::vector<bool> library;
};

// The view's operations run in the library's module state and give the
// caller's back: the notifications they fire on the way see the library's.
TEST_F(VideoView, OperationsSwitchTheModuleState) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    CStateProbe layouts, selections;
    view->GetLayoutNotifier()->Register(&layouts, nullptr, 0);
    view->GetSelectionNotifier()->Register(&selections, nullptr, 0);
    // The two states must differ to begin with, or the comparisons below would hold without any
    // switching.
    ASSERT_NE(GetLibraryModuleState(), GetCurrentModuleState()) << "the test runs in the process's state";
    view->SetLayout(kTwoByTwoLayout);
    view->SelectChannel(0, 2);
    EXPECT_EQ((std::vector<bool>{true}), layouts.library);
    EXPECT_EQ((std::vector<bool>{true}), selections.library);
    EXPECT_NE(GetLibraryModuleState(), GetCurrentModuleState()) << "the caller's state is back";
    // The probes are locals of this test, so they are unregistered before they go out of scope.
    view->GetLayoutNotifier()->Unregister(&layouts, nullptr, 0);
    view->GetSelectionNotifier()->Unregister(&selections, nullptr, 0);
    view->Release();
}

// The window's own messages: what the notifiers post reaches the sink with
// the values of the event; a failed server changes no count; WM_APP+0x69 is
// consumed.
TEST_F(VideoView, PostedMessagesOfTheWindow) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    CRecordingSink sink;
    view->SetEventSink(&sink);
    // Searches the whole log for a message with exactly these parameters. It shows that the
    // message arrived, not when or how often.
    auto seen = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        for (const WINDOW_EVENT& e : sink.records)
            if (e.message == message && e.wParam == wParam && e.lParam == lParam)
                return true;
        return false;
    };
    view->SetLayout(kTwoByTwoLayout);
    Settle(50);
    EXPECT_TRUE(seen(TARN_WM_VIEW_LAYOUT, kTwoByTwoLayout, 0)) << "layout notifier: the new layout as wParam";
    EXPECT_TRUE(seen(TARN_WM_VIEW_CELL_MAP, 0, 0)) << "the layout was applied";
    view->SelectChannel(0, 9);
    Settle(50);
    EXPECT_TRUE(seen(TARN_WM_VIEW_SELECTION, 9, 0)) << "selection notifier: the channel as wParam";

    PostMessageA(view->GetHwnd(), TARN_WM_VIEW_CONNECTION, 2, 3);   // server 3 connecting
    Settle(50);
    EXPECT_TRUE(seen(TARN_WM_VIEW_CAMERA_COUNT, 0, 0)) << "the count of present cameras changed";
    // A connecting server counts all 32 of its cameras as present.
    EXPECT_EQ(32, Surface(view)->CountActiveChannels());
    // State 4 must leave the count at 32, unlike state 1 below, which takes the server's cameras
    // out and brings it to 0.
    PostMessageA(view->GetHwnd(), TARN_WM_VIEW_CONNECTION, 4, 3);   // failed: as it was
    Settle(50);
    EXPECT_EQ(32, Surface(view)->CountActiveChannels());
    PostMessageA(view->GetHwnd(), TARN_WM_VIEW_CONNECTION, 1, 3);   // idle
    Settle(50);
    EXPECT_EQ(0, Surface(view)->CountActiveChannels());
    // Valid server indexes are 0 to 15. The count is 0 at this point, so if 16 were accepted as
    // connecting, the count would not stay there.
    PostMessageA(view->GetHwnd(), TARN_WM_VIEW_CONNECTION, 2, 16);  // no such server
    Settle(50);
    EXPECT_EQ(0, Surface(view)->CountActiveChannels());

    // The message is consumed with result 0, yet the sink must still have seen it with its
    // parameters.
    EXPECT_EQ(0, SendMessageA(view->GetHwnd(), WM_APP + 0x69, 5, 6));
    EXPECT_TRUE(seen(WM_APP + 0x69, 5, 6));
    view->SetEventSink(nullptr);
    view->Release();
}

// Every camera of the 16 servers gets one entry and one subscription per
// view; connecting, connected and idle servers give their counts and masks;
// a layout change keeps the entries of shown channels at their cell's size.
TEST_F(VideoView, StateViewsFollowConnectionsAndLayouts) {
    director.Call("login-nth video 2+ off");
    director.Call("login-nth control 2+ off");
    // The mask 0x5 has bits 0 and 2 set, so cameras 0 and 2 of server 0 are live.
    ASSERT_TRUE(client->Connect(director, 0, "live=0x5"));
    client->StartConnect(director, 1);   // never answered: stays connecting
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(HoldsExtra(1));
    EXPECT_EQ(2, client->Server(1)->GetState()) << "server 1 is connecting";
    Settle(100);
    EXPECT_EQ(2 + 32, Surface(view)->CountActiveChannels()) << "server 0: cameras 0 and 2; server 1: all 32";
    client->Server(1)->Disconnect();
    // The view learns of the disconnect through messages, so the count is awaited while pumping
    // instead of being read once. Server 0's two cameras remain.
    ASSERT_TRUE(PumpUntil([&] { return Surface(view)->CountActiveChannels() == 2; }))
        << "got " << Surface(view)->CountActiveChannels() << " once server 1 is idle";

    // Layout 7 (one large cell and seven small) at first.
    RECT r = {};
    view->GetCellRect(0, &r);
    // The entry carries the pixel size of the cell that shows the channel, and flag B is 1 while
    // the channel is shown.
    EXPECT_EQ(r.right - r.left, EntryOf(view, 0)->width);
    EXPECT_EQ(r.bottom - r.top, EntryOf(view, 0)->height);
    EXPECT_EQ(1, EntryOf(view, 0)->flagB);

    // In this layout cell n shows channel n, so the loop index serves as both cell and channel.
    view->SetLayout(5);   // 4 x 4: channels 0..15
    Settle(100);
    for (int ch = 0; ch < 16; ++ch) {
        view->GetCellRect(ch, &r);
        EXPECT_EQ(1, EntryOf(view, ch)->flagB) << "channel " << ch;
        EXPECT_EQ(r.right - r.left, EntryOf(view, ch)->width) << "channel " << ch;
        EXPECT_EQ(r.bottom - r.top, EntryOf(view, ch)->height) << "channel " << ch;
    }
    view->SetLayout(kTwoByTwoLayout);
    Settle(100);
    for (int ch = 0; ch < 16; ++ch) {
        view->GetCellRect(ch, &r);
        const VIEW_ITEM* e = EntryOf(view, ch);
        // Channels 0 to 3 keep their entries and take the larger cell size; channels 4 to 15 have
        // lost their cells, and their entries drop to zero size with flag B cleared.
        if (ch < 4) {
            EXPECT_EQ(1, e->flagB) << "channel " << ch;
            EXPECT_EQ(r.right - r.left, e->width) << "channel " << ch;
            EXPECT_EQ(r.bottom - r.top, e->height) << "channel " << ch;
        } else {
            EXPECT_EQ(0, e->flagB) << "channel " << ch << " left the layout";
            EXPECT_EQ(0, e->width) << "channel " << ch;
            EXPECT_EQ(0, e->height) << "channel " << ch;
        }
    }
    // Channel 100 is server 3, camera 4. Its entry differs from that of a channel that left the
    // layout: both have zero size, but flag B is still 1 here and 0 there.
    const VIEW_ITEM* never = EntryOf(view, 100);
    EXPECT_TRUE(never->width == 0 && never->height == 0 && never->flagA == 0 && never->flagB == 1)
        << "a channel never shown keeps its first entry";
    view->Release();
    EXPECT_TRUE(HoldsExtra(0));
}

// One way for a sink to behave: consume everything it is given, touch the view from inside the
// callback, both, or neither. The name becomes part of the test's name.
struct SinkKind {
    const char* name;
    bool consumeAll;
    bool touchView;
};

// Runs the VideoView fixture once per SinkKind.
class VideoViewRelease : public VideoView, public ::testing::WithParamInterface<SinkKind> {};

// Whatever the sink does with WM_DESTROY, the window's registrations go.
TEST_P(VideoViewRelease, EntriesAndSubscriptionsGoWithTheView) {
    const SinkKind& kind = GetParam();
    CRecordingSink sink;
    sink.consumeAll = kind.consumeAll;
    sink.touchView = kind.touchView;
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetEventSink(&sink);
    view->SetLayout(kTwoByTwoLayout);
    Settle(50);
    // Taken now because the view cannot be asked for its handle after the release that destroys
    // it.
    HWND hwnd = view->GetHwnd();
    EXPECT_TRUE(HoldsExtra(1));
    // The result 0 shows this was the last reference, so neither the sink nor the window still
    // holds the view.
    EXPECT_EQ(0u, view->Release());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(HoldsExtra(0));
    EXPECT_EQ(1, sink.refs) << "the sink was released";
    // The sink must see WM_DESTROY, and even when it consumes the message the subscriptions
    // checked above must be gone.
    bool sawDestroy = false;
    for (const WINDOW_EVENT& e : sink.records)
        sawDestroy |= e.message == WM_DESTROY;
    EXPECT_TRUE(sawDestroy) << "the sink saw WM_DESTROY";
    // A frame decoded now reaches no window.
    DeliverSolid(0, kColours[0]);
    Settle(50);
}

// The generator turns each kind's name into a test name suffix, so the names must be unique and
// contain no spaces.
INSTANTIATE_TEST_SUITE_P(Sinks, VideoViewRelease,
                         ::testing::Values(SinkKind{"none", false, false}, SinkKind{"consumes", true, false},
                                           SinkKind{"touches", false, true},
                                           SinkKind{"consumes_and_touches", true, true}),
                         [](const ::testing::TestParamInfo<SinkKind>& info) { return std::string(info.param.name); });

TEST_F(VideoView, FacadeEdgeCases) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    view->SetLayout(kTwoByTwoLayout);
    CParamRecorder layouts, selections;
    view->GetLayoutNotifier()->Register(&layouts, nullptr, 0);
    view->GetSelectionNotifier()->Register(&selections, nullptr, 0);
    // An impossible rectangle that shows whether a call wrote to its out parameter.
    RECT sentinel = {-7, -7, -7, -7};
    RECT r = sentinel;

    EXPECT_EQ(64, view->GetMaxCells());
    EXPECT_TRUE(IsWindow(view->GetHwnd()));
    EXPECT_EQ(client->client, view->GetClient());
    // Server and camera have to be range-checked separately. 0x08000000 * 32 is 2^32, which wraps
    // to 0 in 32 bits, so with camera 5 the sum would look like valid channel 5. Likewise 15, 32
    // gives 512, one past the last channel, 511.
    struct {
        const char* what;
        LONG server, camera;
    } refused[] = {{"-1, 0", -1, 0}, {"16, 0", 16, 0}, {"0, -1", 0, -1}, {"15, 32", 15, 32},
                   {"server x 32 wraps to 5 in 32 bits", 0x08000000, 5}, {"-0x08000000, 5", -0x08000000, 5},
                   {"0x7FFFFFFF, 0x7FFFFFFF", 0x7FFFFFFF, 0x7FFFFFFF}};
    for (auto& k : refused) {
        SCOPED_TRACE(k.what);
        // A refused channel still returns TRUE; the refusal shows in the unchanged selection, cell
        // map and rectangle.
        EXPECT_TRUE(view->SelectChannel(k.server, k.camera));
        EXPECT_EQ(0, view->GetSelectedServer());
        EXPECT_EQ(0, view->GetSelectedCamera());
        EXPECT_EQ(-1, view->FindCellOfChannel(k.server, k.camera));
        view->SetCellChannel(1, k.server, k.camera);
        EXPECT_EQ(1, view->GetCellCamera(1));
        view->SetChannelRect(k.server, k.camera, 1, 2, 3, 4);
        r = sentinel;
        view->GetChannelRect(k.server, k.camera, &r);
        EXPECT_TRUE(EqualRect(&r, &sentinel)) << "out untouched";
    }
    // Goes through all 16 * 32 channels, so a refused rectangle stored under a wrapped or
    // neighbouring index would be found as well.
    for (int ch = 0; ch < 512; ++ch) {
        CViewAdjust adjust;
        Surface(view)->GetViewAdjust(&adjust, ch);
        ASSERT_TRUE(IsRectEmpty(&adjust.GetRegion())) << "channel " << ch << " got a region";
    }
    EXPECT_TRUE(selections.params.empty()) << "nothing was selected";

    // Cells run from 0 to 63, so 64 is the first index past the end.
    EXPECT_EQ(-1, view->GetCellCamera(64));
    EXPECT_EQ(-1, view->GetCellServer(64));
    EXPECT_EQ(-1, view->GetCellCamera(-1));
    EXPECT_EQ(-1, view->GetCellServer(-1));
    EXPECT_EQ(1, view->GetCellCamera(1));
    EXPECT_EQ(0, view->GetCellServer(1));
    view->SetCellChannel(2, 15, 31);
    EXPECT_EQ(15, view->GetCellServer(2));
    EXPECT_EQ(31, view->GetCellCamera(2));
    EXPECT_EQ(2, view->FindCellOfChannel(15, 31));

    r = sentinel;
    // A cell index past the end succeeds with an empty rectangle, whereas a negative index or a
    // null pointer fails, and the negative index leaves the output untouched.
    EXPECT_TRUE(view->GetCellRect(70, &r));
    EXPECT_TRUE(IsRectEmpty(&r));
    r = sentinel;
    EXPECT_FALSE(view->GetCellRect(-1, &r));
    EXPECT_TRUE(EqualRect(&r, &sentinel));
    EXPECT_FALSE(view->GetCellRect(0, nullptr));

    // Left and right, and top and bottom, are given in reverse; the view stores them in order, so
    // 500, 600, 100, 200 reads back as 100, 200, 500, 600.
    view->SetChannelRect(0, 0, 500, 600, 100, 200);
    view->GetChannelRect(0, 0, &r);
    const RECT swapped = {100, 200, 500, 600};
    EXPECT_TRUE(EqualRect(&r, &swapped)) << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
    view->GetChannelRect(0, 0, nullptr);

    view->GetCellRect(3, &r);
    EXPECT_EQ(3, view->CellFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(-1, view->CellFromPoint(-5, -5));
    EXPECT_EQ(-1, view->CellFromPoint(kViewWidth + 5, 10));

    EXPECT_TRUE(view->SelectChannel(0, 3));
    EXPECT_EQ(3, view->GetSelectedCell());
    EXPECT_EQ((std::vector<int>{3}), selections.params);
    EXPECT_TRUE(view->SelectChannel(0, 3));
    EXPECT_EQ((std::vector<int>{3}), selections.params) << "the same channel again fires nothing";

    // The count is itself the first invalid index. Both bad values return TRUE but change nothing
    // and fire nothing.
    const int count = view->GetLayoutCount();
    EXPECT_TRUE(view->SetLayout(-1));
    EXPECT_TRUE(view->SetLayout(count));
    EXPECT_EQ(kTwoByTwoLayout, view->GetLayout());
    // The earlier switch to two by two is not in this list because the recorder was registered
    // after it.
    EXPECT_TRUE(layouts.params.empty());
    EXPECT_TRUE(view->SetLayout(4));
    EXPECT_EQ((std::vector<int>{4}), layouts.params);

    // Starts as a junk pointer, so the checks show that QueryInterface writes it both on success
    // and, as null, on failure.
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(S_OK, view->QueryInterface(IID_ITarnVideoView, &out));
    EXPECT_EQ(static_cast<void*>(view), out);
    // Gives back the reference that QueryInterface added; without this the last Release below
    // would not return 0.
    view->Release();
    EXPECT_EQ(E_NOINTERFACE, view->QueryInterface(IID_ITarnClient, &out));
    EXPECT_EQ(nullptr, out);
    view->GetLayoutNotifier()->Unregister(&layouts, nullptr, 0);
    view->GetSelectionNotifier()->Unregister(&selections, nullptr, 0);
    EXPECT_EQ(0u, view->Release());
}

TEST_F(VideoView, ClientReleasedBeforeTheView) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    // A plain pointer with no reference of its own: the count of 1 expected below is the view's.
    // It must not be used after the view's release.
    ITarnClient* held = view->GetClient();
    client->Release();
    EXPECT_EQ(1, held->GetRefCount()) << "the view keeps its client";
    EXPECT_TRUE(view->SetLayout(kTwoByTwoLayout));
    EXPECT_EQ(kTwoByTwoLayout, view->GetLayout());
    view->Release();   // the client goes with it
}

TEST_F(VideoView, ParentDestroyedBeforeTheView) {
    ITarnVideoView* view = NewView();
    ASSERT_NE(nullptr, view);
    HWND hwnd = view->GetHwnd();
    // Destroying the parent destroys the child window while the view object lives on, since the
    // test still holds a reference to it.
    parent.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, view->GetHwnd()) << "the handle is gone with the window";
    EXPECT_TRUE(HoldsExtra(0)) << "the window's registrations went with it";
    // A frame decoded now has no window to go to, and the view object must still answer calls
    // afterwards.
    DeliverSolid(0, kColours[0]);
    EXPECT_EQ(64, view->GetMaxCells());
    EXPECT_EQ(0u, view->Release());
}

TEST_F(VideoView, NoViewWithoutAParentWindow) {
    // Compared again after the failed creation, which must not leave a reference to the client
    // behind.
    const LONG base = client->client->GetRefCount();
    HBITMAP icons = SolidBitmap(4, 4, RGB(1, 2, 3));
    ITarnVideoView* view = reinterpret_cast<ITarnVideoView*>(0xdeadbeef);
    // 0x4321 stands for a handle that is not a window. The call returns TRUE all the same, so a
    // caller has to test the pointer, which is set to null.
    EXPECT_TRUE(client->client->CreateVideoView(&view, reinterpret_cast<HWND>(0x4321), 5, icons));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(0u, GetObjectType(icons)) << "the host's bitmap was deleted";
    EXPECT_EQ(base, client->client->GetRefCount());
    EXPECT_TRUE(HoldsExtra(0));

    HBITMAP second = SolidBitmap(4, 4, RGB(1, 2, 3));
    // Here the parent is valid and the out pointer is null, which does return FALSE. The bitmap is
    // deleted in both cases, so the host must not use or delete it after the call, whatever the
    // outcome.
    EXPECT_FALSE(client->client->CreateVideoView(nullptr, parent->Get(), 5, second));
    EXPECT_EQ(0u, GetObjectType(second)) << "a view made for a NULL out goes with its bitmap";
    EXPECT_TRUE(HoldsExtra(0));
}

}  // namespace
