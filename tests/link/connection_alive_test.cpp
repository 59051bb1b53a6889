// The socket threads' 2-s tick on the control and video links: keep-alives
// after more than 2 s of silence, the alive verdict from session_timeout_sec,
// and a server slower than one tick. The program writes its own settings
// file beside itself (its folder is its own).
#include "engine/link/socket_control.h"
#include "server_link_fixture.h"

namespace {

class AliveTest : public ServerLinkTest {
protected:
    void TearDown() override {
        ServerLinkTest::TearDown();
        WriteSessionTimeout(-1);
    }
};

TEST_F(AliveTest, KeepAlivesFollowMoreThanTwoSecondsOfSilence) {
    WriteSessionTimeout(-1);   // the default, 10 s
    PlainLogins();
    StartConnected();
    const int v = VideoLink(), c = ControlLink();
    WaitMessages(c, 34, 1, 8000);
    WaitMessages(v, 10, 1, 8000);
    struct Link { int link; int type; const char* hex; } links[] = {{c, 34, "00000000"}, {v, 10, "00"}};
    for (const Link& l : links) {
        std::vector<ServerRecord> records = Records(l.link);
        ASSERT_GE(records.size(), 3u);
        const ServerRecord& credentials = records[1];   // the server's login reply answered these
        const ServerRecord& keepAlive = records[2];
        EXPECT_EQ(l.type, keepAlive.type) << "link " << l.link << ": nothing else went before the keep-alive";
        EXPECT_EQ(l.hex, keepAlive.hex);
        // Silence is counted in whole seconds and must exceed 2: at least
        // 3000 ms after the last data (less the tick counts' granularity).
        EXPECT_GE(keepAlive.timeMs - credentials.timeMs, 2900.0) << "link " << l.link;
    }
    EXPECT_TRUE(status().IsBothAlive());
    EXPECT_EQ(0u, alive.Count());
}

TEST_F(AliveTest, NoKeepAliveWhileDataArrives) {
    WriteSessionTimeout(-1);
    PlainLogins();
    StartConnected();
    const int v = VideoLink(), c = ControlLink();
    // Messages the links do not handle still count as data.
    director.Call("chatter " + std::to_string(v) + " 700 999");
    director.Call("chatter " + std::to_string(c) + " 700 999");
    Sleep(5000);
    director.Call("chatter " + std::to_string(v) + " off");
    director.Call("chatter " + std::to_string(c) + " off");
    EXPECT_TRUE(RecordsOfType(c, 34).empty());
    EXPECT_TRUE(RecordsOfType(v, 10).empty());
    EXPECT_TRUE(status().IsBothAlive());
}

TEST_F(AliveTest, SilencePastTheTimeoutDropsBothAliveFlags) {
    WriteSessionTimeout(1);
    PlainLogins();
    StartConnected();
    EXPECT_EQ(1, video->GetAliveTimeout());
    EXPECT_EQ(1, control->GetAliveTimeout());
    ASSERT_TRUE(WaitUntil([&] { return !status().GetVideoAlive() && !status().GetControlAlive(); }, 10000))
        << "video alive " << status().GetVideoAlive() << ", control alive " << status().GetControlAlive();
    EXPECT_EQ(2u, alive.Count()) << "the alive notifier fired once per flag";
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState()) << "the tear-down is the engine's";
}

TEST_F(AliveTest, TimeoutZeroSendsNoKeepAliveAndJudgesNothing) {
    WriteSessionTimeout(0);
    PlainLogins();
    StartConnected();
    EXPECT_EQ(0, video->GetAliveTimeout());
    Sleep(5000);   // two ticks with more than 2 s of silence
    EXPECT_TRUE(RecordsOfType(ControlLink(), 34).empty());
    EXPECT_TRUE(RecordsOfType(VideoLink(), 10).empty());
    EXPECT_TRUE(status().IsBothAlive());
    EXPECT_EQ(0u, alive.Count());
}

TEST_F(AliveTest, AServerSlowerThanOneTickStillLogsIn) {
    WriteSessionTimeout(3);
    Start();   // no login answers yet
    const int v = VideoLink(), c = ControlLink();
    WaitMessages(v, 3, 1);
    WaitMessages(c, 20, 1);
    Sleep(2500);   // the first tick has passed without any data
    EXPECT_TRUE(status().IsBothAlive()) << "silence counts from the connect, not from the tick count's start";
    EXPECT_EQ(0u, alive.Count());
    SendMsg(v, "MsgLoginReply result=1");
    SendMsg(c, "MsgLoginReply result=1");
    WaitMessages(v, 3, 2);
    WaitMessages(c, 20, 2);
    SendMsg(v, "MsgLoginReply result=0 protocol_version=25");
    SendMsg(c, "MsgLoginReply result=0 protocol_version=25");
    ASSERT_TRUE(WaitState(CConnectionStatus::kConnected));
    EXPECT_TRUE(status().IsBothAlive());
}

TEST_F(AliveTest, NothingIsWrittenToALinkThatIsNotConnected) {
    CSocketControlBuffer queue;
    CSocketControl socket(&queue, &state);   // created, never connected
    queue.Queue(22, "\x01\x01", 2);
    socket.SendKeepAlive();
    socket.DrainSendQueue();
    EXPECT_EQ(0, socket.GetPendingBytes()) << "a keep-alive or a queued message reached the socket";
    EXPECT_EQ(10, queue.GetQueuedBytes()) << "the queued message stays queued";
    EXPECT_TRUE(socket.IsOpen()) << "no failed send closed the socket";
    EXPECT_FALSE(socket.IsLinkConnected());
}

}  // namespace
