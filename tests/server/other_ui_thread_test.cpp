// A host whose UI-thread queue runs on a thread of its own: the connection
// tick and the alive handler run there while the host thread connects and
// disconnects, and the connection's lock keeps them from stopping or
// deleting a socket thread twice.
#include "engine_server_fixture.h"

namespace {

// A UI-thread scheduler on a thread of its own. The queue outlives the
// engine that uses it: Pause stops the pumping, Finish deletes the queue on
// its own thread.
class CUiThread {
public:
    CUiThread() {
        m_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &CUiThread::Run, this, 0, &m_id);
        WaitForSingleObject(m_ready, 10000);
    }
    ~CUiThread() { Finish(); }
    ITaskScheduler* Queue() { return m_queue; }
    // The thread stops pumping (it waits for Finish).
    void Pause() {
        if (m_paused) return;
        m_paused = true;
        PostThreadMessageA(m_id, WM_QUIT, 0, 0);
        WaitForSingleObject(m_pausedEvent, INFINITE);
    }
    void Finish() {
        if (!m_thread) return;
        Pause();
        SetEvent(m_finish);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
        CloseHandle(m_finish);
        CloseHandle(m_pausedEvent);
        m_thread = nullptr;
    }

private:
    static DWORD WINAPI Run(void* self) {
        CUiThread* t = static_cast<CUiThread*>(self);
        CTarnTaskQueue* queue = new CTarnTaskQueue(nullptr);
        t->m_queue = queue;
        SetEvent(t->m_ready);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        SetEvent(t->m_pausedEvent);
        WaitForSingleObject(t->m_finish, INFINITE);
        queue->DeletingDestructor(DELETE_FREE_MEMORY);
        return 0;
    }

    HANDLE m_thread = nullptr;
    HANDLE m_ready = nullptr;
    HANDLE m_finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_pausedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD m_id = 0;
    CTarnTaskQueue* volatile m_queue = nullptr;
    bool m_paused = false;
};

TEST_F(EngineServerTest, HostCallsAndUiThreadHandlersOnDifferentThreadsStopEachThreadOnce) {
    WriteSessionTimeout(1);   // silent links drop their alive flags every few seconds
    PlainLogins();
    CUiThread ui;
    ASSERT_NE(nullptr, ui.Queue());
    tree.reset();
    std::unique_ptr<EngineTree> own(new EngineTree(ui.Queue()));
    own->Start();
    const int threadsBefore = CountProcessThreads();
    ITarnServer* server = own->Server(0)->GetInterface();
    CTestBstr host("127.0.0.1"), user("operator"), password("secret");
    const DWORD start = GetTickCount();
    int rounds = 0;
    // Connects and disconnects while the links fall silent, get torn down by
    // the alive handler and are connected again by the tick, all on the UI thread.
    while (GetTickCount() - start < 14000) {
        server->Connect(host, director.VideoPort(), user, password, 2, 0);
        Sleep(50 + (rounds % 7) * 300);
        if (rounds % 3 == 2) server->Disconnect();
        ++rounds;
    }
    server->Disconnect();
    EXPECT_FALSE(own->Server(0)->HasSocketThreads());
    EXPECT_EQ(TARN_SERVER_IDLE, server->GetState());
    EXPECT_GE(Links("video").size(), 3u);
    own->Stop();
    own->started = false;
    ui.Pause();
    own.reset();
    ui.Finish();
    EXPECT_LE(CountProcessThreads(), threadsBefore) << "a socket thread stayed behind";
    tree.reset(new EngineTree());   // for TearDown
}

}  // namespace
