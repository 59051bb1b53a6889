/*
 * Creates the two kinds of notification window and checks which messages reach the target object
 * behind them. Messages are posted or sent to the window, and for posted ones the test thread has
 * to pump, since a window's messages are handled on the thread that created it. CNotifyWnd gets
 * its window from an explicit Create and turns messages into separate target calls, while
 * CNotifyWnd2 has its window from construction and passes the raw message on. The cross-thread
 * tests check that both delivery and destruction stay with the owner thread.
 */
#include <gtest/gtest.h>

#include "runtime/notify/notify_wnd.h"
#include "runtime/notify/notify_wnd2.h"
#include "task_test_objects.h"

namespace {

std::string WindowText(HWND hwnd) {
    // Zero-filled, so a failed call yields an empty string; longer titles are cut to 63
    // characters.
    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

bool IsMessageOnly(HWND hwnd) {
    // Message-only windows are children of the message window, not the desktop.
    return GetAncestor(hwnd, GA_PARENT) != GetDesktopWindow() &&
           FindWindowExA(HWND_MESSAGE, nullptr, nullptr, WindowText(hwnd).c_str()) != nullptr;
}

// Counts or stores the calls it gets. It needs no locking because the window delivers on the
// test's own thread.
class RecordingTarget : public CNotifyTarget {
public:
    void STDMETHODCALLTYPE OnTimer() override { ++timers; }
    void STDMETHODCALLTYPE OnSendReady() override { ++sendReady; }
    void STDMETHODCALLTYPE OnEvent(WPARAM w, LPARAM l) override { events.push_back({w, l}); }
    int timers = 0;
    int sendReady = 0;
    std::vector<std::pair<WPARAM, LPARAM>> events;
};

// Dispatches what is queued for this thread and returns when nothing is left; it does not wait for
// messages still to come.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

TEST(NotifyWnd, IsAMessageOnlyWindowWithItsName) {
    RecordingTarget target;
    CNotifyWnd wnd(&target);
    ASSERT_TRUE(wnd.Create());
    EXPECT_EQ("KELS_NOTIFY_WND", WindowText(wnd.m_hWnd));
    EXPECT_TRUE(IsMessageOnly(wnd.m_hWnd));
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(wnd.m_hWnd, nullptr));
}

TEST(NotifyWnd, OneSendReadyMessageIsPendingAtATime) {
    RecordingTarget target;
    CNotifyWnd wnd(&target);
    ASSERT_TRUE(wnd.Create());
    wnd.PostSendReady();
    wnd.PostSendReady();
    MSG msg;
    int queued = 0;
    // Removes just the send-ready messages so they can be counted. Dispatching them matters too:
    // handling the message is what allows the next PostSendReady to post again.
    while (PeekMessageA(&msg, wnd.m_hWnd, 0x8065, 0x8065, PM_REMOVE)) {
        ++queued;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(1, queued) << "two calls before the first was handled post one message";
    EXPECT_EQ(1, target.sendReady);
    wnd.PostSendReady();   // handled: the next call posts again
    Pump();
    EXPECT_EQ(2, target.sendReady);
}

TEST(NotifyWnd, TimerAndEventMessagesReachTheTarget) {
    RecordingTarget target;
    CNotifyWnd wnd(&target);
    ASSERT_TRUE(wnd.Create());
    wnd.PostEvent(7, -8);
    // Posted directly so the test need not wait for a real timer.
    PostMessageA(wnd.m_hWnd, WM_TIMER, 1234, 0);   // any timer identifier
    Pump();
    ASSERT_EQ(1u, target.events.size());
    EXPECT_EQ(7u, target.events[0].first);
    EXPECT_EQ(-8, target.events[0].second);
    EXPECT_EQ(1, target.timers);
}

TEST(NotifyWnd, WithoutTargetMessagesAreSwallowed) {
    CNotifyWnd wnd(nullptr);
    ASSERT_TRUE(wnd.Create());
    wnd.PostSendReady();
    wnd.PostEvent(1, 2);
    Pump();
    // Reaching this line is the result: a null target must not be called through.
    SUCCEED();
}

TEST(NotifyWnd, BeforeCreateNothingIsPosted) {
    RecordingTarget target;
    CNotifyWnd wnd(&target);
    // Clears messages left by earlier tests, so the check below sees only what this one posts.
    Pump();
    wnd.PostSendReady();
    wnd.PostEvent(1, 2);
    MSG msg;
    // Posting to a null window handle puts the message on the calling thread's own queue, so the
    // search covers the whole thread and not one window.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0x8065, 0x8066, PM_REMOVE))
        << "got message 0x" << std::hex << msg.message << " on the thread's queue, expected none";
    ASSERT_TRUE(wnd.Create());
    wnd.PostSendReady();
    Pump();
    EXPECT_EQ(1, target.sendReady) << "no send-ready counted as pending before the window existed";
}

TEST(NotifyWnd, DeletedOnAnotherThreadTheWindowIsClosedByItsOwnThread) {
    RecordingTarget target;
    CNotifyWnd* wnd = new CNotifyWnd(&target);
    ASSERT_TRUE(wnd->Create());
    const HWND hwnd = wnd->m_hWnd;
    PostMessageA(hwnd, 0x8066, 3, 4);   // still queued when the object goes
    // The target outlives the window object, but the queued event must still not be delivered: the
    // deleted object can no longer stand behind the window.
    std::thread other([&] { delete wnd; });
    other.join();
    EXPECT_TRUE(IsWindow(hwnd)) << "only the owner thread can destroy it";
    // Windows lets a window be destroyed by its creating thread alone, so the close request waits
    // until this thread pumps.
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(target.events.empty()) << "a message after the delete reached the target";
}

class RecordingTarget2 : public CNotifyTarget2 {
public:
    LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        // An unusual result, so the routing test can tell the target's answer from the default
        // procedure's.
        return 77;
    }
    std::vector<UINT> messages;
};

TEST(NotifyWnd2, IsCreatedAtConstructionAsAMessageOnlyWindowWithItsName) {
    RecordingTarget2 target;
    CNotifyWnd2 wnd(&target);
    ASSERT_NE(nullptr, wnd.m_hWnd);
    EXPECT_EQ("KelsNotifyWnd2", WindowText(wnd.m_hWnd));
    EXPECT_TRUE(IsMessageOnly(wnd.m_hWnd));
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(wnd.m_hWnd, nullptr));
    // Creation takes NotifyWndLock; were it still held, windows created on other threads would
    // block.
    EXPECT_FALSE(LockHeldElsewhere(NotifyWndLock)) << "the lock is held only during creation";
}

struct RouteCase {
    UINT message;
    bool routed;
};

class NotifyWnd2RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(NotifyWnd2RouteTest, TimerAndAppMessagesGoToTheTarget) {
    RecordingTarget2 target;
    CNotifyWnd2 wnd(&target);
    const UINT message = GetParam().message;
    // Sending to a window of the same thread calls its procedure directly, so the result is there
    // without pumping.
    LRESULT result = SendMessageA(wnd.m_hWnd, message, 0, 0);
    if (GetParam().routed) {
        EXPECT_EQ(std::vector<UINT>{message}, target.messages);
        EXPECT_EQ(77, result) << "the target's result is the window's";
    } else {
        EXPECT_TRUE(target.messages.empty()) << std::hex << message;
    }
}

// The cases sit on both sides of the limit: WM_APP is routed and WM_APP - 1 is not. 0xC123, in the
// range of registered messages, shows there is no upper limit at the end of the WM_APP range, and
// WM_TIMER is the one routed message below it.
INSTANTIATE_TEST_SUITE_P(Messages, NotifyWnd2RouteTest,
                         ::testing::Values(RouteCase{WM_TIMER, true}, RouteCase{WM_APP, true},
                                           RouteCase{WM_APP + 0x66, true}, RouteCase{0xC123, true},
                                           RouteCase{WM_APP - 1, false}, RouteCase{WM_USER, false},
                                           RouteCase{WM_NULL, false}));

TEST(NotifyWnd2, WithoutTargetEverythingGoesToTheDefault) {
    CNotifyWnd2 wnd(nullptr);
    EXPECT_EQ(0, SendMessageA(wnd.m_hWnd, WM_APP, 0, 0));
}

TEST(NotifyWnd2, MessagesPostedFromAnotherThreadRunOnTheOwner) {
    class ThreadTarget : public CNotifyTarget2 {
    public:
        LRESULT STDMETHODCALLTYPE OnMessage(UINT, WPARAM, LPARAM) override {
            // Stored before the event is set, so it is valid once PumpUntil returns.
            thread = GetCurrentThreadId();
            done.Set();
            return 0;
        }
        DWORD thread = 0;
        CEvent done;
    } target;
    CNotifyWnd2 wnd(&target);
    std::thread poster([&] { PostMessageA(wnd.m_hWnd, WM_APP + 3, 0, 0); });
    // The post has finished before the pump starts, so the message is already waiting for this
    // thread.
    poster.join();
    ASSERT_TRUE(PumpUntil(target.done.Get()));
    EXPECT_EQ(GetCurrentThreadId(), target.thread);
}

TEST(NotifyWnd2, DestroyingTheObjectDestroysTheWindow) {
    HWND hwnd;
    {
        CNotifyWnd2 wnd(nullptr);
        hwnd = wnd.m_hWnd;
        EXPECT_TRUE(IsWindow(hwnd));
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
