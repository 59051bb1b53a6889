// The archive player's step machines and the browser's requests on a real
// video link, with the player's reader registered on the link's queue (no
// camera collection: frames are taken and dropped).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/archive/arch_browser.h"
#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "engine/archive/video_arch_player1.h"
#include "../link/server_link_fixture.h"

namespace {

// Drives the player's SeekStep and PlayStep by polling, as they return 0 until their replies have
// come, and then compares the positions they report with the requests the server recorded. Replies
// reach the reader through the video queue, and the player takes frames from that reader. The
// fixture gives camera 0 thirty pictures from ten in the morning, with a key frame every fifth,
// and Connect must run before a test seeks. The browser test needs no link and checks the
// notifications alone.
const int64_t kSecond = 10000000;
// 400000 units of 100 ns, or 40 ms between pictures.
const int64_t kStep = kSecond / 25;

class ArchPlayerLinkTest : public ServerLinkTest {
protected:
    // The recordings and faults belong to the server, so what an earlier test left there is
    // removed first.
    void SetUp() override {
        ServerLinkTest::SetUp();
        director.Call("archive-clear");
        director.Call("archive-fault reset");
        const int64_t today = _strtoi64(director.Call("archive-today").c_str(), nullptr, 10);
        t0 = today + 10 * 3600 * kSecond;
        director.Call("archive-add 0 " + std::to_string(t0) + " 30 " + std::to_string(kStep) + " key_every=5");
        reader.SetQueue(&videoQueue);
        player.SetReader(&reader);
    }
    void TearDown() override {
        ServerLinkTest::TearDown();
        director.Call("archive-fault reset");
    }
    // Sets the server's protocol version and cameras before the link starts. Enabling the player
    // comes last, since it needs a connected link to send on.
    void Connect() {
        PlainLogins("pv=25 archive=0x1");
        params.archiveFlag = 1;
        ASSERT_NO_FATAL_FAILURE(StartConnected());
        link = VideoLink();
        // Messages are counted per link, so the count starts over with the new one.
        barriers = 0;
        player.Enable(TRUE);
    }
    // Every message queued before this has reached the server.
    void Barrier() {
        const BYTE mark = static_cast<BYTE>(++barriers);
        videoQueue.Queue(1999, &mark, 1);
        WaitMessages(link, 1999, barriers);
    }
    // Waits for the barrier first; without it a request still in the queue would be missed and a
    // check that nothing was sent would prove nothing.
    std::vector<ServerRecord> Sent(int type) {
        Barrier();
        return RecordsOfType(link, type);
    }
    std::string Field(const ServerRecord& r, const char* key) { return DecodedField(Decode(link, r.index), key); }
    // Calls the step with the same arguments until it reports the seek as done; a return of false
    // means the wait ran out.
    bool SeekUntilDone(int camera, int64_t time, uint32_t mask) {
        return WaitUntil([&] { return player.SeekStep(camera, time, mask, 0) == 1; });
    }

    // Declared before the player, which uses it, so that it is destroyed after the player.
    CArchMediaReader20 reader;
    CVideoArchPlayer1 player;
    int link = 0;
    int barriers = 0;
    int64_t t0 = 0;
};

TEST_F(ArchPlayerLinkTest, PlayStepsAskOnTheSecondCallWithTheModesFlags) {
    struct Case {
        int mode;
        const char* flags;
    };
    // The play mode and the flags expected in the read request: modes 1 and 3 send none, 2 and 4
    // send their own number.
    const Case cases[] = {{1, "0"}, {2, "2"}, {3, "0"}, {4, "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(Connect());
        // Each play mode starts from the same finished seek, standing on the frame at t0.
        ASSERT_TRUE(SeekUntilDone(-1, t0, 0x1));
        // The catch-up window took the frame at the target.
        EXPECT_EQ(t0, player.GetPosition());
        EXPECT_EQ(t0, player.GetPreviousPosition()) << "no earlier position: the position";
        const size_t reads = Sent(1003).size();
        EXPECT_EQ(0, player.PlayStep(c.mode));
        EXPECT_EQ(reads, Sent(1003).size()) << "the first play step sends nothing";
        EXPECT_EQ(0, player.PlayStep(c.mode));
        const std::vector<ServerRecord> after = Sent(1003);
        ASSERT_EQ(reads + 1, after.size()) << "the second asks for frames";
        EXPECT_EQ("20", Field(after.back(), "count"));
        EXPECT_EQ(c.flags, Field(after.back(), "flags"));
        // Frames arrive on another thread, so the number of calls that return 0 before one is
        // there is not fixed.
        ASSERT_TRUE(WaitUntil([&] { return player.PlayStep(c.mode) == 1; }));
        EXPECT_EQ(t0 + kStep, player.GetPosition()) << "one frame a call, after the target";
        EXPECT_EQ(t0, player.GetPreviousPosition());
        EXPECT_EQ(t0 + 2 * kStep, player.GetNextPosition());
        ASSERT_TRUE(WaitUntil([&] { return player.PlayStep(c.mode) == 1; }));
        EXPECT_EQ(t0 + 2 * kStep, player.GetPosition());
        EXPECT_EQ(0x1000u, player.GetValueA());
        // The player is switched off while the link still exists; the next case connects anew.
        player.Enable(FALSE);
        NextRound();
        director.Call("archive-fault reset");
    }
}

// The window has no length, so the percentage is divided by 1: the next frame is 400000 units on,
// and 400000 * 100 / 1 = 40000000.
TEST_F(ArchPlayerLinkTest, ACatchUpWindowWithEndAtStartDividesByOne) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The target is a key frame's time: the window starts and ends there.
    int progress = 0;
    WaitUntil([&] {
        const int done = player.SeekStep(-1, t0, 0x1, 0);
        // Sampled after each step, because the value is gone again by the time the seek is done.
        if (player.GetProgress() != 0) progress = player.GetProgress();
        return done == 1;
    });
    EXPECT_EQ(static_cast<int>(kStep * 100), progress) << "(next - start) * 100 / 1";
    EXPECT_EQ(t0, player.GetPosition());
    EXPECT_EQ(0, player.GetProgress()) << "every step first clears the progress";
}

TEST_F(ArchPlayerLinkTest, OneCameraSeekDropsEarlierFramesThenSeeksTheMaskAtTheFirstOneAfter) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // One tick after the picture with index 7, so the first frame at or after it has index 8.
    const int64_t target = t0 + 7 * kStep + 1;
    ASSERT_TRUE(SeekUntilDone(0, target, 0x1));
    const std::vector<ServerRecord> seeks = Sent(1001);
    ASSERT_EQ(2u, seeks.size());
    EXPECT_EQ("1", Field(seeks[0], "camera_mask"));
    EXPECT_EQ(std::to_string(target), Field(seeks[0], "target"));
    EXPECT_EQ(std::to_string(t0 + 8 * kStep), Field(seeks[1], "target")) << "the first frame at or after";
    const std::vector<ServerRecord> reads = Sent(1003);
    // At least two, since reaching the end of a batch can add a further read.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(std::to_string(0x100), Field(reads[0], "flags")) << "looking for the first frame after";
    EXPECT_EQ("1", Field(reads[1], "flags")) << "catching up";
    // Index 8 is no key frame (those are 0, 5, 10 and so on), so reading has to start earlier and
    // roll forward to it.
    EXPECT_EQ(t0 + 8 * kStep, player.GetPosition());
}

// Setting the mask fires only when the value changes; while the browser is closed a change starts
// no seek, so its state stays quiet.
TEST_F(ArchPlayerLinkTest, ACameraMaskChangeOfTheBrowser) {
    CArchBrowser browser;
    CRecordingCallback masks, states;
    browser.CameraMaskNotifier().GetCallbackExNotifier()->Register(&masks, nullptr, 0);
    browser.StateNotifier().GetCallbackExNotifier()->Register(&states, nullptr, 0);
    browser.SetCameraMask(0);
    EXPECT_EQ(0u, masks.Count()) << "its own mask: nothing";
    browser.SetCameraMask(0x6);
    EXPECT_EQ(1u, masks.Count()) << "a new mask while closed fires";
    EXPECT_EQ(0x6u, browser.GetCameraMask());
    EXPECT_EQ(0, browser.IsBusy()) << "closed: nothing pending";
    EXPECT_EQ(0u, states.Count());
    browser.SetCameraMask(0x6);
    EXPECT_EQ(1u, masks.Count());
    // The callbacks are destroyed before the browser, so they are taken out of its notifiers
    // first.
    browser.CameraMaskNotifier().GetCallbackExNotifier()->Unregister(&masks, nullptr, 0);
    browser.StateNotifier().GetCallbackExNotifier()->Unregister(&states, nullptr, 0);
}

}  // namespace
