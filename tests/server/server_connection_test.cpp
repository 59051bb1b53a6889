// One server of the engine against the test recording server: the state
// notifier, the status texts on the cameras, the start-up steps once
// connected, re-connects, refused logins, Disconnect, and Connect or
// Disconnect called on the server's own socket threads.
#include "engine_server_fixture.h"

namespace {

TEST_F(EngineServerTest, StateNotifierFiresConnectingConnectedThenIdleAfterDisconnect) {
    // The core shows the state its queued status call finds when it runs on
    // this thread, so each step is held until the camera showed its text: the
    // control link's login is answered by hand once "Connecting ..." is up,
    // and Disconnect waits for "Connected".
    director.Call("login video plain user=operator password=secret pv=25");
    CRecordingCallback states;   // no dispatcher: called on the firing thread
    ASSERT_TRUE(Server(0)->GetStateNotifier()->Register(&states, nullptr, 0));
    Connect(0);
    ASSERT_TRUE(PumpUntil([&] { return Parts(0)->TextHistory().size() >= 1 && Links("control").size() == 1; }))
        << "got " << Parts(0)->TextHistory().size() << " texts and " << Links("control").size()
        << " control links, expected the connecting text and one link";
    const int control = Links("control")[0];
    director.Call("wait-msg " + std::to_string(control) + " 20 1");
    director.Call("send-msg " + std::to_string(control) + " MsgLoginReply result=1");
    director.Call("wait-msg " + std::to_string(control) + " 20 2");
    director.Call("send-msg " + std::to_string(control) + " MsgLoginReply result=0 protocol_version=25");
    ASSERT_TRUE(WaitState(0, TARN_SERVER_CONNECTED))
        << "got state " << Server(0)->GetState() << " error " << Connection(0)->GetStatus().GetError()
        << ", expected connected";
    EXPECT_EQ((std::vector<int>{2, 3}), states.Params());
    ASSERT_TRUE(PumpUntil([&] { return Parts(0)->TextHistory().size() >= 2; }))
        << "got " << Parts(0)->TextHistory().size() << " texts, expected the connected one too";
    Server(0)->Disconnect();
    EXPECT_EQ((std::vector<int>{2, 3, 1}), states.Params());
    EXPECT_EQ(TARN_SERVER_IDLE, Server(0)->GetState());
    EXPECT_FALSE(Connection(0)->HasSocketThreads());
    Server(0)->GetStateNotifier()->Unregister(&states, nullptr, 0);

    // The cameras showed the core's texts, on the UI thread.
    PumpFor(200);
    EXPECT_EQ((std::vector<std::wstring>{L"Connecting ...", L"Connected"}), Parts(0)->TextHistory());
    EXPECT_EQ(1, Parts(0)->StatusCodes()[0]) << "not an error";
    BSTR name = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    Server(0)->GetServerName(&name);
    EXPECT_EQ("", TakeBstr(name)) << "Disconnect resets the server name";
}

TEST_F(EngineServerTest, ServerNameAndStateWhileConnected) {
    PlainLogins("pv=25 name=Depot");
    ConnectAndWait(4);
    BSTR name = nullptr;
    Server(4)->GetServerName(&name);
    EXPECT_EQ("Depot", TakeBstr(name));
    EXPECT_EQ(TARN_SERVER_CONNECTED, Server(4)->GetState());
    EXPECT_EQ(1u, Links("video").size());
    EXPECT_EQ(1u, Links("control").size());
}

TEST_F(EngineServerTest, ConnectedStartupRunsItsStepsInOrderAndSendsControlStartFromVersionTen) {
    struct Case { int pv; bool controlStart; } cases[] = {{10, true}, {9, false}};
    for (const Case& c : cases) {
        director.Call("login-reset");
        PlainLogins("pv=" + std::to_string(c.pv));
        EngineLog().Clear();
        ConnectAndWait(1);
        ASSERT_TRUE(PumpUntil([&] { return EngineLog().Count("s1 archive.OnConnected") == 1; })) << "pv " << c.pv;
        const std::vector<std::string> expected = {
            // Connect: archive closed, the parts and the status record reset.
            "s1 archive.CloseIfOpen", "s1 video.ResetAll", "s1 audio.Reset", "s1 inout.Reset",
            // Connected: resync, video enable, audio enable, (41), status tick,
            // archive camera mask, archive side.
            "s1 video.Resync", "s1 audio.Resync", "s1 inout.Resync", "s1 video.SendVideoEnable 1",
            "s1 audio.SendAudioEnable 1", "s1 video.UpdateArchiveCameraMask", "s1 archive.OnConnected"};
        EXPECT_EQ(expected, EngineLog().Matching("s1 ")) << "pv " << c.pv;
        EXPECT_NE(0u, Connection(1)->GetStatus().GetLastStatusTick()) << "the status tick starts at the login";
        const int control = Links("control").back();
        if (c.controlStart) director.Call("wait-msg " + std::to_string(control) + " 41 1 5000");
        PumpFor(300);
        std::vector<ServerRecord> starts = RecordsOfType(control, 41);
        ASSERT_EQ(c.controlStart ? 1u : 0u, starts.size()) << "pv " << c.pv;
        if (c.controlStart) {
            EXPECT_EQ("010000000000000000000000", starts[0].hex);
        }
        Server(1)->Disconnect();
    }
}

TEST_F(EngineServerTest, StreamModeStartsTheStreamConnectionsInsteadOfVideoEnable) {
    PlainLogins("pv=25 live=0x5");
    ConnectAndWait(2, TARN_MODE_STREAMS);
    // 0x8065 made the video thread open one stream link per present camera.
    EXPECT_GT(director.CallInt("wait-stream 0 1 8000"), 0);
    EXPECT_GT(director.CallInt("wait-stream 2 1 8000"), 0);
    PumpUntil([&] { return EngineLog().Count("s2 archive.OnConnected") == 1; });
    EXPECT_EQ(0u, EngineLog().Count("s2 video.SendVideoEnable 1"));
    EXPECT_EQ(1u, EngineLog().Count("s2 audio.SendAudioEnable 1"));
    EXPECT_TRUE(Parts(2)->StreamStates().empty()) << "the stream links set the cameras' codes themselves";
}

TEST_F(EngineServerTest, ADroppedConnectionIsConnectedAgainWithTheStoredRequest) {
    PlainLogins();
    ConnectAndWait(0);
    ASSERT_EQ(1u, Links("video").size());
    const DWORD dropped = GetTickCount();
    director.Call("close " + std::to_string(Links("video")[0]));
    ASSERT_TRUE(PumpUntil([&] { return Links("video").size() == 2; }, 8000)) << "no second attempt";
    EXPECT_LT(GetTickCount() - dropped, 7000u) << "the 5-s tick connects again";
    ASSERT_TRUE(WaitState(0, TARN_SERVER_CONNECTED));
    const int again = Links("video")[1];
    director.Call("wait-msg " + std::to_string(again) + " 3 2");
    EXPECT_EQ("operator", DecodedField(director.Call("decode " + std::to_string(again) + " 1"), "user"));
    EXPECT_TRUE(Connection(0)->HasStoredRequest());
}

TEST_F(EngineServerTest, DisconnectForgetsTheRequestSoNoTickConnectsAgain) {
    PlainLogins();
    ConnectAndWait(0);
    Server(0)->Disconnect();
    EXPECT_FALSE(Connection(0)->HasStoredRequest());
    PumpFor(6000);
    EXPECT_EQ(1u, Links("video").size());
    EXPECT_EQ(TARN_SERVER_IDLE, Server(0)->GetState());
}

// A host callback without a dispatcher runs on a socket thread of the server,
// under the status record's lock: what it asks of the server runs later on
// the UI thread.
class CallingBackHost : public CRecordingCallback {
public:
    CallingBackHost(ITarnServer* server, int onState, bool reconnect, int port)
        : m_server(server), m_onState(onState), m_reconnect(reconnect), m_port(port) {}
    LONG STDMETHODCALLTYPE Invoke(IUnknown* c, LONGLONG k, IUnknown* a, DWORD state, DWORD b, DWORD d, DWORD e) override {
        CRecordingCallback::Invoke(c, k, a, state, b, d, e);
        if (static_cast<int>(state) != m_onState || InterlockedExchange(&m_done, 1)) return 0;
        if (m_reconnect) {
            CTestBstr host("127.0.0.1"), user("second"), password("secret");
            m_server->Connect(host, m_port, user, password, 2, 0);
        } else {
            m_server->Disconnect();
        }
        m_caller = GetCurrentThreadId();
        return 0;
    }
    DWORD m_caller = 0;

private:
    ITarnServer* m_server;
    int m_onState;
    bool m_reconnect;
    int m_port;
    volatile LONG m_done = 0;
};

TEST_F(EngineServerTest, DisconnectFromTheServersOwnSocketThreadRunsOnTheUiThread) {
    PlainLogins();
    CallingBackHost host(Server(0), TARN_SERVER_CONNECTED, false, director.VideoPort());
    Server(0)->GetStateNotifier()->Register(&host, nullptr, 0);
    Connect(0);
    ASSERT_TRUE(PumpUntil([&] { return host.m_caller != 0; }));
    EXPECT_NE(GetCurrentThreadId(), host.m_caller) << "the callback ran on a socket thread";
    ASSERT_TRUE(PumpUntil([&] { return !Connection(0)->HasSocketThreads(); }));
    EXPECT_EQ(TARN_SERVER_IDLE, Server(0)->GetState());
    EXPECT_FALSE(Connection(0)->HasStoredRequest());
    Server(0)->GetStateNotifier()->Unregister(&host, nullptr, 0);
}

TEST_F(EngineServerTest, ConnectFromTheServersOwnSocketThreadRunsOnTheUiThread) {
    director.Call("login video plain user=second password=secret pv=25");
    director.Call("login control plain user=second password=secret pv=25");
    CallingBackHost host(Server(0), TARN_SERVER_FAILED, true, director.VideoPort());
    Server(0)->GetStateNotifier()->Register(&host, nullptr, 0);
    Connect(0, 2, "first");   // refused (user mismatch: result 1, error 5)
    ASSERT_TRUE(PumpUntil([&] { return host.m_caller != 0; }));
    ASSERT_TRUE(WaitState(0, TARN_SERVER_CONNECTED)) << "error " << Connection(0)->GetStatus().GetError();
    BSTR user = nullptr;
    Server(0)->GetUser(&user);
    EXPECT_EQ("second", TakeBstr(user));
    Server(0)->GetStateNotifier()->Unregister(&host, nullptr, 0);
}

TEST_F(EngineServerTest, AConnectCalledBackFromInsideConnectRunsAfterIt) {
    director.Call("login video plain user=second password=secret pv=25");
    director.Call("login control plain user=second password=secret pv=25");
    const int threadsBefore = CountProcessThreads();
    // State 2 fires on this thread, inside Connect.
    CallingBackHost host(Server(0), TARN_SERVER_CONNECTING, true, director.VideoPort());
    Server(0)->GetStateNotifier()->Register(&host, nullptr, 0);
    Connect(0, 2, "first");
    EXPECT_EQ(GetCurrentThreadId(), host.m_caller);
    ASSERT_TRUE(WaitState(0, TARN_SERVER_CONNECTED)) << "error " << Connection(0)->GetStatus().GetError();
    BSTR user = nullptr;
    Server(0)->GetUser(&user);
    EXPECT_EQ("second", TakeBstr(user));
    EXPECT_EQ(threadsBefore + 2, CountProcessThreads()) << "one pair of socket threads";
    Server(0)->Disconnect();
    EXPECT_EQ(threadsBefore, CountProcessThreads());
    Server(0)->GetStateNotifier()->Unregister(&host, nullptr, 0);
}

}  // namespace
