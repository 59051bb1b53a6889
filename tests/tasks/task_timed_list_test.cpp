/*
 * Checks the list that keeps calls sorted by due time. PostAt files a call, NextDueTime gives the
 * earliest due time or 0 when the list is empty, and RunDue runs at most one call that is due at
 * the time passed in. Since the tests supply that time themselves and the calls run on the test's
 * own thread, nothing here waits on a clock. An observer records when a post becomes the new first
 * item.
 */
#include <gtest/gtest.h>

#include "runtime/tasks/task_timed_list.h"
#include "task_test_objects.h"

namespace {

class ListObserver : public CTaskQueueObserver {
public:
    explicit ListObserver(CTaskTimedList* list) : list(list) {}
    void STDMETHODCALLTYPE OnQueueEvent(int code) override {
        ++events;
        lastCode = code;
        // The probe has to come from another thread, because this one may be able to take a lock
        // it already owns. True means the list raises its event with the lock held.
        heldDuringEvent = LockHeldElsewhere(list->Lock());
        // The list has to tolerate being entered again on the thread that holds its lock.
        firstDueSeen = list->NextDueTime();   // a call back into the list, as the UI queue does
    }
    CTaskTimedList* list;
    int events = 0;
    int lastCode = 0;
    bool heldDuringEvent = false;
    LONGLONG firstDueSeen = 0;
};

struct OrderCase {
    const char* name;
    std::vector<LONGLONG> dues;       // posted in this order, key = position
    std::vector<LONGLONG> runOrder;   // keys in the order they run
    int observerEvents;               // posts that became the first item
};

class TimedOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TimedOrderTest, RunsByDueTimeThenPostingOrderAndWakesOnlyForANewFirst) {
    const OrderCase& c = GetParam();
    CTaskTimedList list(100);
    ListObserver observer(&list);
    // The 2 is the code the list hands back with each event, which lastCode checks below.
    ASSERT_TRUE(list.SetObserver(&observer, 2));
    CTestCallback callback;
    for (size_t i = 0; i < c.dues.size(); ++i)
        ASSERT_TRUE(list.PostAt(c.dues[i], nullptr, LONGLONG(i), nullptr, 0, 0, 0, 0, &callback, FALSE));
    EXPECT_EQ(c.observerEvents, observer.events) << c.name;
    EXPECT_EQ(2, observer.lastCode);
    EXPECT_TRUE(observer.heldDuringEvent);

    // Each RunDue takes one call, so the loop repeats until nothing is left; the largest possible
    // time makes every item due.
    while (list.RunDue(LLONG_MAX)) {
    }
    EXPECT_EQ(c.runOrder, callback.Keys()) << c.name;
    EXPECT_EQ(0, list.NextDueTime());
}

// In "mixed", 40 enters an empty list, then 10 and later 5 go in front, giving three events; the
// second 40 and second 10 queue behind their equals. In the last case 0 and -7 both count as 1, so
// they tie with the real 1 and run in posting order, and just 1000 and 0 raise events.
INSTANTIATE_TEST_SUITE_P(
    Orders, TimedOrderTest,
    ::testing::Values(OrderCase{"equal", {50, 50, 50}, {0, 1, 2}, 1},
                      OrderCase{"ascending", {10, 20, 30}, {0, 1, 2}, 1},
                      OrderCase{"descending", {30, 20, 10}, {2, 1, 0}, 3},
                      OrderCase{"equal to the first", {20, 10, 10, 20}, {1, 2, 0, 3}, 2},
                      OrderCase{"mixed", {40, 10, 40, 5, 10}, {3, 1, 4, 0, 2}, 3},
                      OrderCase{"past, zero and negative", {1000, 0, -7, 1}, {1, 2, 3, 0}, 2}));

TEST(TaskTimedList, RunDueTakesOneCallOnlyWhenItIsDue) {
    CTaskTimedList list(10);
    CTestCallback callback;
    list.PostAt(100, nullptr, 1, nullptr, 0, 0, 0, 0, &callback, FALSE);
    list.PostAt(200, nullptr, 2, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_EQ(100, list.NextDueTime());
    EXPECT_FALSE(list.RunDue(99));
    EXPECT_TRUE(list.RunDue(100)) << "due equal to the time runs";
    // The second call is due at 200, so at 199 it has to stay in the list.
    EXPECT_FALSE(list.RunDue(199)) << "one call at most per RunDue";
    EXPECT_EQ(200, list.NextDueTime());
    EXPECT_TRUE(list.RunDue(LLONG_MAX));
    EXPECT_EQ((std::vector<LONGLONG>{1, 2}), callback.Keys());
}

TEST(TaskTimedList, DueTimesAtOrBelowZeroAreDueAtOnce) {
    CTaskTimedList list(10);
    CTestCallback callback;
    EXPECT_EQ(0, list.NextDueTime()) << "empty";
    list.PostAt(0, nullptr, 1, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_EQ(1, list.NextDueTime()) << "kept as 1, so 0 still means empty";
    // Even the lowest value is raised to 1, so it ties with the first call and runs after it
    // instead of jumping ahead.
    list.PostAt(LLONG_MIN, nullptr, 2, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_TRUE(list.RunDue(1));
    EXPECT_TRUE(list.RunDue(1));
    EXPECT_EQ((std::vector<LONGLONG>{1, 2}), callback.Keys());
}

TEST(TaskTimedList, LimitRefusesWithoutNoticeAndForceIgnoresIt) {
    CTaskTimedList list(1);
    CTestCallback callback;
    CTestArg arg;
    EXPECT_TRUE(list.PostAt(5, nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE));
    // With limit 1 the second post still sees a count of 1, which is not above the limit. The
    // third sees 2 and is refused.
    EXPECT_TRUE(list.PostAt(5, nullptr, 2, &arg, 0, 0, 0, 0, &callback, FALSE));
    EXPECT_FALSE(list.PostAt(5, nullptr, 3, &arg, 0, 0, 0, 0, &callback, FALSE));
    EXPECT_EQ(0, arg.notices.load()) << "the timed list tells a refused arg nothing";
    // One reference is the test's own and two belong to the accepted calls; the refused post kept
    // none.
    EXPECT_EQ(3, arg.refs.load());
    EXPECT_FALSE(list.PostAt(5, nullptr, 4, &arg, 0, 0, 0, 0, nullptr, TRUE));
    EXPECT_TRUE(list.PostAt(5, nullptr, 5, &arg, 0, 0, 0, 0, &callback, TRUE));
    EXPECT_EQ(3u, list.Count());
    // Clear does notify, once for each of the three calls it drops, and gives back their
    // references.
    list.Clear();
    EXPECT_EQ(3, arg.notices.load());
    EXPECT_EQ(1, arg.refs.load());
}

TEST(TaskTimedList, CancelMatchesTheWholeKeyAndCancelAllTheCallback) {
    CTaskTimedList list(10);
    CTestCallback a, b;
    CTestUnknown context;
    CTestArg arg;
    // This key, 0x200000001 and plain 1 all have the same low 32 bits, so a comparison cut to 32
    // bits would confuse them.
    const LONGLONG key = 0x100000001LL;
    list.PostAt(10, &context, key, &arg, 0, 0, 0, 0, &a, FALSE);
    list.PostAt(20, &context, key, &arg, 0, 0, 0, 0, &b, FALSE);
    list.PostAt(30, &context, 1, &arg, 0, 0, 0, 0, &a, FALSE);

    list.Cancel(&context, 0x200000001LL, &a);
    EXPECT_EQ(3u, list.Count()) << "a key differing in its high half drops nothing";
    list.Cancel(&context, key, &a);
    EXPECT_EQ(2u, list.Count());
    EXPECT_EQ(20, list.NextDueTime());
    list.CancelAll(&b);
    EXPECT_EQ(1u, list.Count());
    // One notice came from Cancel and one from CancelAll. The call that remains is run, not
    // dropped, so it adds none.
    EXPECT_EQ(2, arg.notices.load());
    list.RunDue(LLONG_MAX);
    EXPECT_EQ(std::vector<LONGLONG>{1}, a.Keys());
    EXPECT_EQ(1, context.refs.load());
    EXPECT_EQ(1, arg.refs.load());
}

}  // namespace
