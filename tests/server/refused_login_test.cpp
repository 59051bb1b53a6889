// Refused logins (results 4 and 3: errors 1239 and 1931) end the server's
// attempts: no re-connect, and the state and parameters of the refused
// attempt stay, also after the closed links' alive flags drop.
#include "engine_server_fixture.h"

namespace {

TEST_F(EngineServerTest, RefusedLoginsAreNotTriedAgainAndKeepTheirState) {
    const int kTimeout = 2;   // session_timeout_sec
    WriteSessionTimeout(kTimeout);
    struct Case { int result; int error; } cases[] = {{4, 1239}, {3, 1931}};
    for (const Case& c : cases) {
        tree.reset();
        tree.reset(new EngineTree());   // reads the alive timeout anew
        tree->Start();
        director.Call("login-reset");
        director.Call("login video refuse result=" + std::to_string(c.result));
        director.Call("login control refuse result=" + std::to_string(c.result));
        const size_t linksBefore = Links("video").size();
        Connect(6);
        ASSERT_TRUE(WaitState(6, TARN_SERVER_FAILED)) << "result " << c.result;
        EXPECT_EQ(c.error, Connection(6)->GetStatus().GetError());
        PumpFor((kTimeout + 4) * 1000);
        EXPECT_EQ(TARN_SERVER_FAILED, Server(6)->GetState()) << "result " << c.result;
        EXPECT_EQ(c.error, Connection(6)->GetStatus().GetError()) << "result " << c.result;
        EXPECT_EQ(linksBefore + 1, Links("video").size()) << "result " << c.result << ": tried again";
        EXPECT_FALSE(Connection(6)->HasStoredRequest()) << "result " << c.result;
        EXPECT_FALSE(Connection(6)->HasSocketThreads()) << "result " << c.result << ": the closed links' threads end";
        BSTR host = nullptr, user = nullptr;
        Server(6)->GetHost(&host);
        Server(6)->GetUser(&user);
        EXPECT_EQ("127.0.0.1", TakeBstr(host)) << "result " << c.result;
        EXPECT_EQ("operator", TakeBstr(user)) << "result " << c.result;
        EXPECT_EQ(director.VideoPort(), Server(6)->GetPort());
        PumpFor(200);
        const std::wstring expected = c.error == 1931 ? L"Connection has expired." : L"Error";
        ASSERT_FALSE(Parts(6)->TextHistory().empty());
        EXPECT_EQ(expected, Parts(6)->TextHistory().back());
        EXPECT_EQ(0, Parts(6)->StatusCodes()[0]) << "an error";
        Server(6)->Disconnect();
    }
}

TEST_F(EngineServerTest, AnOrdinaryRefusalIsTriedAgainWithinFiveSeconds) {
    director.Call("login video refuse result=7");   // error 22
    director.Call("login control refuse result=7");
    Connect(6);
    ASSERT_TRUE(WaitState(6, TARN_SERVER_FAILED));
    EXPECT_EQ(22, Connection(6)->GetStatus().GetError());
    EXPECT_TRUE(PumpUntil([&] { return Links("video").size() >= 2; }, 7000)) << "not tried again";
    EXPECT_TRUE(Connection(6)->HasStoredRequest());
}

TEST_F(EngineServerTest, ALostLinkSetsTheServerIdleAndTheTickConnectsAgain) {
    WriteSessionTimeout(1);
    tree.reset();
    tree.reset(new EngineTree());
    tree->Start();
    PlainLogins();
    CRecordingCallback states;
    Server(3)->GetStateNotifier()->Register(&states, nullptr, 0);
    ConnectAndWait(3);
    // The server says nothing after the login: both links fall silent.
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<int> p = states.Params();
        return p.size() >= 3 && p[2] == 1;
    }, 8000)) << "the lost link did not reset the state";
    EXPECT_TRUE(Connection(3)->HasStoredRequest());
    EXPECT_TRUE(PumpUntil([&] { return Links("video").size() >= 2; }, 8000)) << "not connected again";
    Server(3)->GetStateNotifier()->Unregister(&states, nullptr, 0);
}

}  // namespace
