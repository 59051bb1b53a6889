// The message sockets over real loopback connections to the test recording
// server (tools/testserver), which sends what each test scripts and records
// what the client sent.
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include "engine/wire/socket_create_lock.h"
#include "recording_socket.h"
#include "test_server_client.h"
#include "wire_test_util.h"

namespace {

// One control connection serves the whole run. It is created on first use, and the environment's
// SetUp connects it before the first test.
TestServerDirector& Director() {
    static TestServerDirector director;
    return director;
}

// The server numbers its links per kind in the order they arrive, and this counter mirrors the
// video ones. Whatever opens a video connection must advance it exactly once, or later tests would
// wait for, and script, the wrong link.
int g_videoLinks = 0;
int g_eventLinks = 0;

class LoopbackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The socket library has to be started before the director can connect.
        ASSERT_TRUE(CAsyncSocket::StartUp());
        ASSERT_TRUE(Director().Connect()) << Director().LastError();
        // From here on a director error is recorded as a failure of the running test, so the tests
        // need not check each call.
        Director().m_fail = [](const std::string& text) { ADD_FAILURE() << text; };
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new LoopbackEnvironment);

std::string Str(int v) { return std::to_string(v); }

// The condition is never true, so this handles messages for the full time. Tests call it before
// checking that something happened exactly once, to give an unwanted second notice the chance to
// arrive.
void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Connects `s` to the server's video port; returns the server's link number.
int ConnectVideo(RecordingSocket& s, const char* host = "127.0.0.1") {
    EXPECT_TRUE(s.CreateStreamSocket()) << "error " << WSAGetLastError();
    // The connect does not block: false with WSAEWOULDBLOCK only means it is under way, and the
    // real outcome comes with the connect notice pumped for below.
    if (!s.Connect(host, Director().VideoPort())) {
        EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    }
    EXPECT_TRUE(PumpUntil([&] { return s.connectNotices > 0; }));
    EXPECT_EQ(0, s.connectError) << "connect notice error";
    // The counter is raised before the wait, so the first connection waits for link 1.
    return Director().WaitLink("video", ++g_videoLinks);
}

struct WireCase {
    int type;
    int length;
    bool handled;   // else closed with 22
};

TEST(Loopback, FramingLimitsOverARealConnection) {
    // Both limits are inclusive: length 2000000 and type 2000 pass, while one more of either
    // closes the socket. A negative length is refused too.
    const WireCase cases[] = {
        {1, 0, true}, {1, 2000000, true}, {1, 2000001, false}, {1, -1, false}, {2000, 4, true}, {2001, 4, false},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE("type " + Str(c.type) + ", length " + Str(c.length));
        RecordingSocket s;
        int link = ConnectVideo(s);
        // A refused case gets just the header and eight more bytes. The socket must therefore
        // decide from the header, without waiting for the 2000001 bytes it announces.
        if (c.handled)
            Director().Call("send-fill " + Str(link) + " " + Str(c.type) + " " + Str(c.length) + " 17");
        else
            Director().Call("send-header " + Str(link) + " " + Str(c.type) + " " + Str(c.length) + " 0102030405060708");
        // Waiting for either outcome lets a wrong one fail in the checks below instead of running
        // into the timeout.
        ASSERT_TRUE(PumpUntil([&] { return !s.messages.empty() || !s.closes.empty(); }, 30000));
        if (c.handled) {
            ASSERT_EQ(1u, s.messages.size());
            EXPECT_EQ(c.type, s.messages[0].type);
            EXPECT_EQ(TestPattern(c.length, 17), s.messages[0].payload);
            EXPECT_TRUE(s.closes.empty());
            EXPECT_TRUE(s.IsOpen());
        } else {
            EXPECT_TRUE(s.messages.empty());
            EXPECT_EQ(std::vector<int>{22}, s.closes);
            // The server has to see the connection end as well, so recording the reason locally is
            // not enough.
            EXPECT_EQ("peer", Director().Call("wait-closed " + Str(link)));
        }
    }
}

TEST(Loopback, AHeaderSplitByteByByteArrivesAsOneMessage) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    std::vector<BYTE> payload = TestPattern(9, 200);
    // The frame is 17 bytes, 8 of header and 9 of payload, so the socket has to keep a partial
    // header and then a partial payload between receives.
    std::vector<BYTE> bytes = FrameBytes(7, payload);
    Director().Call("split " + Str(link) + " 1 2 " + HexOf(bytes.data(), bytes.size()));
    ASSERT_TRUE(PumpUntil([&] { return !s.messages.empty(); }));
    PumpFor(50);
    ASSERT_EQ(1u, s.messages.size());
    EXPECT_EQ(7, s.messages[0].type);
    EXPECT_EQ(payload, s.messages[0].payload);
}

TEST(Loopback, ThreeMessagesInOneSegmentAreHandledInOrder) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    // The frames take 11, 8 and 9 bytes, 28 in all. The middle one has no payload, so the loop
    // must also move on after a bare header.
    std::vector<BYTE> bytes = FrameBytes(3, {1, 2, 3});
    for (const std::vector<BYTE>& m : {FrameBytes(4, {}), FrameBytes(5, {9})})
        bytes.insert(bytes.end(), m.begin(), m.end());
    Director().Call("raw " + Str(link) + " " + HexOf(bytes.data(), bytes.size()));
    ASSERT_TRUE(PumpUntil([&] { return s.messages.size() >= 3; }));
    EXPECT_EQ(3, s.messages[0].type);
    EXPECT_EQ(4, s.messages[1].type);
    EXPECT_EQ(5, s.messages[2].type);
    EXPECT_EQ(std::vector<BYTE>{9}, s.messages[2].payload);
}

TEST(Loopback, ThousandsOfSmallMessagesPastTheCompactionPoint) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    const int perWrite = 3000, writes = 4;   // 12000 x 12 bytes
    for (int w = 0; w < writes; ++w) {
        std::vector<BYTE> bytes;
        for (int i = w * perWrite; i < (w + 1) * perWrite; ++i) {
            // Each payload carries its own index in the first two bytes, which suffice for 11999.
            // Message 300 is 2C 01 00 A5, so a lost, repeated or shifted message shows up at its
            // index.
            std::vector<BYTE> m = FrameBytes(9, {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, 0xA5});
            bytes.insert(bytes.end(), m.begin(), m.end());
        }
        Director().Call("raw " + Str(link) + " " + HexOf(bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(PumpUntil([&] { return s.messages.size() >= static_cast<size_t>(perWrite * writes); }, 30000));
    for (int i = 0; i < perWrite * writes; ++i) {
        ASSERT_EQ((std::vector<BYTE>{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, 0xA5}), s.messages[i].payload)
            << "message " << i;
    }
    EXPECT_TRUE(s.closes.empty());
}

TEST(Loopback, AHandlersErrorStopsTheBatchAndClosesWithIt) {
    RecordingSocket s;
    // The recording socket stores a message before it returns failResult, so the failing message
    // itself counts as handled. The type 6 message behind it, sent in the same write, must not.
    s.failType = 5;
    s.failResult = 1234;
    int link = ConnectVideo(s);
    std::vector<BYTE> bytes = FrameBytes(5, {1});
    std::vector<BYTE> next = FrameBytes(6, {2});
    bytes.insert(bytes.end(), next.begin(), next.end());
    Director().Call("raw " + Str(link) + " " + HexOf(bytes.data(), bytes.size()));
    ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }));
    EXPECT_EQ(1u, s.messages.size());
    EXPECT_EQ(std::vector<int>{1234}, s.closes);
    EXPECT_EQ("peer", Director().Call("wait-closed " + Str(link)));
}

TEST(Loopback, BytesThatCameWithThePeersCloseAreHandledFirst) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    // The temporary pattern lives until the end of this statement, long enough for HexOf to read
    // it.
    std::string payload = HexOf(TestPattern(100, 1).data(), 100);
    Director().Call("repeat " + Str(link) + " 3000 8 " + payload);   // 324000 bytes, then the close
    Director().Call("close " + Str(link));
    ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }, 30000));
    // The message count is taken at the first Close call, which proves the order; a count read
    // after the wait could include messages handled later.
    EXPECT_EQ(3000, s.messagesAtFirstClose) << "every message was handled before the close was reported";
    EXPECT_EQ(std::vector<int>{0}, s.closes) << "a peer's close is reason 0";
    // The receive counter includes the headers, hence 108 bytes for each 100-byte payload.
    EXPECT_EQ(3000u * 108u, s.BytesReceived());
}

TEST(Loopback, ARefusalFollowedByACloseIsSeenAsTheRefusal) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    BYTE reply[66] = {0};
    reply[28] = 1;   // login refused
    Director().Call("send " + Str(link) + " 4 " + HexOf(reply, sizeof(reply)));
    Director().Call("close " + Str(link));
    ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }));
    // Closing as soon as the close notice came, without reading what was still buffered, would
    // lose the reply and leave only reason 0.
    ASSERT_EQ(1, s.messagesAtFirstClose);
    EXPECT_EQ(4, s.messages[0].type);
    EXPECT_EQ(std::vector<int>{0}, s.closes);
}

TEST(Loopback, AnAbortiveCloseClosesOnce) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    Director().Call("reset " + Str(link));
    ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }));
    // A reset can show up both as a failed receive and as a close notice, so a second report gets
    // time to appear before the count is checked.
    PumpFor(50);
    // Windows reports 10054 here; Wine reports a reset like an ordinary close (0).
    ASSERT_EQ(1u, s.closes.size());
    EXPECT_TRUE(s.closes[0] == 0 || s.closes[0] == WSAECONNRESET || s.closes[0] == WSAECONNABORTED)
        << "got reason " << s.closes[0];
    EXPECT_FALSE(s.IsOpen());
}

TEST(Loopback, TwentyMillionQueuedBytesArriveWholeAndTheCapDropsWholeMessages) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    PumpFor(50);
    const int payloadSize = 2000000 - 8;   // ten of these are 20,000,000 bytes framed
    uint32_t crc = 0;
    uint64_t total = 0;
    for (int i = 0; i < 10; ++i) {
        std::vector<BYTE> payload = TestPattern(payloadSize, i * 13);
        std::vector<BYTE> framed = FrameBytes(100 + i, payload);
        // Nothing pumps messages inside this loop and Send only queues, which is why the exact
        // total can be checked after it.
        ASSERT_TRUE(s.Send(100 + i, payload.data(), payloadSize, nullptr, 0)) << "message " << i;
        // The checksum runs on from message to message and covers the headers too, so it depends
        // on the order of the messages as well as their bytes.
        crc = TestCrc32(framed.data(), framed.size(), crc);
        total += framed.size();
    }
    EXPECT_EQ(20000000, s.GetPendingBytes());
    // Below the 20 MiB cap one more message is taken whole; after it the cap is reached.
    std::vector<BYTE> last = TestPattern(2000000, 99);
    // The cap is 20971520 bytes. With 20000000 queued, this message is accepted although its
    // 2000008 framed bytes take the queue to 22000008, so the cap is compared with what already
    // waits, not with the sum.
    ASSERT_TRUE(s.Send(110, last.data(), 2000000, nullptr, 0));
    std::vector<BYTE> framedLast = FrameBytes(110, last);
    crc = TestCrc32(framedLast.data(), framedLast.size(), crc);
    total += framedLast.size();
    int pending = s.GetPendingBytes();
    // Even 100 bytes are refused now, since the queue stands above the cap.
    EXPECT_FALSE(s.Send(111, last.data(), 100, nullptr, 0));
    EXPECT_EQ(pending, s.GetPendingBytes()) << "the refused message is dropped whole";
    // Send on the socket itself starts no sending; the flush request does, once messages are
    // pumped.
    s.RequestFlush();
    Director().Call("wait-msg " + Str(link) + " * 11 120000");
    PumpUntil([&] { return s.GetPendingBytes() == 0; });
    char want[128];
    // The summary counts payload bytes only, so eleven headers come off the total: 22000008 - 88 =
    // 21999920.
    snprintf(want, sizeof(want), "count=11 bytes=%llu crc=%08x open=1",
             static_cast<unsigned long long>(total - 11 * 8), crc);
    EXPECT_EQ(want, Director().Call("summary " + Str(link)));
    std::vector<ServerRecord> records = Director().Records(link, 0, 100, 0);
    ASSERT_EQ(11u, records.size());
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(100 + i, records[i].type) << "in order";
    EXPECT_EQ(total, s.BytesSent());
    // The link stayed open: the next message goes through.
    s.GetNetSocket()->Send(3, "ok", 2);
    Director().Call("wait-msg " + Str(link) + " 3 1");
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.closes.empty());
}

TEST(Loopback, SendReadyComesAtOnceWhenTheQueueIsShortAndOncePerRequest) {
    RecordingSocket s;
    ConnectVideo(s);
    PumpFor(20);
    // Framed, this is 11 bytes, well under the 1000 at which the notice is held back.
    s.Send(1, "abc", 3, nullptr, 0);
    s.WantSendReady();
    s.WantSendReady();   // one notice is pending at a time
    ASSERT_TRUE(PumpUntil([&] { return s.canSendNotices > 0; }));
    PumpFor(50);
    EXPECT_EQ(1, s.canSendNotices);
}

TEST(Loopback, SendReadyWaitsUntilSendingBringsTheQueueDown) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    // While the server does not read, the system's buffers fill up and the rest stays in the
    // socket's own queue.
    Director().Call("read " + Str(link) + " off");
    // Twenty framed chunks make 20000160 bytes, just under the 20 MiB cap, so each Send is
    // accepted while the backlog is as large as the queue allows.
    std::vector<BYTE> chunk = TestPattern(1000000, 5);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(s.Send(2, chunk.data(), static_cast<int>(chunk.size()), nullptr, 0));
    s.RequestFlush();
    PumpFor(300);
    ASSERT_GT(s.GetPendingBytes(), 1000) << "the loopback buffers took everything; the test needs a backlog";
    s.WantSendReady();
    PumpFor(200);
    EXPECT_EQ(0, s.canSendNotices) << "no notice while more than 1000 bytes wait";
    Director().Call("read " + Str(link) + " on");
    ASSERT_TRUE(PumpUntil([&] { return s.canSendNotices > 0; }, 60000));
    EXPECT_LE(s.GetPendingBytes(), 1000);
    Director().Call("wait-msg " + Str(link) + " 2 20 60000");
    // The queue has drained by now, so a notice repeated for every later send would be counted
    // here.
    PumpFor(50);
    EXPECT_EQ(1, s.canSendNotices);
}

TEST(Loopback, TwoFlushRequestsBeforeTheThreadRunsMakeOneFlush) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    PumpFor(20);
    s.Send(1, "a", 1, nullptr, 0);
    s.RequestFlush();
    // Both requests come before any message is pumped, so the second finds the first still pending
    // and must not post again.
    s.RequestFlush();
    ASSERT_TRUE(PumpUntil([&] { return s.flushes > 0; }));
    PumpFor(50);
    EXPECT_EQ(1, s.flushes);
    // Once a flush has run, a new request must post again. If the pending mark were not cleared,
    // this message would stay in the queue.
    s.GetNetSocket()->Send(1, "b", 1);
    ASSERT_TRUE(PumpUntil([&] { return s.flushes > 1; }));
    Director().Call("wait-msg " + Str(link) + " 1 2");
}

TEST(Loopback, MessagesSentFromAnotherThreadLeaveOnTheSocketsThread) {
    RecordingSocket s;
    int link = ConnectVideo(s);
    INetSocket* net = s.GetNetSocket();
    std::thread writer([net] {
        for (int i = 0; i < 200; ++i) {
            BYTE b[2] = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)};
            net->Send(12, b, 2);
        }
    });
    writer.join();   // it only queues and posts; the sending happens here, while the director call pumps
    Director().Call("wait-msg " + Str(link) + " 12 200");
    // The numbered payloads show that the queue keeps the writer's order.
    std::vector<ServerRecord> records = Director().Records(link);
    ASSERT_EQ(200u, records.size());
    for (int i = 0; i < 200; ++i) {
        BYTE b[2] = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)};
        EXPECT_EQ(HexOf(b, 2), records[i].hex) << "message " << i;
    }
    // Requests made while a flush is pending are merged, so the number of flushes depends on
    // timing and only the lower bound is fixed.
    EXPECT_GE(s.flushes, 1);
    EXPECT_EQ(0, s.GetPendingBytes());
}

TEST(Loopback, NoticesOfAClosedSocketNeverReachOneThatGotItsHandle) {
    // Another socket keeps the thread's notice window (and its queue) alive.
    RecordingSocket keeper;
    ASSERT_TRUE(keeper.CreateStreamSocket());
    auto first = std::make_unique<RecordingSocket>();
    int link = ConnectVideo(*first);
    PumpFor(20);
    // Not pumping from here: the close notice waits in the queue.
    Director().m_pump = false;
    Director().Call("close " + Str(link));
    Director().m_pump = true;
    // Sleep rather than PumpFor: the close has to arrive and be posted, but no notice may be
    // handled yet.
    Sleep(300);
    SOCKET oldHandle = first->m_hSocket;
    int seen = first->receiveNotices + first->closeNotices;
    // The first socket must be gone before the second is created, or the system could not give out
    // the same handle value again.
    first.reset();
    RecordingSocket second;
    ASSERT_TRUE(second.CreateStreamSocket());
    bool reused = second.m_hSocket == oldHandle;
    // Reuse of the handle is up to the system, so it is recorded with the result instead of being
    // required.
    RecordProperty("handle_reused", reused ? 1 : 0);
    PumpFor(300);
    EXPECT_EQ(0, second.receiveNotices);
    EXPECT_EQ(0, second.closeNotices);
    EXPECT_EQ(0, second.connectNotices);
    EXPECT_TRUE(second.messages.empty());
    // Zero shows that the first socket had not handled the notices before it was destroyed;
    // otherwise nothing would have been left to go astray.
    EXPECT_EQ(0, seen);
}

// Accepts each connection inside the accept notice and keeps the new socket on the heap, so its
// address stays the same when the vector grows. An accepted socket gets no connect notice, so
// OnConnected is called by hand. If Accept fails, the unique_ptr destroys the socket.
class TestListener final : public CAsyncSocket {
public:
    static const UINT kClosedMessage = WM_APP + 0x68;
    std::vector<std::unique_ptr<RecordingSocket>> accepted;
    int acceptError = -1;

protected:
    void OnAccept(int error) override {
        acceptError = error;
        auto s = std::make_unique<RecordingSocket>(77, kClosedMessage);
        if (Accept(*s)) {
            s->OnConnected();
            accepted.push_back(std::move(s));
        }
    }
};

TEST(Loopback, ListeningSocketAcceptsAndRecordsThePeer) {
    TestListener listener;
    {
        CSocketCreateGuard guard;
        // Port 0 lets the system pick a free port, which GetSockName reads back below. The guard
        // is held for the creation only.
        ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "127.0.0.1"));
    }
    ASSERT_TRUE(listener.Listen(5));
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));
    int link = Director().CallInt("event-connect " + Str(static_cast<int>(port)));
    ++g_eventLinks;
    ASSERT_TRUE(PumpUntil([&] { return !listener.accepted.empty(); }));
    EXPECT_EQ(0, listener.acceptError);
    RecordingSocket& s = *listener.accepted[0];
    EXPECT_EQ("127.0.0.1", s.PeerText());
    EXPECT_EQ(inet_addr("127.0.0.1"), s.PeerAddress());
    EXPECT_NE(0, s.ConnectedAt());
    EXPECT_NE(0u, s.LastReceiveTick());
    Director().Call("event-send " + Str(link) + " addressee=desk value_a=5");
    ASSERT_TRUE(PumpUntil([&] { return !s.messages.empty(); }));
    EXPECT_EQ(1, s.messages[0].type);
    ASSERT_EQ(396u, s.messages[0].payload.size());
    // Five bytes are compared so that the terminating zero is checked along with the text.
    EXPECT_EQ(0, memcmp(&s.messages[0].payload[192], "desk\0", 5));
    BYTE ack[4] = {0};
    s.SendNow(2, ack, 4);
    Director().Call("wait-msg " + Str(link) + " 2 1");
    // Messages seen earlier are dropped, so a close message found below belongs to this close.
    ThreadMessagesSeen().clear();
    Director().Call("close " + Str(link));
    ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }));
    EXPECT_EQ(std::vector<int>{0}, s.closes);
    PumpFor(20);
    bool posted = false;
    for (const MSG& m : ThreadMessagesSeen()) {
        if (m.message == TestListener::kClosedMessage) {
            posted = true;
            // The cast must name CBaseSocket, because a base class can lie at a different address
            // than the whole object and the receiver compares plain numbers.
            EXPECT_EQ(reinterpret_cast<WPARAM>(static_cast<CBaseSocket*>(&s)), m.wParam);
            EXPECT_EQ(77, m.lParam);
        }
    }
    EXPECT_TRUE(posted) << "the close message reaches the closing thread";
}

TEST(Loopback, ConnectByHostNameAndToAClosedPort) {
    RecordingSocket byName;
    ConnectVideo(byName, "localhost");
    EXPECT_TRUE(byName.IsOpen());

    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(a);
    // The port in the address is zero, so bind picks a free one. The probe never listens, which
    // makes a later connect to that port fail with a refusal.
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    closesocket(probe);   // nothing listens there now
    RecordingSocket refused;
    ASSERT_TRUE(refused.CreateStreamSocket());
    if (!refused.Connect("127.0.0.1", ntohs(a.sin_port))) {
        EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    }
    // The refusal arrives through the same notice as a success, with the error as its argument.
    ASSERT_TRUE(PumpUntil([&] { return refused.connectNotices > 0; }));
    EXPECT_EQ(WSAECONNREFUSED, refused.connectError);
}

TEST(Loopback, EachThreadsSocketsRunOnThatThread) {
    HANDLE connected = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD workerId = 0, handlerThread = 0;
    size_t received = 0;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        RecordingSocket s;
        s.CreateStreamSocket();
        // The worker connects by itself instead of through ConnectVideo, so the link counter stays
        // with the main thread, which advances it below.
        s.Connect("127.0.0.1", Director().VideoPort());
        PumpUntil([&] { return s.connectNotices > 0; });
        SetEvent(connected);
        PumpUntil([&] { return !s.messages.empty(); }, 20000);
        handlerThread = s.handlerThread;
        // The results are copied out while the socket still exists; it is created, used and
        // destroyed on the worker.
        received = s.messages.size();
        SetEvent(done);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(connected, 20000));
    int link = Director().WaitLink("video", ++g_videoLinks);
    Director().Call("send " + Str(link) + " 6 00");
    // This wait is longer than the worker's own 20 seconds, so a missing message ends as a failed
    // count.
    WaitForSingleObject(done, 30000);
    // The join puts the worker's writes before the reads below.
    worker.join();
    CloseHandle(connected);
    CloseHandle(done);
    EXPECT_EQ(1u, received);
    EXPECT_EQ(workerId, handlerThread);
    EXPECT_NE(GetCurrentThreadId(), handlerThread);
}

}  // namespace
