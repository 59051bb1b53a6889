/*
 * Runs the worker pool with real threads, and its executor alone on a completion port. The pool
 * tests post counting callbacks, wait for the event a callback sets at a chosen count, and stop
 * the pool before they read most of the results, so no worker is still touching them. The packet
 * tests hold the one worker inside a call and inspect the port meanwhile. The executor tests close
 * the port to make its system calls fail, then read what the recording handler was told.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/tasks/task_thread_pool.h"
#include "task_test_objects.h"

namespace {

// The text is copied into a string, so a report stays readable after the call that delivered it
// has returned.
struct ErrorReport {
    std::string what;
    DWORD error;
    BOOL fatal;
};

// Collects reports from whichever thread raises them. The mutex is still held while onReport runs,
// so that hook must not call Reports() or cause another report on the same thread: std::mutex is
// not recursive.
class RecordingHandler : public CTaskErrorHandler {
public:
    void STDMETHODCALLTYPE OnTaskError(const char* what, DWORD error, BOOL fatal) override {
        std::lock_guard<std::mutex> hold(mutex);
        reports.push_back({what, error, fatal});
        if (onReport)
            onReport();
    }
    std::vector<ErrorReport> Reports() {
        std::lock_guard<std::mutex> hold(mutex);
        return reports;
    }
    std::function<void()> onReport;

private:
    std::mutex mutex;
    std::vector<ErrorReport> reports;
};

// Packets waiting on a port, taken without blocking.
std::vector<ULONG_PTR> DrainPort(HANDLE port) {
    std::vector<ULONG_PTR> keys;
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED* overlapped;
    // With a timeout of 0 an empty port makes the call fail at once, which ends the loop. Packets
    // taken here are gone from the port, so a test that still wants their calls run has to post
    // them again.
    while (GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0))
        keys.push_back(key);
    return keys;
}

TEST(TaskThreadPool, ThreadCountBelowOneRunsOneWorker) {
    // Zero and a negative count are both raised to 1, and 1 itself stays as it is.
    for (int threads : {0, -3, 1}) {
        CTaskThreadPool pool(nullptr, threads, 100);
        EXPECT_EQ(1, pool.ThreadCount()) << "threads " << threads;
        ASSERT_TRUE(pool.Start());
        EXPECT_EQ(1, pool.LiveThreads()) << "threads " << threads;
        ASSERT_TRUE(pool.Stop());
        EXPECT_EQ(0, pool.LiveThreads());
    }
}

TEST(TaskThreadPool, StartAndStopReportWhetherTheyChangedAnything) {
    CTaskThreadPool pool(nullptr, 3, 100);
    EXPECT_FALSE(pool.Stop()) << "stopping a stopped pool";
    EXPECT_TRUE(pool.Start());
    // A second Start must be refused and must not add workers: the live count below stays at 3
    // instead of going to 6.
    EXPECT_FALSE(pool.Start()) << "already running";
    EXPECT_EQ(3, pool.LiveThreads());
    EXPECT_TRUE(pool.Stop());
    EXPECT_FALSE(pool.Stop());
    EXPECT_EQ(0, pool.LiveThreads()) << "Stop ends every worker";
    EXPECT_TRUE(pool.Start()) << "a stopped pool starts again";
    EXPECT_EQ(3, pool.LiveThreads());
    EXPECT_TRUE(pool.Stop());
}

// The limit is compared with the count before the new call is added. With limit 20000, the 20001st
// call sees a count of 20000 and is accepted; the 20002nd sees 20001 and is refused.
TEST(TaskThreadPool, HoldsLimitPlusOneCallsBeforeStartAndRunsThemAfter) {
    const UINT limit = 20000;
    CTaskThreadPool pool(nullptr, 4, limit);
    CTestCallback callback;
    CEvent allRan;
    callback.SignalAt(allRan.Get(), int(limit + 1));
    for (UINT i = 0; i <= limit; ++i)
        ASSERT_TRUE(pool.Post(nullptr, i, &callback, FALSE)) << "call " << i;
    CTestArg arg;
    EXPECT_FALSE(pool.PostEx(nullptr, 0, &arg, 0, 0, 0, 0, &callback, FALSE)) << "call 20002 is refused";
    // The refused arg has been told of its cancellation by the time PostEx returns.
    EXPECT_EQ(1, arg.notices.load());
    EXPECT_EQ(0, callback.count.load()) << "nothing runs before Start";

    ASSERT_TRUE(pool.Start());
    ASSERT_TRUE(allRan.Wait(30000)) << "ran " << callback.count.load();
    // The event is set inside Invoke, when a worker may still hold references for that call.
    // Stopping first lets the workers finish, so the reference count checked below is settled.
    ASSERT_TRUE(pool.Stop());
    EXPECT_EQ(int(limit + 1), callback.count.load());
    EXPECT_EQ(1, callback.refs.load());
}

// One worker blocked in a first call keeps the packets of later calls in the
// port, where the test counts them and puts them back.
class BlockedPool {
public:
    // The blocker is posted before Start, so it is first in the queue and the single worker picks
    // it up ahead of the calls a test adds. Once it runs it no longer counts against the limit.
    explicit BlockedPool(UINT limit, bool start = true) : pool(nullptr, 1, limit) {
        blocker.action = [this](LONGLONG) {
            entered.Set();
            release.Wait();
        };
        pool.Post(nullptr, 0, &blocker, FALSE);
        if (start)
            Start();
    }
    // Returns when the worker is inside the blocker, so the blocker's own packet has already left
    // the port and does not show up in TakePackets.
    void Start() {
        pool.Start();
        entered.Wait(10000);
    }
    std::vector<ULONG_PTR> TakePackets() { return DrainPort(pool.Executor().Port().Handle()); }
    // The worker learns of queued calls through these packets, so a test must return them before
    // Finish if it expects the calls to run.
    void PutBack(const std::vector<ULONG_PTR>& keys) {
        for (ULONG_PTR key : keys)
            PostQueuedCompletionStatus(pool.Executor().Port().Handle(), 0, key, nullptr);
    }
    // Release comes first because Stop waits for the worker, which is itself waiting on that
    // event. Each test must call this before the object goes away: the events and the blocker are
    // destroyed before the pool, while the worker would still be using them.
    void Finish() {
        release.Set();
        pool.Stop();
    }
    CTaskThreadPool pool;
    CTestCallback blocker;
    CEvent entered, release{TRUE};
};

TEST(TaskThreadPool, OnePacketPerAcceptedCall) {
    // The running blocker is out of the queue, so with limit 2 the posts at counts 0, 1 and 2 are
    // accepted and the next one is not.
    BlockedPool blocked(2);
    CTaskThreadPool& pool = blocked.pool;
    CTestCallback callback;
    EXPECT_TRUE(pool.Post(nullptr, 1, &callback, FALSE));
    EXPECT_TRUE(pool.Post(nullptr, 2, &callback, FALSE));
    EXPECT_TRUE(pool.Post(nullptr, 3, &callback, FALSE));
    EXPECT_FALSE(pool.Post(nullptr, 4, &callback, FALSE)) << "count 3 is above the limit 2";
    EXPECT_FALSE(pool.Post(nullptr, 5, nullptr, TRUE)) << "no callback";
    // TRUE gets a call past the limit, though it did not help the post above that had no callback.
    // The accepted keys are 1, 2, 3 and 6, hence four packets.
    EXPECT_TRUE(pool.Post(nullptr, 6, &callback, TRUE));
    std::vector<ULONG_PTR> packets = blocked.TakePackets();
    EXPECT_EQ(std::vector<ULONG_PTR>(4, COMPLETION_KEY_QUEUE_1), packets);
    blocked.PutBack(packets);
    blocked.Finish();
    // The order can be checked exactly because one worker takes the calls from the queue in turn.
    EXPECT_EQ((std::vector<LONGLONG>{1, 2, 3, 6}), callback.Keys());
}

TEST(TaskThreadPool, StartPostsOnePacketPerCallAlreadyQueued) {
    BlockedPool blocked(100, false);
    CTestCallback callback;
    for (int i = 0; i < 5; ++i)
        blocked.pool.Post(nullptr, i, &callback, FALSE);
    EXPECT_TRUE(blocked.TakePackets().empty()) << "no packets before Start";
    blocked.Start();
    // Start posts six packets, one for the blocker and five for the calls behind it. The worker
    // has used the first, which leaves five.
    std::vector<ULONG_PTR> packets = blocked.TakePackets();
    EXPECT_EQ(5u, packets.size()) << "one packet for each call still queued";
    blocked.PutBack(packets);
    blocked.Finish();
    EXPECT_EQ(5, callback.count.load());
}

TEST(TaskThreadPool, StopRunsWhatWasQueuedWhenItBeganThenEndsEveryWorker) {
    CTaskThreadPool pool(nullptr, 2, 1000);
    ASSERT_TRUE(pool.Start());
    // Two workers wait on this one event and it is set once, so it has to stay set after the first
    // of them wakes.
    CEvent entered, release(TRUE);
    CTestCallback blocker, callback;
    blocker.action = [&](LONGLONG) {
        entered.Set();
        release.Wait();
    };
    pool.Post(nullptr, 0, &blocker, FALSE);
    pool.Post(nullptr, 0, &blocker, FALSE);
    // This proves that one worker has entered. The other will get the second blocker, since both
    // were queued ahead of the 300 calls.
    ASSERT_TRUE(entered.Wait(10000));
    for (int i = 0; i < 300; ++i)
        pool.Post(nullptr, i, &callback, FALSE);
    // Both workers are (or will be) busy; let them go only once Stop is on its way.
    std::thread releaser([&] {
        Sleep(50);
        release.Set();
    });
    // Stop blocks this thread until the workers end, so the release has to come from another
    // thread.
    ASSERT_TRUE(pool.Stop());
    releaser.join();
    EXPECT_EQ(300, callback.count.load()) << "every call queued when Stop began ran";
    EXPECT_EQ(2, blocker.count.load());
    EXPECT_EQ(0, pool.LiveThreads());
    EXPECT_EQ(1, callback.refs.load());

    // Calls posted to the stopped pool wait for the next Start.
    pool.Post(nullptr, 7, &callback, FALSE);
    EXPECT_EQ(300, callback.count.load());
    CEvent ran;
    // The count carries on across the restart, so the next call is number 301. The target can be
    // changed here because no worker is running.
    callback.SignalAt(ran.Get(), 301);
    ASSERT_TRUE(pool.Start());
    ASSERT_TRUE(ran.Wait(10000));
    ASSERT_TRUE(pool.Stop());
}

TEST(TaskThreadPool, CallsFromManyThreadsRunOnceEachOnTheWorkers) {
    const int posters = 8, perPoster = 5000;
    // The limit is well above the 40000 posts, so none is refused even if the workers fall behind.
    CTaskThreadPool pool(nullptr, 4, 100000);
    ASSERT_TRUE(pool.Start());
    CTestCallback callback;
    CEvent allRan;
    callback.SignalAt(allRan.Get(), posters * perPoster);
    std::vector<std::thread> threads;
    for (int t = 0; t < posters; ++t) {
        threads.emplace_back([&, t] {
            // Each poster has its own range of keys: poster 0 uses 0 to 4999, poster 7 uses 35000
            // to 39999. A lost call would therefore leave the set below short of 40000.
            for (int i = 0; i < perPoster; ++i)
                pool.Post(nullptr, LONGLONG(t) * perPoster + i, &callback, FALSE);
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(allRan.Wait(30000)) << "ran " << callback.count.load();
    ASSERT_TRUE(pool.Stop());

    std::set<LONGLONG> keys;
    std::set<DWORD> workers;
    for (const CallRecord& c : callback.Calls()) {
        keys.insert(c.key);
        workers.insert(c.thread);
    }
    EXPECT_EQ(size_t(posters * perPoster), keys.size()) << "each call ran exactly once";
    EXPECT_EQ(0u, workers.count(GetCurrentThreadId())) << "calls run on the workers";
    // Fewer than four is allowed, as a worker may happen to get no call at all.
    EXPECT_LE(workers.size(), 4u);
}

TEST(TaskThreadPool, CancelDropsWaitingCallsWithNotice) {
    // The pool is not started, so the three calls stay queued until they are cancelled.
    CTaskThreadPool pool(nullptr, 1, 100);
    CTestCallback a, b;
    CTestArg arg;
    CTestUnknown context;
    pool.PostEx(&context, 9, &arg, 1, 2, 3, 4, &a, FALSE);
    pool.PostEx(&context, 9, &arg, 1, 2, 3, 4, &b, FALSE);
    pool.PostEx(nullptr, 10, &arg, 1, 2, 3, 4, &b, FALSE);
    pool.Cancel(&context, 9, &a);
    // Cancel has dropped the one call matching context, key and callback. This drops both calls
    // for b, whatever their context and key, which makes three notices.
    pool.CancelAll(&b);
    EXPECT_EQ(3, arg.notices.load());
    EXPECT_EQ(1, arg.refs.load());
    EXPECT_EQ(1, context.refs.load());
    EXPECT_EQ(0u, pool.Fifo().Count());
}

TEST(TaskThreadPool, DestroyingAStoppedPoolReleasesQueuedCallsWithoutNotice) {
    CTestCallback callback;
    CTestArg arg;
    {
        CTaskThreadPool pool(nullptr, 2, 100);
        pool.PostEx(nullptr, 1, &arg, 0, 0, 0, 0, &callback, FALSE);
        EXPECT_FALSE(pool.Stop());
        EXPECT_EQ(1u, pool.Fifo().Count()) << "Stop on a stopped pool drops nothing";
    }
    // Unlike a cancel, destruction gives back the references without telling the arg.
    EXPECT_EQ(0, arg.notices.load());
    EXPECT_EQ(1, arg.refs.load());
    EXPECT_EQ(1, callback.refs.load());
}

TEST(TaskThreadPool, AnsweredAndCountedThroughItsInterface) {
    CTaskThreadPool* pool = nullptr;
    AttachNewObject(pool, new CTaskThreadPool(nullptr, 1, 10));
    // A non-null start value shows that QueryInterface writes the pointer itself, including the
    // null it must store when it fails.
    ITaskQueue* queue = reinterpret_cast<ITaskQueue*>(kSentinel);
    ASSERT_EQ(S_OK, pool->QueryInterface(IID_ITaskQueue, reinterpret_cast<void**>(&queue)));
    EXPECT_EQ(static_cast<ITaskQueue*>(pool), queue);
    EXPECT_EQ(2, pool->RefCount());
    void* other = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(E_NOINTERFACE, pool->QueryInterface(IID_ITaskScheduler, &other));
    EXPECT_EQ(nullptr, other);
    queue->Release();
    // The query raised the count to 2 and the release through the interface took it back to 1, so
    // this release ends the object.
    EXPECT_EQ(0u, pool->Release());
}

// Failure paths: the executor alone, so no worker spins on a broken port.
TEST(TaskExecutor, AFailedQueuePacketIsFatal) {
    CTaskFifo fifo(10);
    RecordingHandler handler;
    CTaskExecutor1 executor(&fifo, &handler);
    executor.Port().Close();
    // The event merely records that a packet is owed. The post, and so the failure, happens in
    // PostOwedPackets.
    executor.OnQueueEvent(1);
    executor.PostOwedPackets();
    auto reports = handler.Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_QUEUE_1, NULL )", reports[0].what);
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), reports[0].error);
    EXPECT_EQ(TRUE, reports[0].fatal);
}

TEST(TaskExecutor, AFailedShutdownPacketIsFatal) {
    CTaskFifo fifo(10);
    RecordingHandler handler;
    CTaskExecutor1 executor(&fifo, &handler);
    executor.Port().Close();
    // PostShutdown uses the port directly, with no owed packet needed beforehand.
    executor.PostShutdown();
    auto reports = handler.Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_SHUTDOWN, NULL )",
              reports[0].what);
    EXPECT_EQ(TRUE, reports[0].fatal);
}

TEST(TaskExecutor, OnlyCodeOneOwesAPacket) {
    CTaskFifo fifo(10);
    CTaskExecutor1 executor(&fifo, nullptr);
    executor.OnQueueEvent(2);
    executor.OnQueueEvent(0);
    executor.PostOwedPackets();
    EXPECT_TRUE(DrainPort(executor.Port().Handle()).empty());
    executor.OnQueueEvent(1);
    executor.OnQueueEvent(1);
    executor.PostOwedPackets();
    // The first call has already paid both debts, so this one adds nothing and the port holds two
    // packets, not four.
    executor.PostOwedPackets();
    EXPECT_EQ(std::vector<ULONG_PTR>(2, COMPLETION_KEY_QUEUE_1), DrainPort(executor.Port().Handle()));
}

TEST(TaskExecutor, WithoutHandlerFailuresGoUnreported) {
    CTaskFifo fifo(10);
    CTaskExecutor1 executor(&fifo, nullptr);
    executor.Port().Close();
    executor.OnQueueEvent(1);
    executor.PostOwedPackets();
    executor.PostShutdown();
    SUCCEED() << "no handler, no report, no crash";
}

TEST(TaskExecutor, AFailedWaitIsReportedAndTheWorkerWaitsAgain) {
    CTaskFifo fifo(10);
    RecordingHandler handler;
    CTaskExecutor1 executor(&fifo, &handler);
    CTestCallback callback;
    fifo.Post(nullptr, 5, nullptr, 0, 0, 0, 0, &callback, FALSE);
    // Closed before the worker starts, so its first wait is certain to fail.
    executor.Port().Close();
    // The first failed wait mends the port and queues work and a shutdown:
    // the loop must carry on to run the call and then end.
    bool mended = false;
    handler.onReport = [&] {
        // A further report must not create the port or queue the packets a second time.
        if (mended)
            return;
        mended = true;
        executor.Port().Create();
        PostQueuedCompletionStatus(executor.Port().Handle(), 0, COMPLETION_KEY_QUEUE_1, nullptr);
        PostQueuedCompletionStatus(executor.Port().Handle(), 0, 77, nullptr);   // unknown key: ignored
        // Queued behind the work packet, so the worker reaches the call before it is told to end.
        executor.PostShutdown();
    };
    std::thread worker([&] { executor.Run(); });
    worker.join();
    auto reports = handler.Reports();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ("bGetQueuedCompletionStatus", reports[0].what);
    // Not fatal, because the worker goes back to waiting after this failure.
    EXPECT_EQ(FALSE, reports[0].fatal);
    EXPECT_EQ(1, callback.count.load());
}

}  // namespace
