// Sound without any output device (this run's Wine has no audio driver):
// DirectSoundCreate fails, and everything still returns and crashes nothing.
// Run by the "sound_nodevice_tests" registration only.
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_dsound2.h"
#include "client/sound/sound_play_simple.h"
#include "sound_test_util.h"

#include <memory>

namespace {

// Guards the assumption these tests rest on: with a sound device present the fatal failure skips
// the test body instead of producing misleading results.
class NoDeviceSoundTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(SoundDeviceAvailable()) << "this run must have no sound device"; }
};

TEST_F(NoDeviceSoundTest, TheProcessWideDeviceIsNotMade) {
    EXPECT_FALSE(CreateGlobalDirectSound(GetDesktopWindow()));
    EXPECT_EQ(GetGlobalDirectSound(), nullptr);
    // Releasing when nothing was created, and then once more, must leave the pointer null.
    ReleaseGlobalDirectSound();
    ReleaseGlobalDirectSound();
    EXPECT_EQ(GetGlobalDirectSound(), nullptr);
}

TEST_F(NoDeviceSoundTest, ABufferWithoutDeviceRefusesEverything) {
    CSoundBufferDS buffer(16000, 320, nullptr);
    EXPECT_EQ(buffer.Buffer(), nullptr);
    auto block = FlatBlock(320, 1);
    EXPECT_FALSE(buffer.WriteBlock(0, 16000, block.data(), 320));
    EXPECT_FALSE(buffer.WriteSilence());
    buffer.Start();
    EXPECT_FALSE(buffer.Service());
    // The volume is stored and clamped in the object even though there is no DirectSound buffer to
    // apply it to.
    buffer.SetVolume(20000);
    EXPECT_EQ(buffer.Volume(), 10000);
    buffer.Reset();
    EXPECT_EQ(buffer.WriteCount(), 0u);
    EXPECT_EQ(buffer.PlayCount(), 0u);
}

TEST_F(NoDeviceSoundTest, ThePlayerTakesChannelsAndBlocksAndPlaysNothing) {
    // The result is ignored because failure is expected here and is checked by a test of its own.
    CreateGlobalDirectSound(GetDesktopWindow());
    auto player = std::make_unique<CSoundPlaySimple>();
    CSoundChannel* plain = player->AddChannel(nullptr);
    CSoundChannel* windowed = player->AddChannel(GetDesktopWindow());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(windowed, nullptr);
    EXPECT_EQ(windowed->device, nullptr) << "no device of its own either";
    EXPECT_EQ(player->ChannelCount(), 2u);
    auto tone = ToneBlock(16000, 320, 1000, 8000);
    struct Case { UINT rate, count; const short* samples; };
    for (CSoundChannel* channel : {plain, windowed}) {
        // The repeated case meets a buffer already set up for its format; the others change the
        // rate or give values no buffer can have. The last passes a huge count with null samples,
        // so it must be refused before any sample is read. After each refusal the channel still
        // owns a wrapper object, just without a DirectSound buffer inside.
        for (Case c : {Case{16000, 320, tone.data()}, Case{16000, 320, tone.data()}, Case{8000, 160, tone.data()},
                       Case{0, 320, tone.data()}, Case{16000, 0, nullptr}, Case{16000, 0x7fffffff, nullptr}}) {
            EXPECT_FALSE(player->SubmitBlock(channel, c.rate, c.samples, c.count)) << c.rate << "/" << c.count;
            ASSERT_NE(channel->buffer, nullptr);
            EXPECT_EQ(channel->buffer->Buffer(), nullptr);
        }
        player->SetChannelVolume(channel, 0);
        player->ResetChannel(channel);
    }
    // The sound thread ticks over buffers that do not exist.
    Sleep(100);
    player->Tick();
    player->RemoveChannel(plain);
    HANDLE thread = nullptr;
    // The player's own thread handle may be closed during destruction, so a duplicate is kept to
    // wait on. SYNCHRONIZE is all a wait needs.
    DuplicateHandle(GetCurrentProcess(), player->Thread()->m_hThread, GetCurrentProcess(), &thread, SYNCHRONIZE,
                    FALSE, 0);
    player.reset();   // one channel still held
    // A zero timeout accepts no delay: the thread must have ended by the time the destructor
    // returned.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    ReleaseGlobalDirectSound();
}

}  // namespace
