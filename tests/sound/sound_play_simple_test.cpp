// CSoundPlaySimple on Wine's real DirectSound: channel records, the format
// rebuild, reset on a refused block, volume and the channel list.
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_simple.h"
#include "sound_test_util.h"

#include <memory>

namespace {

class SoundPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
        player_ = std::make_unique<CSoundPlaySimple>();
    }
    // The player goes first, which ends its sound thread and frees its channels while the
    // process-wide device still exists. Tests that released the device themselves are fine, as a
    // second release does nothing.
    void TearDown() override {
        player_.reset();
        ReleaseGlobalDirectSound();
    }

    // Reads the level from DirectSound itself rather than the wrapper's stored value, so the
    // channel must have a real buffer.
    static LONG DirectSoundVolume(CSoundChannel* channel) {
        LONG volume = 0x7eadbeef;
        EXPECT_HRESULT_SUCCEEDED(channel->buffer->Buffer()->GetVolume(&volume));
        return volume;
    }
    static DWORD Status(CSoundChannel* channel) {
        DWORD status = 0xdeadbeef;
        EXPECT_HRESULT_SUCCEEDED(channel->buffer->Buffer()->GetStatus(&status));
        return status;
    }

    std::unique_ptr<CSoundPlaySimple> player_;
};

TEST_F(SoundPlayTest, ANewChannelWaitsWithThreeSilentBlocksOfTheDefaultFormat) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->device, nullptr);
    EXPECT_EQ(channel->volume, 5000);
    ASSERT_NE(channel->buffer, nullptr);
    ASSERT_NE(channel->buffer->Buffer(), nullptr) << "the process-wide device makes the buffer";
    EXPECT_EQ(channel->buffer->SampleRate(), 16000u);
    EXPECT_EQ(channel->buffer->BlockSamples(), 4000u);
    EXPECT_EQ(channel->buffer->WriteCount(), 3u) << "0.75 s of silence ahead of any sound";
    EXPECT_EQ(channel->buffer->Volume(), 5000);
    EXPECT_EQ(DirectSoundVolume(channel), -301);
    // The lead silence is only queued; playing begins with the first submitted block.
    EXPECT_FALSE(Status(channel) & DSBSTATUS_PLAYING);
    EXPECT_EQ(player_->ChannelCount(), 1u);
}

TEST_F(SoundPlayTest, AChannelGivenAWindowGetsADeviceOfItsOwn) {
    CSoundChannel* channel = player_->AddChannel(GetDesktopWindow());
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel->device, nullptr);
    EXPECT_NE(channel->device, GetGlobalDirectSound());
    ASSERT_NE(channel->buffer->Buffer(), nullptr);
    // It keeps playing after the process-wide device has gone.
    ReleaseGlobalDirectSound();
    auto block = ToneBlock(16000, 320, 440, 3000);
    // 320 samples differ from the default 4000, so this call rebuilds the buffer. With the
    // process-wide device gone, the new one can only come from the channel's own device.
    EXPECT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 320));
    EXPECT_NE(channel->buffer->Buffer(), nullptr);
}

TEST_F(SoundPlayTest, TheFirstBlockRebuildsTheBufferForItsFormatAndStartsIt) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    // Set before the rebuild on purpose: the new buffer has to take over this volume instead of
    // falling back to 5000.
    player_->SetChannelVolume(channel, 1000);
    auto block = ToneBlock(16000, 320, 1000, 8000);
    ASSERT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 320));
    EXPECT_EQ(channel->buffer->BlockSamples(), 320u);
    DSBCAPS caps = {sizeof(caps)};
    ASSERT_HRESULT_SUCCEEDED(channel->buffer->Buffer()->GetCaps(&caps));
    EXPECT_EQ(caps.dwBufferBytes, 6400u) << "got " << caps.dwBufferBytes;
    // A lower bound, because the sound thread runs alongside and may already have queued silence
    // behind the block.
    EXPECT_GE(channel->buffer->WriteCount(), 4u) << "three silent blocks, then the block";
    EXPECT_TRUE(Status(channel) & DSBSTATUS_LOOPING);
    EXPECT_EQ(channel->buffer->Volume(), 1000);
    EXPECT_EQ(DirectSoundVolume(channel), -1000);
    // The block sits behind the lead silence.
    auto ring = ReadBuffer(channel->buffer->Buffer());
    ASSERT_EQ(ring.size(), 3200u);
    // Slots 0 to 2 are the lead silence, so the block starts at sample 960. It would be zeroed
    // once the cursor had left it, so the ring is read right after submitting, while 60 ms of
    // silence still lies ahead of it.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), ring.begin() + 3 * 320));

    // Another rate rebuilds again.
    auto other = ToneBlock(8000, 160, 500, 8000);
    ASSERT_TRUE(player_->SubmitBlock(channel, 8000, other.data(), 160));
    EXPECT_EQ(channel->buffer->SampleRate(), 8000u);
    EXPECT_EQ(channel->buffer->BlockSamples(), 160u);
}

TEST_F(SoundPlayTest, ABlockBeyondEightQueuedIsRefusedAndTheChannelRestartsFromSilence) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    // One-second blocks: the cursor stays in the first block while this runs,
    // so at most that one block has begun.
    auto block = FlatBlock(16000, 1234);
    int accepted = 0;
    BOOL result = TRUE;
    // The cap of 20 ends the loop if nothing is ever refused, and the ASSERT below then reports
    // it. Only accepted blocks are counted; result keeps the outcome of the last attempt.
    while (accepted < 20 && (result = player_->SubmitBlock(channel, 16000, block.data(), 16000)))
        ++accepted;
    ASSERT_FALSE(result) << "nothing was refused";
    EXPECT_GE(accepted, 5) << "three silent blocks and five more fill the queue of 8";
    // The sixth fits only if the sound thread has already counted the first silent block as begun,
    // which frees one place of the 8.
    EXPECT_LE(accepted, 6);
    // The refusal itself resets the channel: the counts start over and three silent blocks are
    // queued again, so the next block has the usual lead.
    EXPECT_EQ(channel->buffer->WriteCount(), 3u);
    EXPECT_EQ(channel->buffer->PlayCount(), 0u);
    EXPECT_FALSE(Status(channel) & DSBSTATUS_PLAYING);
    for (short s : ReadBuffer(channel->buffer->Buffer()))
        ASSERT_EQ(s, 0) << "the refused block and the queued ones are gone";
    // The next block plays again.
    EXPECT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 16000));
    EXPECT_TRUE(Status(channel) & DSBSTATUS_LOOPING);
}

TEST_F(SoundPlayTest, VolumeIsKeptAsGivenAndClampedOnlyInTheBuffer) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    struct Case { int volume; int buffer; LONG directSound; };
    for (Case c : {Case{20000, 10000, 0}, Case{0, 0, DSBVOLUME_MIN}, Case{-5, 0, DSBVOLUME_MIN},
                   Case{5000, 5000, -301}}) {
        player_->SetChannelVolume(channel, c.volume);
        // The record keeps the raw number, even -5 or 20000, while the buffer holds the clamped
        // one. Code that reads channel->volume therefore cannot assume the range 0 to 10000.
        EXPECT_EQ(channel->volume, c.volume);
        EXPECT_EQ(channel->buffer->Volume(), c.buffer);
        EXPECT_EQ(DirectSoundVolume(channel), c.directSound) << "volume " << c.volume;
    }
    // A rebuild takes the record's volume: 20000 plays at full volume.
    player_->SetChannelVolume(channel, 20000);
    auto block = FlatBlock(320, 5);
    // A block of 320 samples replaces the default format, so the volume checked next belongs to a
    // newly made buffer.
    player_->SubmitBlock(channel, 16000, block.data(), 320);
    EXPECT_EQ(DirectSoundVolume(channel), 0);
}

TEST_F(SoundPlayTest, ResetDropsTheQueueAndQueuesThreeSilentBlocks) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    auto block = FlatBlock(16000, 77);
    ASSERT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 16000));
    ASSERT_TRUE(player_->SubmitBlock(channel, 16000, block.data(), 16000));
    // At least five blocks have been written by now, three silent and two sounding, so a count of
    // 3 shows that the queue was dropped and the lead silence written afresh.
    player_->ResetChannel(channel);
    EXPECT_EQ(channel->buffer->WriteCount(), 3u);
    EXPECT_EQ(channel->buffer->PlayCount(), 0u);
    EXPECT_FALSE(Status(channel) & DSBSTATUS_PLAYING);
}

TEST_F(SoundPlayTest, TickFollowsEveryChannel) {
    CSoundChannel* a = player_->AddChannel(nullptr);
    CSoundChannel* b = player_->AddChannel(nullptr);
    auto block = FlatBlock(16000, 9);
    ASSERT_TRUE(player_->SubmitBlock(a, 16000, block.data(), 16000));
    ASSERT_TRUE(player_->SubmitBlock(b, 16000, block.data(), 16000));
    // Called directly so the test need not wait for the sound thread. That thread may have counted
    // the first block already, hence the lower bounds; with one-second blocks, the cursor is still
    // in block 0 or just beyond it.
    player_->Tick();
    EXPECT_GE(a->buffer->PlayCount(), 1u);
    EXPECT_GE(b->buffer->PlayCount(), 1u);
}

TEST_F(SoundPlayTest, HandlesThePlayerDoesNotHoldChangeNothing) {
    CSoundChannel* channel = player_->AddChannel(nullptr);
    // A valid record that was never added. The player has to look the pointer up among its own
    // channels before using it, so this record must keep its null buffer and its initial volume of
    // 5000.
    CSoundChannel stranger;
    player_->RemoveChannel(&stranger);
    player_->RemoveChannel(nullptr);
    player_->SetChannelVolume(&stranger, 100);
    player_->ResetChannel(nullptr);
    auto block = FlatBlock(320, 1);
    EXPECT_FALSE(player_->SubmitBlock(&stranger, 16000, block.data(), 320));
    EXPECT_EQ(stranger.buffer, nullptr);
    EXPECT_EQ(stranger.volume, 5000);
    EXPECT_EQ(player_->ChannelCount(), 1u);
    player_->RemoveChannel(channel);
    EXPECT_EQ(player_->ChannelCount(), 0u);
    player_->RemoveChannel(channel);   // already gone
    EXPECT_EQ(player_->ChannelCount(), 0u);
}

TEST_F(SoundPlayTest, WithoutAnyDeviceAChannelTakesBlocksAndPlaysNothing) {
    // Done before AddChannel, so a channel without a window finds no device to make its buffer
    // with. The record is still created and must accept every call.
    ReleaseGlobalDirectSound();
    CSoundChannel* channel = player_->AddChannel(nullptr);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->buffer->Buffer(), nullptr);
    auto block = FlatBlock(320, 1);
    EXPECT_FALSE(player_->SubmitBlock(channel, 16000, block.data(), 320));
    player_->Tick();
    player_->RemoveChannel(channel);
}

TEST_F(SoundPlayTest, DestroyingThePlayerFreesTheChannelsItStillHolds) {
    player_->AddChannel(nullptr);
    CSoundChannel* own = player_->AddChannel(GetDesktopWindow());
    IDirectSound* device = own->device;
    ASSERT_NE(device, nullptr);
    // Keeps the device object valid after the player is gone, so its count can be read. Release
    // returns 0 only if the channel and its buffer have both given up their references.
    device->AddRef();
    player_.reset();
    // Only this test's reference is left.
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
