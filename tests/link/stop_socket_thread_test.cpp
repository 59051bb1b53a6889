// StopSocketThread: waits for the thread to end, then frees the object.
#include <gtest/gtest.h>

#include "afx/afx_thread.h"
#include "engine/link/socket_threads.h"

namespace {

// Proves the order of a thread stop with a thread that ends slowly and notes its progress in a
// log. The log belongs to the test and outlives the thread object, so it can be read after the
// object is freed. ExitInstance and the destructor write to it, and the test reads it once
// StopSocketThread returns.
struct STOP_LOG {
    volatile LONG exited = 0;
    volatile LONG deleted = 0;
    volatile LONG exitedBeforeDelete = 0;
};

// A message-loop thread whose end takes a while.
class CSlowEndingThread : public CWinThread {
public:
    // With auto-delete on, the thread would free itself at its end and StopSocketThread would
    // delete it a second time.
    explicit CSlowEndingThread(STOP_LOG* log) : m_log(log) { m_bAutoDelete = FALSE; }
    ~CSlowEndingThread() override {
        InterlockedExchange(&m_log->exitedBeforeDelete, m_log->exited);
        InterlockedExchange(&m_log->deleted, 1);
    }
    int ExitInstance() override {
        // The delay makes a stop that does not wait show up as exited still being 0.
        Sleep(700);
        InterlockedExchange(&m_log->exited, 1);
        return CWinThread::ExitInstance();
    }

private:
    STOP_LOG* m_log;
};

TEST(StopSocketThreadTest, ReturnsAfterTheThreadEndedAndFreesTheObject) {
    STOP_LOG log;
    CSlowEndingThread* thread = new CSlowEndingThread(&log);
    ASSERT_TRUE(thread->CreateThread());
    HANDLE handle = nullptr;
    // A handle of the test's own stays valid after the object is gone, so the thread's end can be
    // checked with a zero wait.
    DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, SYNCHRONIZE, FALSE, 0);
    StopSocketThread(thread);
    EXPECT_EQ(1, log.exited) << "the stop returned before the thread's end ran";
    EXPECT_EQ(1, log.deleted) << "the object was not deleted";
    EXPECT_EQ(1, log.exitedBeforeDelete) << "the object was deleted before the thread ended";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 0));
    CloseHandle(handle);
}

TEST(StopSocketThreadTest, NullAndNeverStartedThreadsAreHandled) {
    StopSocketThread(nullptr);
    STOP_LOG log;
    StopSocketThread(new CSlowEndingThread(&log));   // CreateThread never called
    EXPECT_EQ(0, log.exited);
    EXPECT_EQ(1, log.deleted);
}

}  // namespace
