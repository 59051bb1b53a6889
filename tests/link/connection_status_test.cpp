// The connection state record: state table, sticky first error, login and
// alive flags, the values the links store, and when the notifiers fire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_test_util.h"
#include "tarn_test_util.h"
#include "engine/link/connect_params.h"
#include "engine/link/connection_status.h"

namespace {

class ConnectionStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        status.StateNotifier().GetCallbackExNotifier()->Register(&states, nullptr, 0);
        status.AliveNotifier().GetCallbackExNotifier()->Register(&alive, nullptr, 0);
        status.TimeLimitNotifier().GetCallbackExNotifier()->Register(&timeLimit, nullptr, 0);
    }
    void TearDown() override {
        // The recorders are declared after the record and so are destroyed before it;
        // unregistering here keeps the record from holding pointers to dead recorders.
        status.StateNotifier().GetCallbackExNotifier()->Unregister(&states, nullptr, 0);
        status.AliveNotifier().GetCallbackExNotifier()->Unregister(&alive, nullptr, 0);
        status.TimeLimitNotifier().GetCallbackExNotifier()->Unregister(&timeLimit, nullptr, 0);
    }

    // Brings a fresh record to `state` through the operations the links use.
    void Reach(int state) {
        // A fresh record already stands in state 1. States 3 and 4 are both reached through 2; for
        // 4 this is required, since SetFailed on an idle record does nothing.
        if (state >= 2) status.SetConnecting();
        if (state == 3) {
            status.SetLoggedIn(0);
            status.SetLoggedIn(1);
        }
        if (state == 4) status.SetFailed(22);
        // Drops the notifications fired on the way here, so that a test sees only those of its own
        // event.
        states.Clear();
    }

    CConnectionStatus status;
    CRecordingCallback states, alive, timeLimit;
};

TEST(ConnectParamsTest, DefaultsArePort9000AndModeFlags2) {
    ConnectParams params;
    EXPECT_EQ("9000", params.portText);
    EXPECT_EQ(2, params.modeFlags);
    EXPECT_EQ(0, params.archiveFlag);
    EXPECT_EQ(0, params.option);
    EXPECT_TRUE(params.user.empty() && params.password.empty() && params.host.empty() && params.displayName.empty());
    EXPECT_EQ("", TextOrEmpty(nullptr));
    EXPECT_EQ("x", TextOrEmpty("x"));
}

TEST(ConnectParamsTest, LinkPortsOutside1To65534AreRefused) {
    // A base port of 65534 still leaves room for offset 1, as 65535 is the highest port; 65535
    // itself is refused even with offset 0. Leading blanks and a plus sign are accepted and
    // reading stops at the first character that is no digit: " 80x" gives 80, and "+443" with
    // offset 1 gives 444. A number too long for an int is refused, not wrapped round to some port.
    struct Case { const char* text; int offset; bool ok; unsigned port; } cases[] = {
        {"9000", 0, true, 9000},   {"9000", 1, true, 9001},   {"1", 0, true, 1},
        {"65534", 1, true, 65535}, {"65535", 0, false, 0},    {"65536", 0, false, 0},
        {"0", 0, false, 0},        {"", 0, false, 0},         {"-5", 0, false, 0},
        {"abc", 0, false, 0},      {"99999999999999", 1, false, 0},
        {" 80x", 0, true, 80},     {"+443", 1, true, 444},
    };
    for (const Case& c : cases) {
        ConnectParams params;
        params.portText = c.text;
        // Starts as a marker value, to show that a refused port leaves the caller's variable
        // untouched.
        unsigned port = kSentinel;
        bool ok = GetLinkPort(params, c.offset, &port);
        EXPECT_EQ(c.ok, ok) << "port text \"" << c.text << "\" offset " << c.offset;
        if (c.ok) EXPECT_EQ(c.port, port) << "port text \"" << c.text << "\"";
        else EXPECT_EQ(kSentinel, port) << "port text \"" << c.text << "\" wrote the port";
    }
}

TEST_F(ConnectionStatusTest, StateTable) {
    // from, event, expected state, expected state notifications
    struct Case { int from; const char* event; int state; std::vector<int> fired; } cases[] = {
        {1, "connecting", 2, {2}},     {2, "connecting", 2, {1, 2}}, {3, "connecting", 2, {1, 2}},
        {4, "connecting", 2, {1, 2}},  {2, "reset", 1, {1}},         {3, "reset", 1, {1}},
        {4, "reset", 1, {1}},          {1, "reset", 1, {}},          {2, "fail", 4, {4}},
        {3, "fail", 4, {4}},           {1, "fail", 1, {}},           {4, "fail", 4, {}},
        {1, "login", 3, {3}},          {2, "login", 3, {3}},         {4, "login", 3, {3}},
    };
    for (const Case& c : cases) {
        // One record serves all the cases, so it goes back to state 1 first. What this fires is
        // dropped by the Clear at the end of Reach.
        status.Reset();
        Reach(c.from);
        ASSERT_EQ(c.from, status.GetState()) << "setting up state " << c.from;
        std::string event = c.event;
        if (event == "connecting") status.SetConnecting();
        else if (event == "reset") status.Reset();
        else if (event == "fail") status.SetFailed(1238);
        else if (event == "login") {
            status.SetLoggedIn(0);
            status.SetLoggedIn(1);
        }
        EXPECT_EQ(c.state, status.GetState()) << "from " << c.from << " on " << c.event;
        EXPECT_EQ(c.fired, states.Params()) << "from " << c.from << " on " << c.event;
    }
}

TEST_F(ConnectionStatusTest, FirstErrorSticksUntilReset) {
    status.SetConnecting();
    status.SetFailed(0);
    EXPECT_EQ(2, status.GetState()) << "error 0 is no error";
    status.SetFailed(1239);
    status.SetFailed(22);
    EXPECT_EQ(4, status.GetState());
    EXPECT_EQ(1239, status.GetError()) << "got the second error, expected the first";
    // A single 4: neither error 0 nor the second error fires anything.
    EXPECT_EQ(std::vector<int>({2, 4}), states.Params());
    status.Reset();
    EXPECT_EQ(1, status.GetState());
    EXPECT_EQ(0, status.GetError());
}

TEST_F(ConnectionStatusTest, BothLoginHalvesMakeItConnectedOnce) {
    status.SetConnecting();
    states.Clear();
    status.SetLoggedIn(0);
    EXPECT_EQ(2, status.GetState()) << "the video half alone connects nothing";
    EXPECT_EQ(1, status.GetLoginFlag(0));
    EXPECT_EQ(0, status.GetLoginFlag(1));
    status.SetLoggedIn(1);
    // Repeating a half changes nothing, so state 3 is announced once.
    status.SetLoggedIn(1);
    EXPECT_EQ(3, status.GetState());
    EXPECT_TRUE(status.IsConnected());
    EXPECT_EQ(std::vector<int>({3}), states.Params());
    status.SetConnecting();
    EXPECT_EQ(0, status.GetLoginFlag(0)) << "Reset clears the login flags";
}

TEST_F(ConnectionStatusTest, ResetFiresAliveOnlyForAFlagThatWasDown) {
    status.Reset();
    EXPECT_EQ(0u, alive.Count());
    EXPECT_EQ(0u, states.Count()) << "Reset on an idle record fires no state";
    // Both flags start up. The count goes to 1 when control drops, to 2 when Reset raises it again
    // and to 3 when video drops; the repeated 0 adds nothing.
    status.SetControlAlive(0);
    status.SetControlAlive(0);
    EXPECT_EQ(1u, alive.Count()) << "fires only on a change";
    EXPECT_FALSE(status.IsBothAlive());
    status.Reset();
    EXPECT_EQ(2u, alive.Count());
    EXPECT_TRUE(status.IsBothAlive());
    status.SetVideoAlive(0);
    EXPECT_EQ(3u, alive.Count());
    EXPECT_EQ(0, status.GetVideoAlive());
    EXPECT_EQ(1, status.GetControlAlive());
}

TEST_F(ConnectionStatusTest, ResetReturnsEveryValue) {
    ConnectParams params;
    params.host = "server";
    params.user = "user";
    params.portText = "9100";
    // The values set from here on differ from what Reset leaves, so one that it missed would show
    // below.
    status.SetConnectParams(params, 7);
    status.SetConnecting();
    status.SetLoginValues(11, 25);
    status.SetServerName("name");
    status.SetChallengeValue(99);
    status.SetLastStatusTick(1234);
    status.SetTimeLimit(60);
    EXPECT_EQ("server", status.GetConnectParams().host) << "SetConnecting from idle keeps the parameters";
    EXPECT_EQ(25, status.GetProtocolVersion());
    EXPECT_EQ(11, status.GetLoginValue());
    status.Reset();
    EXPECT_EQ("", status.GetConnectParams().host);
    EXPECT_EQ("9000", status.GetConnectParams().portText);
    EXPECT_EQ(0, status.GetParameterWord());
    EXPECT_EQ("", status.GetServerName());
    EXPECT_EQ(0, status.GetProtocolVersion());
    EXPECT_EQ(0, status.GetLoginValue());
    EXPECT_EQ(0, status.GetChallengeValue());
    EXPECT_EQ(0u, status.GetLastStatusTick());
    EXPECT_EQ(0, status.GetTimeLimit());
    EXPECT_EQ(0, status.GetConnectTime());
}

TEST_F(ConnectionStatusTest, SecondsLeftNeverNegative) {
    status.SetConnectParams(ConnectParams(), 0);
    status.SetTimeLimit(100);
    int left = status.GetSecondsLeft();
    // The clock may move on between the two calls, so up to two seconds may already be gone.
    EXPECT_GE(left, 98);
    EXPECT_LE(left, 100);
    status.SetTimeLimit(0);
    EXPECT_EQ(0, status.GetSecondsLeft());
    status.SetTimeLimit(-50);
    EXPECT_EQ(0, status.GetSecondsLeft());
    EXPECT_EQ(3u, timeLimit.Count()) << "every update fires the time-limit notifier";
}

// The time-limit notifier fires after the record's lock is released: another
// thread can read the record from inside the subscriber.
class CReadFromOtherThread : public CRecordingCallback {
public:
    explicit CReadFromOtherThread(CConnectionStatus* status) : m_status(status) {}
    // Runs inside the SetTimeLimit call that fires the notifier, so that call is still in progress
    // while the reader tries the record.
    LONG STDMETHODCALLTYPE Invoke(IUnknown* c, LONGLONG k, IUnknown* a, DWORD a5, DWORD a6, DWORD a7,
                                  DWORD a8) override {
        // A recursive lock, such as a Windows critical section, lets its owner in again, so a read
        // on this thread would prove nothing. Another thread gets in only when the lock is free.
        HANDLE thread = CreateThread(nullptr, 0, &Reader, m_status, 0, nullptr);
        m_readerFinished = WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
        if (!m_readerFinished) WaitForSingleObject(thread, INFINITE);   // let it end before the record goes
        CloseHandle(thread);
        return CRecordingCallback::Invoke(c, k, a, a5, a6, a7, a8);
    }
    // False until a reader has finished in time, so a notifier that never fires does not pass as a
    // success.
    bool m_readerFinished = false;

private:
    // Static because CreateThread takes a plain function. Nobody reads the exit code; what matters
    // is that GetTimeLimit returns.
    static DWORD WINAPI Reader(void* status) {
        return static_cast<DWORD>(static_cast<CConnectionStatus*>(status)->GetTimeLimit());
    }
    CConnectionStatus* m_status;
};

TEST(ConnectionStatusLockTest, TimeLimitNotifierFiresOutsideTheLock) {
    CConnectionStatus status;
    CReadFromOtherThread reader(&status);
    status.TimeLimitNotifier().GetCallbackExNotifier()->Register(&reader, nullptr, 0);
    status.SetTimeLimit(42);
    // Checked without waiting, as the notifier fires before SetTimeLimit returns.
    EXPECT_EQ(1u, reader.Count());
    EXPECT_TRUE(reader.m_readerFinished) << "another thread could not read the record while the notifier ran";
    // The reader is destroyed before the record, so it has to be taken off while both still exist.
    status.TimeLimitNotifier().GetCallbackExNotifier()->Unregister(&reader, nullptr, 0);
}

}  // namespace
