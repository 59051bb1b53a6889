/*
 * Starts real worker threads and checks how they start, stop, exit and are freed. Thread classes
 * derived here write into a ThreadLog on the test's stack, and the test reads that log after the
 * thread object is gone. For the two base classes, Stop waits for the thread to finish and deletes
 * the object, so whatever a test needs from the object is read before Stop. The plain CWinThread
 * cases use auto-delete or an explicit wait and delete instead.
 */
#include <gtest/gtest.h>

#include "runtime/tasks/base_thread1.h"
#include "runtime/tasks/base_thread2.h"
#include "task_test_objects.h"

namespace {

// Written on the worker thread and read on the test thread, hence the atomics. It has to outlive
// the thread object, whose destructor still writes to it.
struct ThreadLog {
    std::atomic<int> destroyed{0};
    std::atomic<int> exited{0};
    std::atomic<DWORD> exitThread{0};
    std::atomic<bool> stopSeenAgain{false};
};

class WaitingThread : public CBaseThread1 {
public:
    explicit WaitingThread(ThreadLog* log) : log(log) {}
    ~WaitingThread() override { ++log->destroyed; }
    ThreadLog* log;
};

// A derived Run that watches the stop event itself and checks it again.
class PollingThread : public CBaseThread1 {
public:
    explicit PollingThread(ThreadLog* log) : log(log) {}
    ~PollingThread() override { ++log->destroyed; }
    int Run() override {
        // Five-millisecond waits repeated while they time out; a signalled event or a failed wait
        // ends the loop.
        while (WaitForSingleObject(StopEvent(), 5) == WAIT_TIMEOUT) {
        }
        // A second wait with zero timeout. An auto-reset event would have been consumed by the
        // wait that ended the loop, and this one would then time out.
        log->stopSeenAgain = WaitForSingleObject(StopEvent(), 0) == WAIT_OBJECT_0;
        return ExitInstance();
    }
    int ExitInstance() override {
        ++log->exited;
        return 0;
    }
    ThreadLog* log;
};

TEST(BaseThread1, StopReturnsOnceTheBaseRunSeesTheEventAndDeletesTheObject) {
    ThreadLog log;
    auto* thread = new WaitingThread(&log);
    ASSERT_TRUE(thread->CreateThread());
    // Stop does the deleting, so the thread must not free itself as well. The flag is read here
    // because the pointer is dangling once Stop returns.
    EXPECT_EQ(FALSE, thread->m_bAutoDelete);
    thread->Stop();
    EXPECT_EQ(1, log.destroyed.load());
}

TEST(BaseThread1, TheStopEventStaysSetForADerivedRun) {
    ThreadLog log;
    auto* thread = new PollingThread(&log);
    ASSERT_TRUE(thread->CreateThread());
    thread->Stop();
    EXPECT_TRUE(log.stopSeenAgain.load()) << "manual reset: still set when checked again";
    EXPECT_EQ(1, log.exited.load());
    EXPECT_EQ(1, log.destroyed.load());
}

class LoopThread : public CBaseThread2 {
public:
    explicit LoopThread(ThreadLog* log) : log(log) {}
    ~LoopThread() override { ++log->destroyed; }
    int ExitInstance() override {
        ++log->exited;
        // Recorded so a test can prove that the exit code ran on the worker and not on the caller
        // of Stop.
        log->exitThread = GetCurrentThreadId();
        return CBaseThread2::ExitInstance();
    }
    // TRUE marks the message as handled; other messages get FALSE and are left to the base class.
    BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message != WM_APP + 7)
            return FALSE;
        handled += int(wParam);
        return TRUE;
    }
    ThreadLog* log;
    std::atomic<int> handled{0};
};

TEST(BaseThread2, StopRightAfterStartNeverLosesTheQuitMessage) {
    // The race between thread start and Stop depends on timing, so one pass would prove little;
    // fifty rounds give it many chances to appear.
    for (int round = 0; round < 50; ++round) {
        ThreadLog log;
        auto* thread = new LoopThread(&log);
        ASSERT_TRUE(thread->CreateThread());
        // Copied now because Stop frees the object that holds it.
        const DWORD id = thread->m_nThreadID;
        thread->Stop();   // would wait forever if the quit message were lost
        ASSERT_EQ(1, log.exited.load()) << "round " << round;
        EXPECT_EQ(id, log.exitThread.load()) << "ExitInstance ran on the thread";
        EXPECT_EQ(1, log.destroyed.load());
    }
}

TEST(BaseThread2, ThreadMessagesReachTheThreadsMessageMap) {
    ThreadLog log;
    auto* thread = new LoopThread(&log);
    ASSERT_TRUE(thread->CreateThread());
    EXPECT_TRUE(thread->PostThreadMessage(WM_APP + 7, 3, 0));
    EXPECT_TRUE(thread->PostThreadMessage(WM_APP + 7, 4, 0));
    // Messages are taken in order, so both are handled before the quit.
    LoopThread* keep = thread;
    std::atomic<int>* handled = &keep->handled;
    int seen = 0;
    // Waits for 3 + 4 = 7, giving up after 1000 sleeps so a lost message fails the test instead of
    // hanging it. Reading through the pointer is valid because the object lives until Stop.
    for (int i = 0; i < 1000 && (seen = handled->load()) != 7; ++i)
        Sleep(1);
    EXPECT_EQ(7, seen);
    thread->Stop();
}

// Run returns 5 and ExitInstance returns 9, so the thread's exit code shows which of the two
// results was used.
class CountingThread : public CWinThread {
public:
    CountingThread(ThreadLog* log, BOOL init) : log(log), init(init) {}
    ~CountingThread() override { ++log->destroyed; }
    BOOL InitInstance() override { return init; }
    int Run() override { return 5; }
    int ExitInstance() override {
        ++log->exited;
        return 9;
    }
    ThreadLog* log;
    BOOL init;
};

TEST(WinThread, AFailedInitInstanceRunsExitInstanceAndAutoDeleteFreesTheObject) {
    ThreadLog log;
    auto* thread = new CountingThread(&log, FALSE);
    ASSERT_TRUE(thread->CreateThread());
    // The object may be gone at any moment now: wait on a copy of the handle.
    for (int i = 0; i < 5000 && log.destroyed.load() == 0; ++i)
        Sleep(1);
    // Only the log is read from here on. The destructor's increment ended the polling above, and
    // ExitInstance must have run before it.
    EXPECT_EQ(1, log.exited.load());
    EXPECT_EQ(1, log.destroyed.load());
}

TEST(WinThread, ASuspendedThreadStartsOnResumeWithItsQueueReady) {
    ThreadLog log;
    auto* thread = new LoopThread(&log);
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    EXPECT_FALSE(thread->PostThreadMessage(WM_APP + 7, 1, 0)) << "no queue before it ran";
    // ResumeThread returns the previous suspend count, so 1 means this call let the thread run.
    EXPECT_EQ(1u, thread->ResumeThread());
    EXPECT_TRUE(thread->PostThreadMessage(WM_APP + 7, 1, 0)) << "the queue exists once resumed";
    thread->Stop();
    EXPECT_EQ(1, log.exited.load());
}

TEST(WinThread, RunsExitCodeThroughTheThread) {
    ThreadLog log;
    auto* thread = new CountingThread(&log, TRUE);
    // Keeps the object and its handle valid after the thread ends, so the exit code can be read;
    // the test then deletes the object itself.
    thread->m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread->CreateThread());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread->m_hThread, 10000));
    DWORD code = kSentinel;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(5u, code) << "Run's result";
    EXPECT_EQ(0, log.exited.load()) << "this Run does not call ExitInstance";
    delete thread;
}

}  // namespace
