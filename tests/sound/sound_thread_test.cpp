// The sound thread of CSoundPlaySimple: suspended while the player has no
// channels, ticking at above-normal priority while it has some, and ended by
// the player's destruction in either state.
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_dsound2.h"
#include "client/sound/sound_play_simple.h"
#include "sound_test_util.h"

#include <memory>

namespace {

// The thread's suspend count, read by suspending and resuming it once.
DWORD SuspendCount(CSoundPlayDSOUND2* thread) {
    DWORD previous = thread->SuspendThread();
    thread->ResumeThread();
    return previous;
}

HANDLE DuplicateThreadHandle(CSoundPlayDSOUND2* thread) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
    return copy;
}

// Polls `done` for up to five seconds.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

class SoundThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
        player_ = std::make_unique<CSoundPlaySimple>();
        ASSERT_NE(player_->Thread(), nullptr);
    }
    void TearDown() override {
        player_.reset();
        ReleaseGlobalDirectSound();
    }
    std::unique_ptr<CSoundPlaySimple> player_;
};

TEST_F(SoundThreadTest, RunsOnlyWhileThePlayerHasChannels) {
    CSoundPlayDSOUND2* thread = player_->Thread();
    EXPECT_EQ(SuspendCount(thread), 1u) << "created suspended";
    CSoundChannel* a = player_->AddChannel(nullptr);
    EXPECT_EQ(SuspendCount(thread), 0u);
    CSoundChannel* b = player_->AddChannel(nullptr);
    EXPECT_EQ(SuspendCount(thread), 0u);
    player_->RemoveChannel(a);
    EXPECT_EQ(SuspendCount(thread), 0u);
    player_->RemoveChannel(b);
    EXPECT_EQ(SuspendCount(thread), 1u) << "the last channel removed";
    player_->RemoveChannel(b);
    EXPECT_EQ(SuspendCount(thread), 1u) << "removing a channel twice suspends once";
    player_->AddChannel(nullptr);
    EXPECT_EQ(SuspendCount(thread), 0u);
}

TEST_F(SoundThreadTest, TicksAtAboveNormalPriority) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    CSoundPlayDSOUND2* thread = player_->Thread();
    EXPECT_TRUE(Eventually([&] { return GetThreadPriority(thread->m_hThread) == THREAD_PRIORITY_ABOVE_NORMAL; }))
        << "got priority " << GetThreadPriority(thread->m_hThread);
    // 20-ms blocks: without any call from here, the thread counts them as
    // they begin and queues silence once they have all begun.
    auto block = FlatBlock(320, 3);
    ASSERT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 320));
    EXPECT_TRUE(Eventually([&] { return channel->buffer->PlayCount() >= 6; }))
        << "got play count " << channel->buffer->PlayCount();
}

TEST_F(SoundThreadTest, DestroyingThePlayerEndsTheThreadInEveryState) {
    enum State { NEVER_STARTED, RUNNING, SUSPENDED_AGAIN };
    for (State state : {NEVER_STARTED, RUNNING, SUSPENDED_AGAIN}) {
        auto player = std::make_unique<CSoundPlaySimple>();
        ASSERT_NE(player->Thread(), nullptr);
        if (state != NEVER_STARTED) {
            CSoundChannel* channel = player->AddChannel(nullptr);
            auto block = FlatBlock(320, 3);
            player->SubmitBlock(channel, 16000, block.data(), 320);
            if (state == SUSPENDED_AGAIN)
                player->RemoveChannel(channel);
        }
        HANDLE thread = DuplicateThreadHandle(player->Thread());
        ASSERT_NE(thread, nullptr);
        player.reset();
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "state " << state;
        CloseHandle(thread);
    }
}

}  // namespace
