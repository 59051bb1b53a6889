// State notifiers: a subscription with a dispatcher keeps one call waiting;
// equal events join it, the first event of a burst is always delivered, and
// cancelling, argument objects and other values keep their own rules.
#include <gtest/gtest.h>

#include "runtime/notify/notify.h"
#include "runtime/tasks/task_thread_pool.h"
#include "task_test_objects.h"

namespace {

// Runs every waiting call of a stopped pool on this thread.
int RunAll(CTaskThreadPool& pool) {
    // A call that fires or posts again while it runs adds to the same queue, so this loop runs
    // those follow-up calls too and counts them.
    int ran = 0;
    while (pool.Fifo().RunOne()) ++ran;
    return ran;
}

// The pool is never started, so no worker can take a call between two events. That makes the
// counts exact: two subscriptions with a dispatcher leave two waiting calls, whatever the number
// of events.
TEST(StateNotifier, ABurstOfEqualEventsQueuesOneCallPerSubscription) {
    CTaskThreadPool dispatcher(nullptr, 1, 100);   // stopped: posted calls wait
    CNotify notify(CNotify::kState);
    CTestCallback first, second, direct;
    CTestUnknown context;
    notify.CallbackEx().RegisterEx(&first, &context, 1, &dispatcher, TRUE);
    notify.CallbackEx().RegisterEx(&second, &context, 2, &dispatcher, FALSE);
    notify.CallbackEx().Register(&direct, nullptr, 3);
    for (int i = 0; i < 1000; ++i) notify.Fire();
    EXPECT_EQ(1000, direct.count.load()) << "subscribers called at once get every event";
    EXPECT_EQ(2u, dispatcher.Fifo().Count()) << "one waiting call per subscription";
    EXPECT_EQ(2, RunAll(dispatcher));
    EXPECT_EQ(1, first.count.load());
    EXPECT_EQ(1, second.count.load());
    auto calls = first.Calls();
    // The fatal check stands before the indexing below, so an empty list ends the test instead of
    // being read.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(&context, calls[0].context) << "the subscription's context and key reach the target";
    EXPECT_EQ(1, calls[0].key);

    // After the call ran, the next event is delivered again.
    notify.Fire();
    // Both subscriptions were emptied by the run above, so one more event gives each a fresh
    // waiting call and the count is two again, not one.
    EXPECT_EQ(2u, dispatcher.Fifo().Count());
    RunAll(dispatcher);
    EXPECT_EQ(2, first.count.load());
    notify.CallbackEx().Unregister(&first, nullptr, 1);
    notify.CallbackEx().Unregister(&second, nullptr, 2);
    notify.CallbackEx().Unregister(&direct, nullptr, 3);
    // Each test object begins with one reference of its own. A count of 1 shows that the
    // subscription and the calls that ran have given theirs back.
    EXPECT_EQ(1, first.refs.load());
    EXPECT_EQ(1, second.refs.load());
}

struct JoinCase {
    const char* what;
    bool argument;   // the second event carries an argument object
    DWORD x4;        // the second event's value word (the first has 7)
    // Expected number of waiting calls after both events, and also the number delivered, since
    // joined events leave a single call.
    size_t waiting;
};

class StateNotifierJoinTest : public ::testing::TestWithParam<JoinCase> {};

// The two events differ at most in the argument object and one value word. With 7 and no argument
// the second joins and one call waits; with 9, or with an argument, two wait.
TEST_P(StateNotifierJoinTest, OnlyEqualEventsWithoutAnArgumentJoin) {
    const JoinCase& c = GetParam();
    CTaskThreadPool dispatcher(nullptr, 1, 100);
    CNotifyCallbackEx notifier;
    notifier.SetStateNotifier();
    CTestCallback target;
    CTestUnknown argument;
    notifier.RegisterEx(&target, nullptr, 0, &dispatcher, TRUE);
    notifier.Fire(nullptr, 5, 6, 7, 8);
    notifier.Fire(c.argument ? &argument : nullptr, 5, 6, c.x4, 8);
    EXPECT_EQ(c.waiting, dispatcher.Fifo().Count()) << c.what;
    RunAll(dispatcher);
    auto calls = target.Calls();
    ASSERT_EQ(c.waiting, calls.size());
    // When the events join, the second one leaves no trace. When they don't, the first must still
    // come out first, so index 0 holds 7 in each case.
    EXPECT_EQ(7u, calls[0].a7) << "the first event of a burst is delivered with its values";
    if (c.waiting == 2) EXPECT_EQ(c.x4, calls[1].a7);
    notifier.Unregister(&target, nullptr, 0);
    // Only the third case passes the argument to the notifier. In the others the count never
    // moved, so 1 holds for all of them.
    EXPECT_EQ(1, argument.refs.load()) << "the argument's references went with its call";
}

INSTANTIATE_TEST_SUITE_P(Cases, StateNotifierJoinTest,
                         ::testing::Values(JoinCase{"equal values join", false, 7, 1},
                                           JoinCase{"other values queue their own call", false, 9, 2},
                                           JoinCase{"an argument object travels alone", true, 7, 2}));

TEST(StateNotifier, UnregisterWithTheCancelFlagDropsTheWaitingCall) {
    // The same steps run with both values of the flag given at registration. The pool and notifier
    // are built anew each round, so no call carries over.
    for (BOOL cancel : {TRUE, FALSE}) {
        SCOPED_TRACE(cancel);
        CTaskThreadPool dispatcher(nullptr, 1, 100);
        CNotify notify(CNotify::kState);
        CTestCallback target;
        notify.CallbackEx().RegisterEx(&target, nullptr, 0, &dispatcher, cancel);
        notify.Fire();
        notify.Fire();
        ASSERT_EQ(1u, dispatcher.Fifo().Count());
        notify.CallbackEx().Unregister(&target, nullptr, 0);
        // With the flag the count drops to 0 inside Unregister. Without it the call stays queued,
        // although its subscription is gone, and still holds what it needs to run.
        EXPECT_EQ(cancel ? 0u : 1u, dispatcher.Fifo().Count());
        RunAll(dispatcher);
        EXPECT_EQ(cancel ? 0 : 1, target.count.load()) << "without the flag the waiting call still runs";
        EXPECT_EQ(1, target.refs.load());
    }
}

TEST(StateNotifier, AnEventWhileTheSubscriberRunsQueuesTheNextCall) {
    CTaskThreadPool dispatcher(nullptr, 1, 100);
    CNotify notify(CNotify::kState);
    CTestCallback target;
    int fired = 0;
    target.action = [&](LONGLONG) {
        // The post-increment lets the calls that see 0, 1 and 2 fire again, and the one that sees
        // 3 stops. With the first event from outside that makes 1 + 3 = 4 calls. This works only
        // if the waiting mark is cleared before the subscriber is invoked; otherwise the inner
        // event would join the call already running and be lost.
        if (fired++ < 3) notify.Fire();   // the record changes while its subscriber reads it
    };
    notify.CallbackEx().RegisterEx(&target, nullptr, 0, &dispatcher, TRUE);
    notify.Fire();
    EXPECT_EQ(4, RunAll(dispatcher)) << "each change during a call is delivered by a call of its own";
    EXPECT_EQ(4, target.count.load());
    notify.CallbackEx().Unregister(&target, nullptr, 0);
}

// A notifier built without the state flag has no joining: five equal events leave five calls. This
// is the contrast to the burst test, with the same kind of subscription.
TEST(StateNotifier, AnEventNotifierQueuesEveryEvent) {
    CTaskThreadPool dispatcher(nullptr, 1, 100);
    CNotify notify;
    CTestCallback target;
    notify.CallbackEx().RegisterEx(&target, nullptr, 0, &dispatcher, TRUE);
    for (int i = 0; i < 5; ++i) notify.Fire();
    EXPECT_EQ(5u, dispatcher.Fifo().Count());
    notify.CallbackEx().Unregister(&target, nullptr, 0);
}

}  // namespace
