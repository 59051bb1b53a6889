/*
 * Exercises the plain first-in, first-out call queue and the node pool that stores its entries,
 * mostly on one thread and without messages or workers. A call enters through Post, which may
 * refuse it, and leaves by being run, cancelled, cleared or destroyed with the queue. The tests
 * follow each way out through the reference counts of the objects and the number of cancel
 * notices. Observer events and notices happen with the queue's lock held, while calls run with it
 * released, so a call may use the queue freely.
 */
#include <gtest/gtest.h>

#include "runtime/tasks/task_fifo.h"
#include "task_test_objects.h"

namespace {

// Records each event code and, when it was given a queue, whether that queue's lock was held at
// that moment. Without a queue the lock flag simply stays false.
class CountingObserver : public CTaskQueueObserver {
public:
    explicit CountingObserver(CTaskFifo* fifo = nullptr) : fifo(fifo) {}
    void STDMETHODCALLTYPE OnQueueEvent(int code) override {
        codes.push_back(code);
        if (fifo)
            heldDuringEvent = LockHeldElsewhere(fifo->Lock());
    }
    CTaskFifo* fifo;
    std::vector<int> codes;
    bool heldDuringEvent = false;
};

struct LimitCase {
    UINT limit;
};

class FifoLimitTest : public ::testing::TestWithParam<LimitCase> {};

// The limit is compared with the count before the new call is added, so limit 0 still takes one
// call and limit 7 takes eight. Only after that is an unforced call refused.
TEST_P(FifoLimitTest, AcceptsLimitPlusOneUnforcedThenRefusesAndTellsTheArg) {
    const UINT limit = GetParam().limit;
    CTaskFifo fifo(limit);
    CTestCallback callback;
    for (UINT i = 0; i <= limit; ++i)
        ASSERT_TRUE(fifo.Post(nullptr, i, nullptr, 0, 0, 0, 0, &callback, FALSE)) << "post " << i;
    EXPECT_EQ(limit + 1, fifo.Count());

    CTestArg arg;
    CTestUnknown context;
    EXPECT_FALSE(fifo.Post(&context, 99, &arg, 0, 0, 0, 0, &callback, FALSE));
    EXPECT_EQ(1, arg.notices.load()) << "the refused arg hears of it once";
    EXPECT_EQ(1, arg.refs.load()) << "a refused post keeps no reference on arg";
    EXPECT_EQ(1, context.refs.load()) << "nor on context";
    // The test's own reference plus one for each of the limit + 1 accepted calls: with limit 7
    // that is 1 + 8 = 9. A refused post that kept the callback would show here as one more.
    EXPECT_EQ(LONG(1 + limit + 1), callback.refs.load()) << "one reference per accepted call";

    EXPECT_TRUE(fifo.Post(nullptr, 100, &arg, 0, 0, 0, 0, &callback, TRUE)) << "forced posts ignore the limit";
    EXPECT_EQ(limit + 2, fifo.Count());
    EXPECT_EQ(1, arg.notices.load());
}

INSTANTIATE_TEST_SUITE_P(Limits, FifoLimitTest, ::testing::Values(LimitCase{0}, LimitCase{1}, LimitCase{2},
                                                                  LimitCase{7}));

TEST(TaskFifo, NullCallbackIsRefusedWithoutNotice) {
    CTaskFifo fifo(5);
    CTestArg arg;
    // A null callback is turned away before the limit or the force flag matter, and unlike a post
    // over the limit it sends the argument no notice.
    EXPECT_FALSE(fifo.Post(nullptr, 1, &arg, 0, 0, 0, 0, nullptr, TRUE));
    EXPECT_EQ(0, arg.notices.load());
    EXPECT_EQ(0u, fifo.Count());
}

TEST(TaskFifo, RunsInPostingOrderWithEveryValueAndReleasesAfterwards) {
    CTaskFifo fifo(100);
    CTestCallback callback;
    CTestUnknown context;
    CTestArg arg(false);
    // The shift moves each key wholly above the low 32 bits, so a key cut to 32 bits would arrive
    // as 0. The last value word also varies, which ties each set of values to its own call.
    for (LONGLONG key = 1; key <= 3; ++key)
        ASSERT_TRUE(fifo.Post(&context, key << 40, &arg, 5, 6, 7, DWORD(key), &callback, FALSE));
    // One reference of the test's own plus one for each of the three waiting calls.
    EXPECT_EQ(4, context.refs.load());
    EXPECT_EQ(4, arg.refs.load());

    while (fifo.RunOne()) {
    }
    auto calls = callback.Calls();
    ASSERT_EQ(3u, calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(&context, calls[i].context);
        EXPECT_EQ(LONGLONG(i + 1) << 40, calls[i].key);
        EXPECT_EQ(static_cast<IUnknown*>(&arg), calls[i].arg);
        EXPECT_EQ(5u, calls[i].a5);
        EXPECT_EQ(6u, calls[i].a6);
        EXPECT_EQ(7u, calls[i].a7);
        EXPECT_EQ(DWORD(i + 1), calls[i].a8);
    }
    EXPECT_EQ(1, context.refs.load()) << "run calls give their references back";
    EXPECT_EQ(1, arg.refs.load());
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TaskFifo, RunOneOnAnEmptyQueueCallsNothing) {
    CTaskFifo fifo(1);
    EXPECT_FALSE(fifo.RunOne());
}

TEST(TaskFifo, ObserverRunsUnderTheLockAndCallsRunOutsideIt) {
    CTaskFifo fifo(10);
    CountingObserver observer(&fifo);
    ASSERT_TRUE(fifo.SetObserver(&observer, 7));
    CTestCallback callback;
    // Starts as true so that the final check fails if the call never ran.
    bool heldDuringCall = true;
    callback.action = [&](LONGLONG) { heldDuringCall = LockHeldElsewhere(fifo.Lock()); };

    ASSERT_TRUE(fifo.Post(nullptr, 1, nullptr, 0, 0, 0, 0, &callback, FALSE));
    // The code handed to SetObserver comes back unchanged with the event, and one post gives
    // exactly one event.
    EXPECT_EQ(std::vector<int>{7}, observer.codes);
    EXPECT_TRUE(observer.heldDuringEvent);
    ASSERT_TRUE(fifo.RunOne());
    EXPECT_FALSE(heldDuringCall);
}

TEST(TaskFifo, SecondObserverIsRefusedAndNullAlwaysDetaches) {
    CTaskFifo fifo(10);
    CountingObserver first, second;
    EXPECT_TRUE(fifo.SetObserver(&first, 1));
    // Refusal leaves the attached observer and its code as they were. To replace an observer, it
    // must first be detached with null, which also succeeds when none is attached.
    EXPECT_FALSE(fifo.SetObserver(&second, 2));
    CTestCallback callback;
    fifo.Post(nullptr, 0, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_EQ(std::vector<int>{1}, first.codes) << "the first observer stays";
    EXPECT_TRUE(second.codes.empty());
    EXPECT_TRUE(fifo.SetObserver(nullptr, 0));
    EXPECT_TRUE(fifo.SetObserver(nullptr, 0));
    EXPECT_TRUE(fifo.SetObserver(&second, 3));
    // The callback is declared after the queue and so is destroyed before it. The waiting call
    // must let go of it here, while it still exists.
    fifo.Clear();
}

struct CancelCase {
    const char* name;
    LONGLONG key;
    bool sameContext;
    bool sameCallback;
    // Whether the cancel is expected to remove the posted call; true only when key, context and
    // callback are all the same.
    bool dropped;
};

class FifoCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(FifoCancelTest, CancelMatchesCallbackKeyAndContextWhole) {
    const CancelCase& c = GetParam();
    // The halves differ, 5 above and 7 below, so the cases can change one at a time. A comparison
    // of only the low half would wrongly match key 0x0000000600000007.
    const LONGLONG posted = 0x0000000500000007LL;
    CTaskFifo fifo(10);
    CTestCallback callback, otherCallback;
    CTestUnknown context, otherContext;
    CTestArg arg;
    ASSERT_TRUE(fifo.Post(&context, posted, &arg, 0, 0, 0, 0, &callback, FALSE));

    fifo.Cancel(c.sameContext ? &context : &otherContext, c.key, c.sameCallback ? &callback : &otherCallback);
    EXPECT_EQ(c.dropped ? 0u : 1u, fifo.Count()) << c.name;
    EXPECT_EQ(c.dropped ? 1 : 0, arg.notices.load()) << c.name;
    // A dropped call gives its reference back, leaving 1. A kept one still holds it, leaving 2.
    EXPECT_EQ(c.dropped ? 1 : 2, arg.refs.load()) << c.name;
    fifo.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FifoCancelTest,
    ::testing::Values(CancelCase{"exact", 0x0000000500000007LL, true, true, true},
                      CancelCase{"high half differs", 0x0000000600000007LL, true, true, false},
                      CancelCase{"low half differs", 0x0000000500000008LL, true, true, false},
                      CancelCase{"low half only", 0x0000000000000007LL, true, true, false},
                      CancelCase{"other context", 0x0000000500000007LL, false, true, false},
                      CancelCase{"other callback", 0x0000000500000007LL, true, false, false}),
    [](const ::testing::TestParamInfo<CancelCase>& info) {
        // Test names may contain only letters, digits and underscores, so "high half differs"
        // becomes "high_half_differs". The results must stay different from each other.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(TaskFifo, CancelAllDropsOneCallbacksCallsAndClearDropsTheRest) {
    CTaskFifo fifo(10);
    CTestCallback a, b;
    CTestArg argA, argB, plain(false);
    fifo.Post(nullptr, 1, &argA, 0, 0, 0, 0, &a, FALSE);
    fifo.Post(nullptr, 2, &argB, 0, 0, 0, 0, &b, FALSE);
    fifo.Post(nullptr, 3, &argA, 0, 0, 0, 0, &a, FALSE);
    fifo.Post(nullptr, 4, &plain, 0, 0, 0, 0, &b, FALSE);
    fifo.Post(nullptr, 5, nullptr, 0, 0, 0, 0, &b, FALSE);

    // Calls 1 and 3 go, from the front and the middle of the queue, and 2, 4 and 5 stay. The
    // shared argument gets one notice for each dropped call.
    fifo.CancelAll(&a);
    EXPECT_EQ(3u, fifo.Count());
    EXPECT_EQ(2, argA.notices.load());
    EXPECT_EQ(1, argA.refs.load());
    EXPECT_EQ(1, a.refs.load());

    fifo.Clear();
    EXPECT_EQ(0u, fifo.Count());
    EXPECT_EQ(1, argB.notices.load());
    EXPECT_EQ(0, plain.notices.load()) << "an arg without the notice is released silently";
    EXPECT_EQ(1, plain.refs.load());
    EXPECT_EQ(1, b.refs.load());
    EXPECT_EQ(0, a.count.load() + b.count.load()) << "dropped calls never run";
}

TEST(TaskFifo, CancelNoticeRunsUnderTheLockAndMayPostAgain) {
    CTaskFifo fifo(10);
    CTestCallback callback;
    CTestArg arg;
    bool held = false;
    arg.onNotice = [&] {
        held = LockHeldElsewhere(fifo.Lock());
        // This posts on the thread that already holds the lock, so the lock has to admit its owner
        // a second time. A lock that doesn't would hang here.
        fifo.Post(nullptr, 42, nullptr, 0, 0, 0, 0, &callback, FALSE);
    };
    fifo.Post(nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
    fifo.Clear();
    EXPECT_TRUE(held);
    // Clear drops the calls that were there when it began. If it went on until the queue was
    // empty, it would take call 42 as well.
    ASSERT_EQ(1u, fifo.Count()) << "the post made by the notice stays";
    fifo.RunOne();
    EXPECT_EQ(std::vector<LONGLONG>{42}, callback.Keys());
}

TEST(TaskFifo, ACallMayPostToTheQueueThatRunsIt) {
    CTaskFifo fifo(10);
    CTestCallback callback;
    // Keys 1 and 2 each post their successor and 3 posts nothing, so the loop below ends after
    // three calls.
    callback.action = [&](LONGLONG key) {
        if (key < 3)
            fifo.Post(nullptr, key + 1, nullptr, 0, 0, 0, 0, &callback, FALSE);
    };
    fifo.Post(nullptr, 1, nullptr, 0, 0, 0, 0, &callback, FALSE);
    while (fifo.RunOne()) {
    }
    EXPECT_EQ((std::vector<LONGLONG>{1, 2, 3}), callback.Keys());
}

// The objects are declared outside the block so that they outlive the queue and their counts can
// be read. Unlike Clear, the destructor sends no notice but still releases everything.
TEST(TaskFifo, DestructionReleasesEveryItemWithoutNotice) {
    CTestCallback callback;
    CTestArg arg;
    CTestUnknown context;
    {
        CTaskFifo fifo(10);
        fifo.Post(&context, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
        fifo.Post(&context, 2, &arg, 0, 0, 0, 0, &callback, FALSE);
    }
    EXPECT_EQ(0, arg.notices.load());
    EXPECT_EQ(1, arg.refs.load());
    EXPECT_EQ(1, context.refs.load());
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TaskNodePool, BlocksOf1024AreTakenAndFreedWhole) {
    CTaskFifo fifo(5000);
    CTestCallback callback;
    for (int i = 0; i < 1024; ++i)
        fifo.Post(nullptr, i, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_EQ(1u, fifo.PoolBlocks());
    fifo.Post(nullptr, 1024, nullptr, 0, 0, 0, 0, &callback, FALSE);
    EXPECT_EQ(2u, fifo.PoolBlocks()) << "node 1025 opens a second block";
    // Calls run in posting order, so these 1024 runs return just the nodes of the first block. The
    // second block still holds the node of call 1024, which is why one block remains.
    for (int i = 0; i < 1024; ++i)
        fifo.RunOne();
    EXPECT_EQ(1u, fifo.PoolBlocks()) << "the first block is freed when its last node returns";
    fifo.RunOne();
    EXPECT_EQ(0u, fifo.PoolBlocks());
    EXPECT_EQ(1025, callback.count.load());
}

TEST(TaskNodePool, FreedNodesAreReusedBeforeANewBlock) {
    CTaskNodePool pool;
    std::vector<void*> nodes;
    for (int i = 0; i < 1024; ++i)
        nodes.push_back(pool.Allocate(40));
    EXPECT_EQ(1u, pool.BlockCount());
    // Taken from the middle of a full block, so the pool has to notice that a block with no room
    // has room again. If it didn't, the next request would open a second block.
    void* freed = nodes[500];
    pool.Free(freed);
    void* again = pool.Allocate(40);
    EXPECT_EQ(freed, again) << "a full block that got a node back serves the next one";
    EXPECT_EQ(1u, pool.BlockCount());
    EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(again) % 8) << "nodes are 8-byte aligned";
    // A request of another size must not disturb the block count, and Free has to tell such memory
    // from a pool node by the pointer alone.
    void* odd = pool.Allocate(400);   // not the pool's node size: from the heap
    EXPECT_EQ(1u, pool.BlockCount());
    pool.Free(odd);
    for (void*& node : nodes)
        if (node != freed)
            pool.Free(node);
    pool.Free(again);
    EXPECT_EQ(0u, pool.BlockCount());
}

}  // namespace
