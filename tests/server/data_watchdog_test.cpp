// The 5-s connection tick's data watchdog: status messages keep every camera
// and audio channel fresh; more than 6 s without one marks them stale.
#include "engine_server_fixture.h"

namespace {

TEST_F(EngineServerTest, NoStatusMessageForSixSecondsMarksEveryCameraAndChannelStale) {
    WriteSessionTimeout(0);   // the links stay alive through the silence
    tree.reset();
    tree.reset(new EngineTree());
    tree->Start();
    PlainLogins();
    ConnectAndWait(0);
    const int control = Links("control")[0];
    // Status masks (43, seven zero words) every second.
    director.Call("chatter " + std::to_string(control) + " 1000 43 " + std::string(56, '0'));
    PumpFor(11000);   // two ticks
    std::map<int, int> flags = Parts(0)->DataFlags(), alive = Parts(0)->AudioAlive();
    ASSERT_EQ(32u, flags.size());
    ASSERT_EQ(32u, alive.size());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(1, flags[i]) << "camera " << i;
        EXPECT_EQ(1, alive[i]) << "audio channel " << i;
    }
    director.Call("chatter " + std::to_string(control) + " off");
    ASSERT_TRUE(PumpUntil([&] { return Parts(0)->DataFlags()[31] == 0; }, 12000)) << "still fresh";
    flags = Parts(0)->DataFlags();
    alive = Parts(0)->AudioAlive();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(0, flags[i]) << "camera " << i;
        EXPECT_EQ(0, alive[i]) << "audio channel " << i;
    }
    EXPECT_EQ(TARN_SERVER_CONNECTED, Server(0)->GetState()) << "the watchdog only marks the data";
    EXPECT_TRUE(Parts(1)->DataFlags().empty()) << "a server that is not connected is not watched";
}

}  // namespace
