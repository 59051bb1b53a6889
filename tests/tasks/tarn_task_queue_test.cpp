/*
 * Tests a task queue bound to the thread that creates it: posted calls travel as WM_APP messages
 * to its window, timed calls as WM_TIMER messages, and both run when that thread pumps. Most tests
 * create the queue on the test thread, add calls there or from a helper thread, then pump or
 * dispatch by hand to control the moment of each run. Helper threads are joined before pumping, so
 * the queue's content is settled first. KillTimer serves as a probe for an armed timer, and it
 * disarms the timer it finds. Reference and notice counts show that cancelled, refused and dropped
 * calls let go of their objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/settings/time_utils.h"
#include "task_test_objects.h"

namespace {

// Due times are LONGLONG counts in this unit, so 5 ms is 5 * 10000 = 50000. Being 64 bits wide, it
// also widens products such as 3600 * 1000 * kMs, which would not fit an int.
const LONGLONG kMs = 10000;   // 100-ns units per millisecond

// Each call records the UTC time it ran at, on the queue's thread.
class TimedCallback : public CTestCallback {
public:
    TimedCallback() {
        // The map has no lock. It is written while the creating thread dispatches messages, and
        // the tests read it on that same thread.
        action = [this](LONGLONG key) { ranAt[key] = GetUtcNow(); };
    }
    // Keyed by the call's key, so calls in one test need different keys or the later time replaces
    // the earlier. Reading a key that never ran yields 0, which fails the comparisons with a due
    // time.
    std::map<LONGLONG, LONGLONG> ranAt;
};

// Takes this thread's WM_TIMER messages for `window` without running them.
int TakeTimerMessages(HWND window) {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE))
        ++n;
    return n;
}

TEST(TarnTaskQueue, ImmediateCallsFromAnotherThreadRunOnTheCreatingThread) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback callback;
    CEvent done;
    callback.SignalAt(done.Get(), 3);
    std::thread poster([&] {
        for (int i = 1; i <= 3; ++i)
            queue.PostEx(nullptr, i, nullptr, i, 0, 0, 0, &callback, FALSE);
    });
    // Joining first means all three posts are in before the count is read, so the zero below
    // proves that posting alone runs nothing.
    poster.join();
    EXPECT_EQ(0, callback.count.load()) << "nothing runs until this thread pumps";
    ASSERT_TRUE(PumpUntil(done.Get()));
    auto calls = callback.Calls();
    ASSERT_EQ(3u, calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(GetCurrentThreadId(), calls[i].thread);
        EXPECT_EQ(LONGLONG(i + 1), calls[i].key);
        EXPECT_EQ(DWORD(i + 1), calls[i].a5);
    }
}

// The loop runs from 0 up to and including the limit, so 20001 calls are accepted. A post is
// refused once the count is above the limit, not when it reaches it.
TEST(TarnTaskQueue, EachAcceptedCallPostsOneRunMessageAndARefusedOneNone) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback callback;
    for (UINT i = 0; i <= CTarnTaskQueue::kLimit; ++i)
        ASSERT_TRUE(queue.Post(nullptr, i, &callback, FALSE));
    EXPECT_FALSE(queue.Post(nullptr, 0, &callback, FALSE)) << "the limit is 20000";
    // The force flag lifts the limit only; a null callback is refused even when forced.
    EXPECT_FALSE(queue.Post(nullptr, 0, nullptr, TRUE));
    MSG msg;
    UINT messages = 0;
    // The filter takes run messages alone, and each is dispatched after it is counted. Equal
    // totals of messages and calls show that one message runs one call and that the two refused
    // posts left no message behind.
    while (PeekMessageA(&msg, queue.Window(), WM_APP, WM_APP, PM_REMOVE)) {
        ++messages;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(CTarnTaskQueue::kLimit + 1, messages);
    EXPECT_EQ(int(CTarnTaskQueue::kLimit + 1), callback.count.load());
}

TEST(TarnTaskQueue, ARunMessageWhoseCallWasCancelledDoesNothing) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback callback;
    CTestArg arg;
    queue.PostEx(nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
    queue.Cancel(nullptr, 1, &callback);
    // The notice arrives during Cancel, before any message is pumped.
    EXPECT_EQ(1, arg.notices.load());
    // Cancel took the call but its run message may still be waiting, so this thread pumps for a
    // while to let it arrive and find the queue empty.
    PumpWhile([] { return false; }, 50);
    EXPECT_EQ(0, callback.count.load());
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TarnTaskQueue, CancelRemovesMatchingCallsFromBothQueues) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback callback, other;
    CTestUnknown context;
    // An hour is far beyond the length of the test, so the timed calls can leave only by being
    // cancelled.
    const LONGLONG hourAhead = GetUtcNow() + 3600 * 1000 * kMs;
    queue.Post(&context, 5, &callback, FALSE);
    queue.Schedule(hourAhead, &context, 5, &callback, FALSE);
    queue.Schedule(hourAhead, &context, 6, &callback, FALSE);
    queue.Schedule(hourAhead, &context, 5, &other, FALSE);
    // Context, key and callback must all match. This takes one call from each queue and leaves the
    // timed one with key 6 and the one for the other callback.
    queue.Cancel(&context, 5, &callback);
    EXPECT_EQ(0u, queue.QueuedCalls());
    EXPECT_EQ(2u, queue.TimedCalls());
    queue.CancelAll(&other);
    EXPECT_EQ(1u, queue.TimedCalls());
    // One reference is the test's own and one belongs to the remaining call with key 6. The
    // context has the same sum.
    EXPECT_EQ(2, callback.refs.load());
    EXPECT_EQ(2, context.refs.load());
}

TEST(TarnTaskQueue, ACallDueWithin10MsRunsAtOnceThroughAPostedTimerMessage) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    const LONGLONG due = GetUtcNow() + 5 * kMs;
    ASSERT_TRUE(queue.Schedule(due, nullptr, 1, &callback, FALSE));
    // KillTimer returns FALSE when the window has no timer with that id, which shows that the 5 ms
    // delay took the posted-message path.
    EXPECT_FALSE(queue.Window() && KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "no timer armed";
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, queue.Window(), WM_TIMER, WM_TIMER, PM_REMOVE)) << "WM_TIMER was posted";
    DispatchMessageA(&msg);
    EXPECT_EQ(1, callback.count.load()) << "the posted timer message ran the call";
    EXPECT_GE(callback.ranAt[1], due - CTarnTaskQueue::kLookAhead);
}

TEST(TarnTaskQueue, ACallDue11MsOrMoreAheadArmsTimer9999) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    // 200 ms leaves ample room for the two checks below, so a timer message found by the first
    // would have been posted by Schedule and not made by an expired timer.
    ASSERT_TRUE(queue.Schedule(GetUtcNow() + 200 * kMs, nullptr, 1, &callback, FALSE));
    EXPECT_EQ(0, TakeTimerMessages(queue.Window())) << "no timer message posted";
    EXPECT_TRUE(KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "timer 9999 was armed";
    queue.CancelAll(&callback);
}

TEST(TarnTaskQueue, DelaysBeyondTheTimersRangeAreClampedNotWrapped) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    // 50 days: more than 0xFFFFFFFF ms, which would wrap to a short delay.
    ASSERT_TRUE(queue.Schedule(GetUtcNow() + 50LL * 24 * 3600 * 1000 * kMs, nullptr, 1, &callback, FALSE));
    PumpWhile([] { return false; }, 100);
    EXPECT_EQ(0, callback.count.load()) << "nothing ran early";
    // The probe has now removed the timer, so the expiry is imitated with a message sent by hand.
    // SendMessage to a window of the same thread returns after its procedure ran, so the result
    // can be checked at once.
    EXPECT_TRUE(KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "the timer is armed";
    // A timer message at the clamped limit finds nothing due and re-arms.
    SendMessageA(queue.Window(), WM_TIMER, CTarnTaskQueue::kTimerId, 0);
    EXPECT_EQ(0, callback.count.load());
    EXPECT_TRUE(KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "re-armed";
    queue.CancelAll(&callback);
}

TEST(TarnTaskQueue, PastDueCallsRunOnePerMessageInDueOrderThenTheTimerIsKilled) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    const LONGLONG now = GetUtcNow();
    // Scheduled as 2, 1, 3 but due at -10, -30 and -5 ms. Sorted by due time that gives 1, 2, 3,
    // so the order seen later can't come from the order of scheduling.
    queue.Schedule(now - 10 * kMs, nullptr, 2, &callback, FALSE);
    queue.Schedule(now - 30 * kMs, nullptr, 1, &callback, FALSE);
    queue.Schedule(now - 5 * kMs, nullptr, 3, &callback, FALSE);
    for (int step = 1; step <= 3; ++step) {
        MSG msg;
        // Each step needs a further timer message to be there already, so running one overdue call
        // must not leave the next one without a wake-up.
        ASSERT_TRUE(PeekMessageA(&msg, queue.Window(), WM_TIMER, WM_TIMER, PM_REMOVE)) << "step " << step;
        DispatchMessageA(&msg);
        EXPECT_EQ(step, callback.count.load()) << "one call per timer message";
    }
    EXPECT_EQ((std::vector<LONGLONG>{1, 2, 3}), callback.Keys());
    // Each new first call posted its own timer message; those left find
    // nothing due and post no more.
    MSG msg;
    int extra = 0;
    while (PeekMessageA(&msg, queue.Window(), WM_TIMER, WM_TIMER, PM_REMOVE)) {
        DispatchMessageA(&msg);
        // The bound ends the test if a message that finds nothing due were to post another, which
        // would keep this loop going forever.
        ASSERT_LT(++extra, 10) << "timer messages keep coming";
    }
    EXPECT_EQ(3, callback.count.load());
    EXPECT_FALSE(KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "the timer is not armed";
}

TEST(TarnTaskQueue, DueTimesAtOrBelowZeroRunAtOnce) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    CEvent done;
    callback.SignalAt(done.Get(), 2);
    ASSERT_TRUE(queue.Schedule(0, nullptr, 1, &callback, FALSE));
    // Although -12345 is below 0, this call is expected second. Times at or below zero count as
    // equally due and keep the order in which they were scheduled.
    ASSERT_TRUE(queue.Schedule(-12345, nullptr, 2, &callback, FALSE));
    ASSERT_TRUE(PumpUntil(done.Get(), 5000)) << "with no other timed call to wake them";
    EXPECT_EQ((std::vector<LONGLONG>{1, 2}), callback.Keys());
}

// Calls scheduled from this thread and another, out of order: none runs more
// than 10 ms before it is due, and they run in due order.
TEST(TarnTaskQueue, NothingRunsEarlierThan10MsBeforeItIsDue) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    const LONGLONG base = GetUtcNow();
    // Offsets 0 and 5 fall within the 10 ms look-ahead, 11 and 15 just outside it, and the rest
    // need the timer. The order is mixed so that several calls become the new first one and move
    // the timer.
    const std::vector<int> offsetsMs = {60, 0, 15, 120, 5, 40, 11, 90, 25, 200};
    CEvent done;
    callback.SignalAt(done.Get(), int(offsetsMs.size()));
    // Filled completely before the second thread starts. Both threads then read it through at(),
    // which never inserts, so they share it without a lock.
    std::map<LONGLONG, LONGLONG> due;
    for (size_t i = 0; i < offsetsMs.size(); ++i)
        due[LONGLONG(i)] = base + offsetsMs[i] * kMs;
    std::thread other([&] {
        // This thread takes the even indexes, with offsets 60, 15, 5, 11 and 25 ms. The creating
        // thread takes the odd ones at the same time.
        for (size_t i = 0; i < offsetsMs.size(); i += 2)
            queue.Schedule(due.at(LONGLONG(i)), nullptr, LONGLONG(i), &callback, FALSE);
    });
    for (size_t i = 1; i < offsetsMs.size(); i += 2)
        queue.Schedule(due.at(LONGLONG(i)), nullptr, LONGLONG(i), &callback, FALSE);
    other.join();
    ASSERT_TRUE(PumpUntil(done.Get(), 20000)) << "ran " << callback.count.load();

    std::vector<LONGLONG> order = callback.Keys();
    // Only the early side is checked. A busy machine can delay a call by any amount, so no upper
    // bound is set.
    for (LONGLONG key : order)
        EXPECT_GE(callback.ranAt[key], due.at(key) - CTarnTaskQueue::kLookAhead)
            << "call " << key << " ran " << (due.at(key) - callback.ranAt[key]) / kMs << " ms early";
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(due.at(order[i - 1]), due.at(order[i])) << "due order at " << i;
}

TEST(TarnTaskQueue, AnEarlierCallScheduledFromAnotherThreadReArmsTheTimer) {
    CTarnTaskQueue queue(nullptr);
    TimedCallback callback;
    CEvent done;
    callback.SignalAt(done.Get(), 1);
    queue.Schedule(GetUtcNow() + 3600 * 1000 * kMs, nullptr, 99, &callback, FALSE);   // an hour ahead
    LONGLONG due = 0;
    std::thread other([&] {
        // The due time is taken on the helper thread, and the join below makes the value visible
        // before this thread compares it.
        due = GetUtcNow() + 30 * kMs;
        queue.Schedule(due, nullptr, 1, &callback, FALSE);
    });
    other.join();
    ASSERT_TRUE(PumpUntil(done.Get(), 5000)) << "the re-armed timer ran the earlier call";
    EXPECT_EQ(std::vector<LONGLONG>{1}, callback.Keys());
    EXPECT_GE(callback.ranAt[1], due - CTarnTaskQueue::kLookAhead);
    // After the earlier call ran, the hour-ahead call is first again and must have a timer of its
    // own, or nothing would ever wake it.
    EXPECT_TRUE(KillTimer(queue.Window(), CTarnTaskQueue::kTimerId)) << "armed again for the hour-ahead call";
    queue.CancelAll(&callback);
}

TEST(TarnTaskQueue, AStreamOfPostedCallsDoesNotHoldBackATimedCall) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback timed, stream;
    // Each call of the stream posts the next, so a run message always waits
    // in the thread's queue and the system never makes a timer message.
    stream.action = [&](LONGLONG) {
        // The stream ends itself once the timed call has run. The drain loop at the end relies on
        // this, since otherwise each dispatched message would lead to another.
        if (timed.count.load() == 0) queue.Post(nullptr, 0, &stream, TRUE);
    };
    ASSERT_TRUE(queue.Schedule(GetUtcNow() + 30 * kMs, nullptr, 1, &timed, FALSE));
    queue.Post(nullptr, 0, &stream, TRUE);
    // Turns a held-back timed call into a failed check instead of an endless loop.
    const int kLimit = 5000000;
    MSG msg;
    while (timed.count.load() == 0 && stream.count.load() < kLimit && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    EXPECT_EQ(1, timed.count.load()) << "the timed call ran while the stream went on";
    EXPECT_LT(stream.count.load(), kLimit);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST(TarnTaskQueue, ScheduleExPassesItsValuesAndForceIgnoresTheLimit) {
    CTarnTaskQueue queue(nullptr);
    CTestCallback callback;
    CTestArg arg(false);
    CTestUnknown context;
    const LONGLONG hourAhead = GetUtcNow() + 3600 * 1000 * kMs;
    // Fills the timed queue to its limit plus one with calls that can't become due, so the next
    // unforced call is refused and only the forced one can run.
    for (UINT i = 0; i <= CTarnTaskQueue::kLimit; ++i)
        ASSERT_TRUE(queue.Schedule(hourAhead, nullptr, 0, &callback, FALSE));
    EXPECT_FALSE(queue.Schedule(hourAhead, nullptr, 0, &callback, FALSE));
    // A due time of 1 is long past, so the call runs as soon as the thread pumps. The key needs
    // more than 32 bits, so a path that cut it to a DWORD would be noticed.
    EXPECT_TRUE(queue.ScheduleEx(1, &context, 0x1234500000000LL, &arg, 5, 6, 7, 8, &callback, TRUE));
    CEvent done;
    callback.SignalAt(done.Get(), 1);
    ASSERT_TRUE(PumpUntil(done.Get(), 5000));
    auto calls = callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(&context, calls[0].context);
    EXPECT_EQ(0x1234500000000LL, calls[0].key);
    EXPECT_EQ(static_cast<IUnknown*>(&arg), calls[0].arg);
    EXPECT_EQ(5u, calls[0].a5);
    EXPECT_EQ(8u, calls[0].a8);
    queue.CancelAll(&callback);
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TarnTaskQueue, DestructionDropsBothQueuesWithNoticesAndDestroysTheWindow) {
    CTestCallback callback;
    CTestArg arg;
    // Kept outside the block so that the handle can still be tested after the queue is gone.
    HWND window;
    {
        CTarnTaskQueue queue(nullptr);
        window = queue.Window();
        queue.PostEx(nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
        queue.ScheduleEx(GetUtcNow() + 3600 * 1000 * kMs, nullptr, 2, &arg, 0, 0, 0, 0, &callback, FALSE);
    }
    EXPECT_FALSE(IsWindow(window));
    // The same argument sits in one posted and one timed call, so two notices mean that neither
    // queue was dropped silently.
    EXPECT_EQ(2, arg.notices.load());
    EXPECT_EQ(1, arg.refs.load());
    EXPECT_EQ(1, callback.refs.load());
    PumpWhile([] { return false; }, 20);   // a stale run message finds no window
    EXPECT_EQ(0, callback.count.load());
}

TEST(TarnTaskQueue, CountsGoToTheOuterObjectButQueryInterfaceDoesNot) {
    CTestUnknown outer;
    CTarnTaskQueue queue(&outer);
    queue.AddRef();
    EXPECT_EQ(2, outer.refs.load());
    EXPECT_EQ(0, queue.RefCount());
    // The out pointer starts with a recognisable value, so the check below proves that
    // QueryInterface wrote it. For the refused interface it must be overwritten with null.
    ITaskQueue* asQueue = reinterpret_cast<ITaskQueue*>(kSentinel);
    ASSERT_EQ(S_OK, queue.QueryInterface(IID_ITaskQueue, reinterpret_cast<void**>(&asQueue)));
    EXPECT_EQ(static_cast<ITaskQueue*>(&queue), asQueue);
    ITaskScheduler* asScheduler = nullptr;
    ASSERT_EQ(S_OK, queue.QueryInterface(IID_ITaskScheduler, reinterpret_cast<void**>(&asScheduler)));
    void* none = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(E_NOINTERFACE, queue.QueryInterface(IID_ICallbackEx, &none));
    EXPECT_EQ(nullptr, none);
    // One for the outer object itself, one from AddRef and one from each successful query make 4;
    // the refused query adds none. The three releases below bring it back to 1.
    EXPECT_EQ(4, outer.refs.load());
    asQueue->Release();
    asScheduler->Release();
    queue.Release();
    EXPECT_EQ(1, outer.refs.load());
}

}  // namespace
