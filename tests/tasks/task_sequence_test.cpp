/*
 * Checks that a task sequence runs its calls one at a time and in order on a target queue that may
 * have many threads. The sequence keeps calls in its own queue and places at most one run on the
 * target; each run executes one call and then queues the next run if calls remain. Many tests
 * leave the target pool stopped so that this single run can be counted or stepped by hand. Others
 * start it and look for overlap with an active counter, and for order through the keys. Clear
 * withdraws the waiting run, and a run it comes too late to withdraw must do nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "runtime/tasks/task_sequence.h"
#include "runtime/tasks/task_thread_pool.h"
#include "task_test_objects.h"

namespace {

// A sequence owned through its interface, as the video intake holds it.
struct SequenceHolder {
    // The holder keeps the one reference the sequence starts with. It is declared after the target
    // in each test, so the sequence is released while its target still exists.
    SequenceHolder(ITaskQueue* target, UINT limit) { AttachNewObject(seq, new CTaskSequence(target, limit)); }
    ~SequenceHolder() {
        if (seq)
            seq->Release();
    }
    CTaskSequence* seq = nullptr;
};

TEST(TaskSequence, WithLimit8NineCallsWaitAndTheTenthIsRefused) {
    CTaskThreadPool target(nullptr, 1, 100);   // not started: the run waits there
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(h.seq->Post(nullptr, i, &callback, FALSE)) << "call " << i;
    CTestArg arg;
    EXPECT_FALSE(h.seq->PostEx(nullptr, 9, &arg, 0, 0, 0, 0, &callback, FALSE));
    EXPECT_EQ(1, arg.notices.load());
    // The target sees neither the nine calls nor the refused tenth. Its own limit therefore counts
    // sequences with work to do, not their calls.
    EXPECT_EQ(1u, target.Fifo().Count()) << "one run queued on the target for all nine";
    EXPECT_TRUE(h.seq->Post(nullptr, 10, &callback, TRUE)) << "forced";

    CEvent done;
    callback.SignalAt(done.Get(), 10);
    // Started only once the calls are in and the signal is set, so the limit checks above can't be
    // upset by a worker that empties the queue meanwhile.
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(done.Wait(10000));
    target.Stop();
    // Key 9 was refused and is missing; the forced 10 follows 8 in its normal place and does not
    // jump ahead.
    EXPECT_EQ((std::vector<LONGLONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}), callback.Keys());
}

TEST(TaskSequence, TheQueuedRunHoldsAReferenceOnTheSequence) {
    CTaskThreadPool target(nullptr, 1, 100);
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    EXPECT_EQ(1, h.seq->RefCount());
    h.seq->Post(nullptr, 1, &callback, FALSE);
    // One reference for the holder and one for the run waiting on the target. The second keeps the
    // sequence alive if its owner lets go before the run is executed.
    EXPECT_EQ(2, h.seq->RefCount());
    h.seq->Clear();
    EXPECT_EQ(1, h.seq->RefCount()) << "Clear withdrew the run";
    EXPECT_EQ(0u, target.Fifo().Count());
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TaskSequence, TwoPostsFromTwoThreadsQueueOneRun) {
    CTaskThreadPool target(nullptr, 1, 100);
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    // Whichever thread posts first queues the run, and the other must see that one is already
    // there. The order of the two is open, so only counts are checked.
    std::thread a([&] { h.seq->Post(nullptr, 1, &callback, FALSE); });
    std::thread b([&] { h.seq->Post(nullptr, 2, &callback, FALSE); });
    a.join();
    b.join();
    EXPECT_EQ(1u, target.Fifo().Count());
    // One run executes one call and puts the sequence back at the end of the target's queue, so a
    // long sequence gives other work on the target its turn.
    EXPECT_TRUE(target.Fifo().RunOne());   // the first run: one call, then the next run
    EXPECT_EQ(1, callback.count.load());
    EXPECT_EQ(1u, target.Fifo().Count());
    EXPECT_TRUE(target.Fifo().RunOne());
    EXPECT_EQ(2, callback.count.load());
    EXPECT_EQ(0u, target.Fifo().Count()) << "no run left once the sequence is empty";
}

TEST(TaskSequence, APostFromInsideACallRunsAfterIt) {
    // Four workers, so a second call could really start beside the first if the sequence allowed
    // it.
    CTaskThreadPool target(nullptr, 4, 100);
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    std::atomic<int> active{0};
    bool overlapped = false;
    CEvent done;
    callback.SignalAt(done.Get(), 3);
    callback.action = [&](LONGLONG key) {
        if (++active != 1)
            overlapped = true;
        // The next call is posted before the sleep, while this one still has some 5 ms to go. That
        // gives an idle worker time to start it too early, which the counter would then show.
        if (key < 3)
            h.seq->Post(nullptr, key + 1, &callback, FALSE);
        Sleep(5);
        --active;
    };
    ASSERT_TRUE(target.Start());
    h.seq->Post(nullptr, 1, &callback, FALSE);
    ASSERT_TRUE(done.Wait(10000));
    target.Stop();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ((std::vector<LONGLONG>{1, 2, 3}), callback.Keys());
}

// The calls are taken from the sequence's own queue, and the run on the target is left alone. It
// isn't tied to a certain call, so when it executes it takes key 3, the first one left.
TEST(TaskSequence, CancelActsOnTheOwnQueueOnly) {
    CTaskThreadPool target(nullptr, 1, 100);
    SequenceHolder h(&target, 8);
    CTestCallback a, b;
    CTestArg arg;
    h.seq->PostEx(nullptr, 1, &arg, 0, 0, 0, 0, &a, FALSE);
    h.seq->PostEx(nullptr, 2, &arg, 0, 0, 0, 0, &b, FALSE);
    h.seq->PostEx(nullptr, 3, &arg, 0, 0, 0, 0, &a, FALSE);
    h.seq->Cancel(nullptr, 1, &a);
    h.seq->CancelAll(&b);
    EXPECT_EQ(1u, h.seq->QueuedCalls());
    EXPECT_EQ(2, arg.notices.load());
    EXPECT_EQ(1u, target.Fifo().Count()) << "the run stays and finds the next call";
    target.Fifo().RunOne();
    EXPECT_EQ(std::vector<LONGLONG>{3}, a.Keys());
    EXPECT_EQ(0u, target.Fifo().Count());
}

TEST(TaskSequence, ClearDropsCallsWithNoticeAndLaterPostsRunAgain) {
    CTaskThreadPool target(nullptr, 2, 100);
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    CTestArg arg;
    h.seq->PostEx(nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
    h.seq->PostEx(nullptr, 2, &arg, 0, 0, 0, 0, &callback, FALSE);
    h.seq->Clear();
    EXPECT_EQ(2, arg.notices.load());
    EXPECT_EQ(0u, target.Fifo().Count()) << "the queued run was withdrawn";

    h.seq->Post(nullptr, 3, &callback, FALSE);
    // Clear has to reset the sequence's note that a run is queued. Otherwise this post would rely
    // on the withdrawn run and never be executed.
    EXPECT_EQ(1u, target.Fifo().Count()) << "a cleared sequence queues a new run";
    CEvent done;
    callback.SignalAt(done.Get(), 1);
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(done.Wait(10000));
    target.Stop();
    EXPECT_EQ(std::vector<LONGLONG>{3}, callback.Keys());
}

// A target that lets the test hold back runs it has taken: models a worker
// that took a run out just before Clear withdrew it.
class HoldingQueue : public CUnknownObject<HoldingQueue, ITaskQueue> {
public:
    static REFIID Iid() { return IID_ITaskQueue; }
    BOOL STDMETHODCALLTYPE Post(IUnknown* c, LONGLONG k, ICallbackEx* cb, BOOL f) override {
        return PostEx(c, k, nullptr, 0, 0, 0, 0, cb, f);
    }
    BOOL STDMETHODCALLTYPE PostEx(IUnknown* c, LONGLONG k, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                                  ICallbackEx* cb, BOOL) override {
        // The recorded run keeps the callback alive until RunAt gives the reference back. Context
        // and argument are stored as plain pointers without one.
        cb->AddRef();
        runs.push_back({c, k, arg, a5, a6, a7, a8, cb});
        return TRUE;
    }
    void STDMETHODCALLTYPE Cancel(IUnknown*, LONGLONG, ICallbackEx*) override {}
    void STDMETHODCALLTYPE CancelAll(ICallbackEx*) override {}   // too late: already taken out
    void RunAt(size_t i) {
        // Copied, not referenced: Invoke can lead back into PostEx, and the push_back there may
        // move the vector's storage.
        Run r = runs[i];
        r.cb->Invoke(r.c, r.k, r.arg, r.a5, r.a6, r.a7, r.a8);
        r.cb->Release();
        // Looked up again by index, as the storage may have moved. The null marks the run as used;
        // an index can be run only once.
        runs[i].cb = nullptr;
    }
    struct Run {
        IUnknown* c;
        LONGLONG k;
        IUnknown* arg;
        DWORD a5, a6, a7, a8;
        ICallbackEx* cb;
    };
    std::vector<Run> runs;
};

// After Clear, run 0 is still in the target's hands while run 1 is queued for the new calls. If
// run 0 counted as valid, two runs would be under way and calls 2 and 3 could overlap, so the
// sequence must tell an outdated run from the current one.
TEST(TaskSequence, ARunTakenOutBeforeClearDoesNotRunBesideTheNewOne) {
    HoldingQueue target;
    target.AddRef();
    SequenceHolder h(&target, 8);
    CTestCallback callback;
    h.seq->Post(nullptr, 1, &callback, FALSE);
    ASSERT_EQ(1u, target.runs.size());
    h.seq->Clear();   // the target cannot withdraw run 0 any more
    h.seq->Post(nullptr, 2, &callback, FALSE);
    h.seq->Post(nullptr, 3, &callback, FALSE);
    ASSERT_EQ(2u, target.runs.size()) << "the cleared sequence queued a fresh run";

    target.RunAt(0);   // the stale run arrives late: it must do nothing
    EXPECT_EQ(0, callback.count.load());
    target.RunAt(1);
    EXPECT_EQ(std::vector<LONGLONG>{2}, callback.Keys());
    // Run 1 executed call 2 and, with call 3 left, queued run 2. After that the sequence is empty,
    // so no fourth run appears.
    ASSERT_EQ(3u, target.runs.size());
    target.RunAt(2);
    EXPECT_EQ((std::vector<LONGLONG>{2, 3}), callback.Keys());
    EXPECT_EQ(3u, target.runs.size());
}

// Many producers, several sequences, a pool of many threads, and Clear in
// the middle: no two calls of one sequence ever run at once, each producer's
// calls keep their order, and every sequence resumes after its Clear.
TEST(TaskSequence, StressManyProducersNeverOverlapAndResumeAfterClear) {
    const int sequences = 4, producers = 8, perProducer = 1500;
    // The limits here are far above the number of calls posted, so Clear alone can make a call
    // vanish.
    CTaskThreadPool pool(nullptr, 8, 1000000);
    ASSERT_TRUE(pool.Start());

    struct SequenceState {
        std::atomic<int> active{0};
        std::atomic<bool> overlapped{false};
        std::atomic<bool> outOfOrder{false};
        std::atomic<int> ran{0};
        // One slot per producer; the 8 must not fall below the producers constant. Calls of one
        // sequence never overlap, so the plain ints need no lock, and an overlap would be reported
        // by the active counter.
        std::vector<int> lastSeen = std::vector<int>(8, -1);   // per producer, touched only inside calls
    };
    std::vector<std::unique_ptr<SequenceState>> state;
    std::vector<std::unique_ptr<SequenceHolder>> holders;
    std::vector<std::unique_ptr<CTestCallback>> callbacks;
    for (int s = 0; s < sequences; ++s) {
        state.emplace_back(new SequenceState);
        holders.emplace_back(new SequenceHolder(&pool, 1000000));
        callbacks.emplace_back(new CTestCallback);
        // The state is allocated on its own, so this pointer stays valid when the vector grows.
        // The callback captures it by value for the same reason.
        SequenceState* st = state.back().get();
        callbacks.back()->action = [st](LONGLONG key) {
            if (++st->active != 1)
                st->overlapped = true;
            // The key carries the producer in the high half and its running number in the low
            // half: producer 3, number 7 is 0x300000007.
            const int producer = int(key >> 32), number = int(key & 0xffffffff);
            // Gaps are allowed because Clear may drop any of a producer's calls, so only a number
            // that repeats or goes back counts as out of order.
            if (number <= st->lastSeen[producer])
                st->outOfOrder = true;
            st->lastSeen[producer] = number;
            ++st->ran;
            --st->active;
        };
    }

    std::atomic<bool> stopClearing{false};
    std::thread clearer([&] {
        // Runs beside the producers for as long as they post, so that Clear meets sequences in
        // different states: idle, with a run queued, or in the middle of a call.
        while (!stopClearing) {
            for (auto& h : holders)
                h->seq->Clear();
            Sleep(1);
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                for (int s = 0; s < sequences; ++s)
                    holders[s]->seq->Post(nullptr, (LONGLONG(p) << 32) | i, callbacks[s].get(), FALSE);
        });
    }
    for (auto& t : threads)
        t.join();
    // Clearing has to be over before the last round of posts, or one of those calls could be
    // dropped and its wait would time out.
    stopClearing = true;
    clearer.join();

    // After the last Clear, each sequence must still run what it is given.
    // (The callbacks outlive the pool's workers, which release them last.)
    std::vector<std::unique_ptr<CTestCallback>> resumed;
    for (int s = 0; s < sequences; ++s) {
        resumed.emplace_back(new CTestCallback);
        // Each sequence gets its own event and is waited for in turn, so a failure names the one
        // that did not resume.
        CEvent done;
        resumed.back()->SignalAt(done.Get(), 1);
        holders[s]->seq->Post(nullptr, 0, resumed.back().get(), FALSE);
        EXPECT_TRUE(done.Wait(10000)) << "sequence " << s << " resumed after Clear";
    }
    // The workers are stopped before the results are read and before the callbacks and sequences
    // they use are destroyed.
    pool.Stop();
    for (int s = 0; s < sequences; ++s) {
        EXPECT_FALSE(state[s]->overlapped.load()) << "sequence " << s;
        EXPECT_FALSE(state[s]->outOfOrder.load()) << "sequence " << s;
        // How many calls Clear dropped depends on timing, so the test asks only that some ran in
        // each sequence.
        EXPECT_GT(state[s]->ran.load(), 0);
    }
}

TEST(TaskSequence, WithoutClearEveryCallRunsInOrderOnAManyThreadPool) {
    const int producers = 8, perProducer = 2000;
    CTaskThreadPool pool(nullptr, 8, 1000000);
    ASSERT_TRUE(pool.Start());
    SequenceHolder h(&pool, 1000000);
    CTestCallback callback;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> lastSeen(producers, -1);
    // A plain bool is enough here: it is written inside calls of a single sequence and read after
    // the pool has stopped.
    bool outOfOrder = false;
    CEvent done;
    callback.SignalAt(done.Get(), producers * perProducer);
    callback.action = [&](LONGLONG key) {
        if (++active != 1)
            overlapped = true;
        const int producer = int(key >> 32), number = int(key & 0xffffffff);
        // Nothing is dropped in this test, so each number must be exactly one above the last.
        // Starting at -1 makes the first expected number 0.
        if (number != lastSeen[producer] + 1)
            outOfOrder = true;
        lastSeen[producer] = number;
        --active;
    };
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                h.seq->Post(nullptr, (LONGLONG(p) << 32) | i, &callback, FALSE);
        });
    for (auto& t : threads)
        t.join();
    // All 8 * 2000 = 16000 calls have to arrive; a single lost one keeps the event unset and the
    // wait fails, with the count reached so far in the message.
    ASSERT_TRUE(done.Wait(30000)) << "ran " << callback.count.load();
    pool.Stop();
    EXPECT_FALSE(overlapped.load());
    EXPECT_FALSE(outOfOrder);
    EXPECT_EQ(producers * perProducer, callback.count.load());
}

}  // namespace
