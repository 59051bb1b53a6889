// The archive map view facade over a stand-in browser: its interface, the
// window it makes, the host's sink first on every message, and its end with
// sinks that touch it while its window goes.
#include <gtest/gtest.h>

#include <tarn/arch_map_view.h>

#include "client/archive_map/tarn_arch_map_view.h"
#include "fake_arch_map_browser.h"
#include "recording_sink.h"
#include "runtime/settings/time_utils.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "tests/display/display_test_window.h"

namespace {

// Makes real view windows on a test parent and checks their coordinates, references and messages
// against a fake browser. SetUp gives the browser an eight-minute range and two cameras, so that
// pixels and times can be worked out by hand. Tests post input, pump it through, then read the
// requests the browser recorded. TearDown releases the view before its parent and checks that no
// subscription on the browser's notifiers is left.
constexpr int64_t kMinute = 600000000LL;

class ArchMapView : public ::testing::Test {
protected:
    void SetUp() override {
        // 600 minutes after local midnight is 10:00, so the range ends at 10:08 and stays within
        // one day.
        from = StartOfDay(GetLocalNow()) + 600 * kMinute;
        // Over a view 400 pixels wide, eight minutes come to 1.2 seconds a pixel.
        browser.map.SetRange(from, from + 8 * kMinute, 401);
        // Bits 0 and 1 set: two cameras, and so the two rows the hit tests expect.
        browser.cameraMask = 0x3;
        parent.reset(new CTestWindow(640, 200));
    }
    void TearDown() override {
        // The view's window is a child of the parent, and destroying the parent first would
        // destroy that window under a live view.
        if (view) view->Release();
        parent.reset();
        EXPECT_EQ(0, browser.Subscriptions());
    }
    ITarnArchMapView* Make(HWND on) {
        // A non-null start value shows that a failed creation really writes null to the result.
        ITarnArchMapView* out = reinterpret_cast<ITarnArchMapView*>(0xdeadbeef);
        CreateAndHandOver(&out, IID_ITarnArchMapView, [&]() -> CTarnArchMapView* {
            auto* made = new CTarnArchMapView(nullptr, 7, nullptr, &browser, &queue, on);
            // A view without a window has not been handed to a host yet, so it is destroyed
            // directly and null goes back in its place.
            if (made->HasWindow()) return made;
            made->DeletingDestructor(DELETE_FREE_MEMORY);
            return nullptr;
        });
        return out;
    }
    void Pump() {
        // Handling a message can post another one, so a single round might leave input waiting.
        for (int i = 0; i < 3; ++i) CTestWindow::Pump();
    }

    // The view gets plain pointers to the queue and the browser, so both must outlive it. TearDown
    // releases it before these members are destroyed.
    CTarnTaskQueue queue{nullptr};
    CFakeArchMapBrowser browser;
    std::unique_ptr<CTestWindow> parent;
    ITarnArchMapView* view = nullptr;
    int64_t from = 0;
};

TEST_F(ArchMapView, InterfaceAndNewWindow) {
    view = Make(parent->Get());
    ASSERT_NE(nullptr, view);
    Pump();
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(view), out);
    EXPECT_EQ(S_OK, view->QueryInterface(IID_ITarnArchMapView, &out));
    EXPECT_EQ(static_cast<void*>(view), out);
    EXPECT_EQ(2u, view->Release());   // the second query's and the host's remain
    view->Release();
    // The code is E_NOINTERFACE. The pointer still holds the view from the queries before, so the
    // refused query must clear it.
    EXPECT_EQ(static_cast<HRESULT>(0x80004002), view->QueryInterface(IID_ITarnClient, &out));
    EXPECT_EQ(nullptr, out);

    HWND hwnd = view->GetHwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(parent->Get(), GetParent(hwnd));
    RECT rect;
    GetWindowRect(hwnd, &rect);
    // Maps both corners from screen to parent coordinates, as GetWindowRect knows nothing of the
    // parent.
    MapWindowPoints(nullptr, parent->Get(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(400, rect.right - rect.left);
    EXPECT_EQ(100, rect.bottom - rect.top);
    EXPECT_EQ(-1, view->GetHighlightedRow());
    EXPECT_EQ(7, view->GetServerIndex());
    EXPECT_EQ(nullptr, view->GetClient());
    view->SetHighlightedRow(1);
    EXPECT_EQ(1, view->GetHighlightedRow());
    // Two rows of 40 pixels over the 81 above the axis; the axis is no row.
    EXPECT_EQ(0, view->RowFromPoint(10, 5));
    EXPECT_EQ(1, view->RowFromPoint(10, 60));
    EXPECT_EQ(-1, view->RowFromPoint(10, 90));
    // Four minutes are 240 seconds, and 240 / 1.2 is pixel 200; the next check takes the same
    // pixel back to the time.
    EXPECT_EQ(200, view->XFromTime(from + 4 * kMinute));
    EXPECT_EQ(from + 4 * kMinute, view->TimeFromX(200));
    // Times too far off for an int of pixels stop at its limits instead of wrapping round to a
    // pixel that looks valid.
    EXPECT_EQ(INT32_MAX, view->XFromTime(INT64_MAX));
    EXPECT_EQ(INT32_MIN, view->XFromTime(INT64_MIN));
}

TEST_F(ArchMapView, SinkCountsAndConsumes) {
    view = Make(parent->Get());
    ASSERT_NE(nullptr, view);
    CRecordingSink sink;
    EXPECT_TRUE(view->SetEventSink(&sink));
    // One reference is the test's own and one is the view's.
    EXPECT_EQ(2, sink.refs);
    EXPECT_TRUE(view->SetEventSink(&sink));   // the same sink: no count changes
    EXPECT_EQ(2, sink.refs);
    SetCursorPos(200, 50);
    PostMessageA(view->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(200, 50));
    Pump();
    // Requests that the first mouse move may have caused must not count against the clicks below.
    browser.requests.clear();
    // Each message of a click consumed: nothing reaches the browser.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        sink.consume = message;
        sink.records.clear();
        PostMessageA(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
        PostMessageA(view->GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 10));
        PostMessageA(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(110, 10));
        Pump();
        EXPECT_TRUE(browser.requests.empty()) << message;
        bool seen = false;
        for (size_t i = 0; i < sink.records.size(); ++i) {
            const WINDOW_EVENT& r = sink.records[i];
            if (r.message != message) continue;
            seen = true;
            EXPECT_EQ(view->GetHwnd(), r.window);
            EXPECT_EQ(MAKELPARAM(message == WM_LBUTTONDOWN ? 100 : 110, 10), r.lParam);
            EXPECT_EQ(static_cast<IUnknown*>(view), sink.views[i]);
        }
        EXPECT_TRUE(seen) << message;
        SendMessageA(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(110, 10));   // ends a half-made drag
        browser.requests.clear();
    }
    // The control case: with nothing consumed a plain click gives one seek, so the empty lists
    // above came from the sink's answer.
    sink.consume = 0;
    PostMessageA(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
    PostMessageA(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
    Pump();
    ASSERT_EQ(1u, browser.requests.size());
    EXPECT_TRUE(browser.requests[0].seek);
    EXPECT_TRUE(view->SetEventSink(nullptr));
    EXPECT_EQ(1, sink.refs);
}

TEST_F(ArchMapView, SinksThatTouchTheViewWhileItsWindowGoes) {
    // The first pass has a sink that touches the view during destruction, the second one that
    // consumes WM_NCDESTROY, the last message a window gets.
    for (int consumeNcDestroy = 0; consumeNcDestroy < 2; ++consumeNcDestroy) {
        CRecordingSink sink;
        sink.touchView = !consumeNcDestroy;
        sink.consume = consumeNcDestroy ? WM_NCDESTROY : 0;
        ITarnArchMapView* made = Make(parent->Get());
        ASSERT_NE(nullptr, made);
        HWND hwnd = made->GetHwnd();
        // Both handles are read now, because the view cannot be asked once Release has destroyed
        // it.
        HWND tip = static_cast<CTarnArchMapView*>(made)->Painter().GetToolTipHwnd();
        ASSERT_TRUE(IsWindow(tip));
        made->SetEventSink(&sink);
        EXPECT_EQ(0u, made->Release());
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_FALSE(IsWindow(tip));   // owned by the top-level window, so destroyed by the painter
        EXPECT_EQ(1, sink.refs);   // released once
        EXPECT_EQ(0, browser.Subscriptions());
        bool destroySeen = false, ncDestroySeen = false;
        for (const WINDOW_EVENT& r : sink.records) {
            destroySeen |= r.message == WM_DESTROY;
            ncDestroySeen |= r.message == WM_NCDESTROY;
        }
        EXPECT_TRUE(destroySeen);
        EXPECT_TRUE(ncDestroySeen);
    }
}

TEST_F(ArchMapView, NoViewWithoutAWindow) {
    EXPECT_EQ(nullptr, Make(nullptr));
    // A non-null handle that names no window must fail in the same way as null.
    EXPECT_EQ(nullptr, Make(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(0, browser.Subscriptions());
}

}  // namespace
