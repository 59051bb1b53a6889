// CSoundBufferDS on Wine's real DirectSound: ring layout, queue limits,
// silence, volume and how the play cursor is followed.
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "sound_test_util.h"

#include <algorithm>
#include <memory>

namespace {

// Gives each test a fresh process-wide device. Buffers held in a test's local variables are gone
// before TearDown, but one held in a fixture member is destroyed after it, and so outlives the
// release of that device.
class SoundBufferTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can use device_ without
    // checking it.
    void SetUp() override {
        ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
        device_ = GetGlobalDirectSound();
    }
    void TearDown() override { ReleaseGlobalDirectSound(); }

    std::unique_ptr<CSoundBufferDS> Make(UINT rate, UINT block) {
        return std::make_unique<CSoundBufferDS>(rate, block, device_);
    }

    IDirectSound* device_ = nullptr;
};

DWORD Status(CSoundBufferDS& b) {
    DWORD status = 0xdeadbeef;
    EXPECT_HRESULT_SUCCEEDED(b.Buffer()->GetStatus(&status));
    return status;
}

TEST_F(SoundBufferTest, BufferIsTenBlocksOfSixteenBitMonoWithTheControls) {
    struct Case { UINT rate, block; };
    // For 16000/320 the ring is 10 * 320 * 2 = 6400 bytes and a block lasts 320 * 10000000 / 16000
    // = 200000 units of 100 ns, which is 20 ms.
    for (Case c : {Case{16000, 4000}, Case{16000, 320}, Case{8000, 160}, Case{44100, 441}}) {
        auto b = Make(c.rate, c.block);
        ASSERT_NE(b->Buffer(), nullptr) << c.rate << "/" << c.block;
        WAVEFORMATEX format = {};
        DWORD written = 0;
        ASSERT_HRESULT_SUCCEEDED(b->Buffer()->GetFormat(&format, sizeof(format), &written));
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.nAvgBytesPerSec, c.rate * 2);
        EXPECT_EQ(format.nBlockAlign, 2);
        EXPECT_EQ(format.wBitsPerSample, 16);
        DSBCAPS caps = {sizeof(caps)};
        ASSERT_HRESULT_SUCCEEDED(b->Buffer()->GetCaps(&caps));
        EXPECT_EQ(caps.dwBufferBytes, 10 * c.block * 2) << "got " << caps.dwBufferBytes;
        // Masked before comparing, because DirectSound may report further flags, such as where the
        // buffer is located.
        const DWORD controls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY;
        EXPECT_EQ(caps.dwFlags & controls, controls) << std::hex << "got flags 0x" << caps.dwFlags;
        EXPECT_EQ(b->BlockDuration(), static_cast<LONGLONG>(c.block) * 10000000 / c.rate);
        // A new ring is silent.
        for (short s : ReadBuffer(b->Buffer()))
            ASSERT_EQ(s, 0);
    }
}

TEST_F(SoundBufferTest, ArgumentsNoBufferCanHoldGiveNoBufferAndRefuseWrites) {
    struct Case { UINT rate, block; };
    // The last two sizes need 20 bytes per block sample, which does not fit in 32 bits: 0x20000000
    // * 20 is 0x280000000. A product cut to a DWORD would be 0x80000000, still beyond what
    // DirectSound allows for a buffer.
    for (Case c : {Case{0, 320}, Case{16000, 0}, Case{16000, 0x7fffffff}, Case{16000, 0x20000000}}) {
        CSoundBufferDS b(c.rate, c.block, device_);
        EXPECT_EQ(b.Buffer(), nullptr) << c.rate << "/" << c.block;
        EXPECT_FALSE(b.WriteSilence());
        EXPECT_FALSE(b.Service());
        // Neither call returns a result; the check is that both cope with a null buffer and leave
        // the count at 0.
        b.Start();
        b.Reset();
        EXPECT_EQ(b.WriteCount(), 0u);
    }
}

TEST_F(SoundBufferTest, WriteRefusesAnotherFormatAndLeavesTheCountsAlone) {
    auto b = Make(16000, 320);
    auto block = FlatBlock(320, 100);
    struct Case { UINT rate, count; const char* what; };
    // The source holds 320 samples, so the long block has to be refused before any sample is
    // copied. In the third case the length fits and only the rate differs.
    for (Case c : {Case{16000, 319, "short block"}, Case{16000, 321, "long block"},
                   Case{8000, 320, "other rate"}, Case{0, 0, "nothing"}}) {
        EXPECT_FALSE(b->WriteBlock(0, c.rate, block.data(), c.count)) << c.what;
        EXPECT_EQ(b->WriteCount(), 0u) << c.what;
    }
    EXPECT_TRUE(b->WriteBlock(0, 16000, block.data(), 320));
    EXPECT_EQ(b->WriteCount(), 1u);
}

TEST_F(SoundBufferTest, EightQueuedBlocksRefuseTheNinthUntilReset) {
    auto b = Make(16000, 320);
    // The limit is 8 although the ring has 10 slots. Nothing has been started, so no block counts
    // as begun and all eight stay queued; silent and sounding blocks share the same limit.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(b->WriteSilence()) << "block " << i;
    EXPECT_FALSE(b->WriteSilence());
    auto block = FlatBlock(320, 7);
    EXPECT_FALSE(b->WriteBlock(0, 16000, block.data(), 320));
    EXPECT_EQ(b->WriteCount(), 8u);
    EXPECT_EQ(b->PlayCount(), 0u);
    b->Reset();
    EXPECT_EQ(b->WriteCount(), 0u);
    EXPECT_TRUE(b->WriteBlock(0, 16000, block.data(), 320));
}

TEST_F(SoundBufferTest, BlocksLandInTheirRingSlotsAndSilenceIsZeros) {
    auto b = Make(16000, 320);
    // Each block carries its own value, 1000 to 1005 without 1003, so a block in the wrong slot
    // shows up. Slot 3 gets written silence, while slots 6 to 9 still hold the zeros the ring was
    // created with.
    for (short i = 0; i < 6; ++i) {
        if (i == 3) {
            ASSERT_TRUE(b->WriteSilence());
        } else {
            auto block = FlatBlock(320, static_cast<short>(1000 + i));
            ASSERT_TRUE(b->WriteBlock(0, 16000, block.data(), 320));
        }
    }
    auto ring = ReadBuffer(b->Buffer());
    ASSERT_EQ(ring.size(), 3200u);
    for (int slot = 0; slot < 10; ++slot) {
        const short expected = (slot < 6 && slot != 3) ? static_cast<short>(1000 + slot) : 0;
        for (int i = 0; i < 320; ++i)
            ASSERT_EQ(ring[slot * 320 + i], expected) << "slot " << slot << " sample " << i;
    }
}

TEST_F(SoundBufferTest, SilenceIsTimedOneBlockAfterTheLastBlock) {
    auto b = Make(16000, 320);   // 20 ms blocks: 200000 units of 100 ns
    ASSERT_TRUE(b->WriteSilence());
    EXPECT_EQ(b->BlockTime(0), 200000);   // before any block the last time reads 0
    auto block = FlatBlock(320, 1);
    ASSERT_TRUE(b->WriteBlock(123456789, 16000, block.data(), 320));
    ASSERT_TRUE(b->WriteSilence());
    // The second silence is timed from the first one, not from the last sounding block, so the
    // times keep advancing: +200000, then +400000.
    ASSERT_TRUE(b->WriteSilence());
    EXPECT_EQ(b->BlockTime(1), 123456789);
    EXPECT_EQ(b->BlockTime(2), 123456789 + 200000);
    EXPECT_EQ(b->BlockTime(3), 123456789 + 400000);
    b->Reset();
    for (UINT i = 0; i < 10; ++i)
        EXPECT_EQ(b->BlockTime(i), 0) << "slot " << i;
}

TEST_F(SoundBufferTest, VolumeIsClampedAndGivenInHundredthsOfADecibel) {
    // The expected attenuation is 1000 * log10(volume / 10000): 5000 gives -301, which is -3.01
    // dB, 1000 gives -1000 and 1 gives -4000. Zero has no logarithm and maps to DSBVOLUME_MIN.
    // Values outside 0 to 10000 are clamped first, so -5 behaves as 0 and 20000 as 10000.
    struct Case { int volume; int stored; LONG directSound; };
    const Case cases[] = {
        {10000, 10000, 0},      {5000, 5000, -301},   {1, 1, -4000},   {0, 0, DSBVOLUME_MIN},
        {-5, 0, DSBVOLUME_MIN}, {20000, 10000, 0},    {1000, 1000, -1000}, {2500, 2500, -602},
    };
    auto b = Make(16000, 320);
    for (const Case& c : cases) {
        b->SetVolume(c.volume);
        EXPECT_EQ(b->Volume(), c.stored) << "SetVolume(" << c.volume << ")";
        LONG got = 0x7eadbeef;
        ASSERT_HRESULT_SUCCEEDED(b->Buffer()->GetVolume(&got));
        EXPECT_EQ(got, c.directSound) << "SetVolume(" << c.volume << "): got " << got << ", expected "
                                      << c.directSound;
        // The static conversion is given the raw volume, so it must clamp by itself as well.
        EXPECT_EQ(CSoundBufferDS::DirectSoundVolume(c.volume), c.directSound);
    }
}

TEST_F(SoundBufferTest, StartQueuesSilenceWhenEmptyAndPlaysInALoopOnce) {
    auto b = Make(16000, 320);
    b->SetVolume(2500);
    // Going around the wrapper makes the two volumes differ, so the -602 read below can only come
    // from Start, not from the earlier SetVolume(2500).
    b->Buffer()->SetVolume(0);   // Start applies the stored volume again
    b->Start();
    EXPECT_EQ(b->WriteCount(), 1u);
    EXPECT_TRUE(Status(*b) & DSBSTATUS_LOOPING) << "status " << Status(*b);
    LONG volume = 0;
    b->Buffer()->GetVolume(&volume);
    EXPECT_EQ(volume, -602);
    b->Start();   // already playing: nothing more is queued
    EXPECT_EQ(b->WriteCount(), 1u);
    b->Reset();
    EXPECT_FALSE(Status(*b) & DSBSTATUS_PLAYING);
    // Nonzero at first, so the 0 expected below must come from DirectSound: Reset also rewinds the
    // cursor to slot 0, where the next written block lands.
    DWORD play = 0xdeadbeef, write = 0;
    b->Buffer()->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
}

TEST_F(SoundBufferTest, ABufferOutlivesTheReleaseOfTheProcessWideDevice) {
    auto b = Make(16000, 320);
    b->Start();
    // Writing and playing go on after this release, so the buffer must hold a device reference of
    // its own.
    ReleaseGlobalDirectSound();
    EXPECT_EQ(GetGlobalDirectSound(), nullptr);
    EXPECT_TRUE(b->WriteSilence());
    EXPECT_TRUE(Status(*b) & DSBSTATUS_LOOPING);
    b.reset();   // stops and releases the buffer, then the device
}

TEST_F(SoundBufferTest, ServiceOfAStoppedBufferChangesNothing) {
    auto b = Make(16000, 320);
    ASSERT_TRUE(b->WriteSilence());
    // Being stopped is no error for Service: it returns TRUE, and the queued block is not counted
    // as begun although the cursor rests in its slot.
    EXPECT_TRUE(b->Service());
    EXPECT_EQ(b->PlayCount(), 0u);
    EXPECT_EQ(b->WriteCount(), 1u);
}

// The cursor is put where each step wants it with SetCurrentPosition while the
// buffer plays; blocks of one second keep it inside the chosen block for the
// few calls that follow.
class SoundBufferCursorTest : public SoundBufferTest {
protected:
    static constexpr UINT kBlock = 16000;   // samples: 1 s at 16 kHz

    // A failed ASSERT in the base SetUp returns from that function only, and this one carries on
    // with a null device. The check on Buffer() then ends the setup before the volume is set.
    void SetUp() override {
        SoundBufferTest::SetUp();
        buffer_ = Make(16000, kBlock);
        ASSERT_NE(buffer_->Buffer(), nullptr);
        buffer_->SetVolume(0);
    }
    // Puts the cursor a quarter into ring slot `slot`.
    void CursorTo(UINT slot) {
        // The position is in bytes: a slot takes kBlock * 2 = 32000, and kBlock / 2 = 8000 is a
        // quarter of that. Slot 4 gives 136000 and leaves 0.75 s before the cursor enters slot 5.
        ASSERT_HRESULT_SUCCEEDED(buffer_->Buffer()->SetCurrentPosition(slot * kBlock * 2 + kBlock / 2));
    }
    // Blocks go behind whatever is already queued, and at most 8 may be waiting, so n has to fit
    // in the room left. A failed ASSERT leaves this helper but not the calling test.
    void Write(int n, short value = 500) {
        auto block = FlatBlock(kBlock, value);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(buffer_->WriteBlock(0, 16000, block.data(), kBlock));
    }
    std::vector<short> Slot(UINT slot) {
        auto ring = ReadBuffer(buffer_->Buffer());
        return std::vector<short>(ring.begin() + slot * kBlock, ring.begin() + (slot + 1) * kBlock);
    }

    std::unique_ptr<CSoundBufferDS> buffer_;
};

TEST_F(SoundBufferCursorTest, EveryBlockTheCursorEnteredCountsAsBegun) {
    // Fills slots 0 to 5. Start then finds the queue not empty and adds no silence, so the write
    // count stays at 6 until the cursor reaches the last block.
    Write(6);
    buffer_->Start();
    CursorTo(0);
    EXPECT_TRUE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 1u);
    // Still in block 0, the block before block playCount.
    EXPECT_TRUE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 1u);
    // In block 1, as expected.
    CursorTo(1);
    EXPECT_TRUE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 2u);
    // Three blocks on since the last call: blocks 2, 3 and 4 have all begun.
    CursorTo(4);
    // FALSE reports that the cursor skipped ahead: block 2 was next, but it is already in block 4.
    // The count still becomes 5, and with 6 blocks written no silence is needed yet.
    EXPECT_FALSE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 5u) << "blocks passed between two calls must all count";
    EXPECT_EQ(buffer_->WriteCount(), 6u);
    // Into the last block written: a silent block is queued behind it.
    CursorTo(5);
    EXPECT_TRUE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 6u);
    EXPECT_EQ(buffer_->WriteCount(), 7u);
}

TEST_F(SoundBufferCursorTest, CountingGoesOnAcrossTheEndOfTheRing) {
    Write(8);
    buffer_->Start();
    // The count is the playing block's number plus one, so slot 6 gives 7. The jumps to 3 and 6
    // skip blocks, so Service's result is left unchecked here.
    const UINT slots[] = {0, 3, 6, 7};
    for (UINT slot : slots) {
        CursorTo(slot);
        buffer_->Service();
        ASSERT_EQ(buffer_->PlayCount(), slot + 1);
    }
    ASSERT_EQ(buffer_->WriteCount(), 9u);   // block 8 is the silence queued behind block 7
    // Seven blocks are queued afterwards, 15 written less 8 begun, which stays within the limit of
    // 8.
    Write(6);   // blocks 9..14, slots 9, 0..4
    ASSERT_EQ(buffer_->WriteCount(), 15u);
    // The last block counted was 7, in slot 7. The next block that falls in slot 1 is 11, since 11
    // % 10 = 1, so 12 blocks have begun; taking the slot for the block number would set the count
    // back to 2.
    CursorTo(1);   // wrapped: block 11 is playing
    EXPECT_FALSE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 12u);
    EXPECT_EQ(buffer_->WriteCount(), 15u);
}

TEST_F(SoundBufferCursorTest, BlocksTheCursorLeftAreSilencedUnlessQueuedAgain) {
    Write(3, 700);
    buffer_->Start();
    CursorTo(0);
    buffer_->Service();
    CursorTo(2);
    buffer_->Service();
    // Block 1 was skipped between the two calls and must still be cleared. The ring loops, so
    // samples left in a slot would sound again on the next lap.
    for (UINT slot : {0u, 1u}) {
        auto s = Slot(slot);
        EXPECT_EQ(std::count(s.begin(), s.end(), 0), static_cast<long>(kBlock)) << "slot " << slot;
    }
    auto current = Slot(2);
    EXPECT_EQ(std::count(current.begin(), current.end(), 700), static_cast<long>(kBlock));
}

TEST_F(SoundBufferCursorTest, ACursorPastEverythingWrittenGoesOnFromItsOwnBlock) {
    Write(2, 900);
    buffer_->Start();
    CursorTo(0);
    buffer_->Service();
    // Starved: the cursor is four blocks past the last one written.
    CursorTo(5);
    // Two blocks were written but the cursor is in block 5, so 6 count as begun. The write count
    // is moved up to 6 and one silent block goes into slot 6, giving 7; otherwise new blocks would
    // land behind the cursor.
    EXPECT_FALSE(buffer_->Service());
    EXPECT_EQ(buffer_->PlayCount(), 6u);
    EXPECT_EQ(buffer_->WriteCount(), 7u) << "one silent block after the cursor's";
    EXPECT_LE(buffer_->PlayCount(), buffer_->WriteCount());
    // What was played is gone; the next block lands right after the silence.
    for (UINT slot : {0u, 1u}) {
        auto s = Slot(slot);
        EXPECT_EQ(std::count(s.begin(), s.end(), 0), static_cast<long>(kBlock)) << "slot " << slot;
    }
    Write(1, 321);
    auto next = Slot(7);
    EXPECT_EQ(std::count(next.begin(), next.end(), 321), static_cast<long>(kBlock));
}

}  // namespace
