// All 16 servers of a client connected at once, then disconnected: no socket
// thread stays behind.
#include "engine_server_fixture.h"

namespace {

// The thread count is taken before the first Connect, so it serves as the baseline for both later
// comparisons.
TEST_F(EngineServerTest, SixteenServersConnectAtOnceAndLeaveNoThreadBehind) {
    PlainLogins();
    const int threadsBefore = CountProcessThreads();
    for (int i = 0; i < 16; ++i) Connect(i);
    // Waiting starts only after every Connect call has been made, so one slow server does not
    // delay the start of the next.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(WaitState(i, TARN_SERVER_CONNECTED, 20000))
            << "server " << i << ": state " << Server(i)->GetState() << " error "
            << Connection(i)->GetStatus().GetError();
    EXPECT_EQ(16u, Links("video").size());
    EXPECT_EQ(16u, Links("control").size());
    EXPECT_EQ(threadsBefore + 32, CountProcessThreads()) << "two socket threads a server";
    for (int i = 0; i < 16; ++i) Server(i)->Disconnect();
    // Nothing waits between the last Disconnect and these checks, so the socket threads must
    // already have ended when Disconnect returns.
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(Connection(i)->HasSocketThreads()) << "server " << i;
        EXPECT_EQ(TARN_SERVER_IDLE, Server(i)->GetState()) << "server " << i;
    }
    EXPECT_EQ(threadsBefore, CountProcessThreads());
}

}  // namespace
