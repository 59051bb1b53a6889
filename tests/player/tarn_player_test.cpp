// The audio player facade of a whole client (CTarnClient) against the test
// recording server. Server 0 announces audio channels 0 and 3; the sound
// feed sends a 1000 Hz tone on channel 0 and a 500 Hz tone on channel 3 as
// real G.722.1 frames at real pace. PlayerTest reads what the players played
// back from the sound sink; NoDevicePlayerTest runs without any audio driver
// and checks what the player hands its sound channel.
#include <gtest/gtest.h>

#include <tarn/audio_player.h>
#include <tarn/server.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "../media/g7221_plugin.h"
#include "client/player/tarn_player.h"
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_simple.h"
#include "director_fixture.h"
#include "engine/media/codec_registry.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/notify/notify_callback_ex.h"
#include "sound_capture.h"
#include "sound_feed.h"
#include "test_client.h"

namespace {

// Creates players through a test client, points them at a server's audio channel and checks both
// ends of the path: the channel's decoded-frame notifier, where SetSource adds a subscription, and
// the sound buffer that takes the blocks. The codec table and the global sound device belong to
// the whole process, so the fixtures set them up and take them down around the client and the
// players. Order matters: codecs before the client, a connection before the feed, players released
// before the device. Reference and subscription counts show whether anything was left behind.
const char kFixture[] = "sound_steady_g7221.bin";
// The fixture holds 20 such frames, 800 bytes. A frame decodes to 320 samples, 20 ms at 16 kHz, so
// a two-frame packet carries 640 samples or 40 ms.
const int kFrameBytes = 40;
// Packets: two steady frames of each tone (the first frame of a run carries
// the encoder's start and is not used); each part decodes to one block of 640
// samples.
const char kParts[] = "0:1-2 3:11-12";

// A file that cannot be opened gives an empty vector, which SetUp then reports as a wrong size.
std::vector<BYTE> ReadFile(const char* name) {
    std::vector<BYTE> bytes;
    if (FILE* f = fopen(name, "rb")) {
        BYTE chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(f);
    }
    return bytes;
}

class PlayerTestBase : public DirectorTest {
protected:
    void SetUp() override {
        // An ASSERT inside a helper returns from that helper alone, so the wrapper is needed to
        // stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        ASSERT_TRUE(g7221.Load());
        IDllBase* modules[] = {g7221.Base()};
        // The table has to name the plug-in before a client starts to decode; ReferenceLevel looks
        // its factory up in the same table.
        BuildSoundCodecTable(modules, 1);
        ASSERT_EQ(20u * kFrameBytes, ReadFile(kFixture).size()) << "the fixture test makes " << kFixture;
        client.reset(new CTestClient(2));
        ASSERT_NE(nullptr, client->client);
    }
    void TearDown() override {
        // Torn down against the order of creation: the feed stops sending, then the client goes,
        // and the codec table is emptied once no client can decode through it.
        feed.reset();
        client.reset();
        ClearSoundCodecTable();
    }

    void ConnectServer() {
        // The mask 0x9 has bits 0 and 3 set, which are the two channels the tests use.
        ASSERT_TRUE(client->Connect(director, 0, "audio=0x9")) << "server 0 connects";
        // The feed sends over this link, so ConnectServer has to run before StartFeed.
        controlLink = NewestLink(director, "control");
        ASSERT_GT(controlLink, 0);
    }
    void StartFeed() {
        feed.reset(new CSoundFeed(controlLink, kFixture, kParts));
        ASSERT_TRUE(feed->Start()) << "the feed's director";
    }
    void Wait(DWORD ms) {
        const DWORD start = GetTickCount();
        // Pumps instead of sleeping, so messages are handled during the wait. The unsigned
        // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. The
        // extra second is a margin, so the condition and not the timeout normally ends the wait.
        PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
    }

    ITarnAudioChannel* Channel(int i) { return client->Server(0)->GetAudioChannel(i); }
    // The cast reaches the implementation class, whose Count and Fire let a test see subscriptions
    // and deliver a frame by hand.
    CNotifyCallbackEx* Decoded(int i) { return static_cast<CNotifyCallbackEx*>(Channel(i)->GetDecodedFrameNotifier()); }

    ITarnAudioPlayer* NewPlayer(HWND window = nullptr) {
        // The poison value tells an output that was not written from one set to null. Both come
        // back as null, so a caller's null check is enough, and a good player comes with one
        // reference the caller must release.
        ITarnAudioPlayer* player = reinterpret_cast<ITarnAudioPlayer*>(0xdeadbeef);
        EXPECT_TRUE(client->client->CreateAudioPlayer(&player, window));
        EXPECT_NE(reinterpret_cast<ITarnAudioPlayer*>(0xdeadbeef), player);
        EXPECT_NE(nullptr, player);
        return player == reinterpret_cast<ITarnAudioPlayer*>(0xdeadbeef) ? nullptr : player;
    }
    static CTarnPlayer* Object(ITarnAudioPlayer* player) { return static_cast<CTarnPlayer*>(player); }
    // Null when the player has no sound channel; most callers dereference the result and so rely
    // on the player having one.
    static CSoundBufferDS* BufferOf(ITarnAudioPlayer* player) {
        return Object(player)->SoundChannel() ? Object(player)->SoundChannel()->buffer : nullptr;
    }

    // Members are destroyed in reverse order, so the plug-in, declared first, outlives the client
    // and the feed that may use its code.
    CG7221Plugin g7221;
    std::unique_ptr<CTestClient> client;
    std::unique_ptr<CSoundFeed> feed;
    int controlLink = 0;
};

// ---- Sound in the captured stream ----

class PlayerTest : public PlayerTestBase {
protected:
    // RMS of the steady 1000 Hz frames decoded by a fresh plug-in decoder,
    // full scale = 1: what a player at volume 10000 plays.
    double ReferenceLevel() {
        std::vector<BYTE> fixture = ReadFile(kFixture);
        VSoundDecoder* decoder = GetSoundCodecFactory(15)->CreateDecoder(15, 16000);
        EXPECT_NE(nullptr, decoder);
        if (!decoder)
            return 0;
        double sum = 0;
        int count = 0;
        for (int frame = 0; frame < 10; ++frame) {
            short pcm[320];
            int got = 0;
            // The first three frames are decoded as well, though not measured, because the decoder
            // carries state from frame to frame. The level then comes from the other seven, up to
            // 2240 samples.
            decoder->Decode(16000, fixture.data() + frame * kFrameBytes, kFrameBytes, pcm, &got, 320);
            if (frame < 3)
                continue;   // the decoder's start
            for (int i = 0; i < got; ++i, ++count)
                sum += (pcm[i] / 32768.0) * (pcm[i] / 32768.0);
        }
        decoder->Release();
        // Without decoded samples the level is 0 instead of a division by zero, and the caller's
        // minimum check fails.
        return count ? sqrt(sum / count) : 0;
    }

    // One captured run: the process-wide device opens the sink's stream;
    // `play` makes the players (and may change them while the feed runs for
    // `ms`); every player is released before the device, whose last
    // reference closes the stream.
    template <class Play>
    void Capture(Capture* out, DWORD ms, Play play) {
        // Old data is cleared before the device opens the stream, so ReadCapture cannot pick up
        // the previous run.
        ClearCapture();
        ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
        WaitCaptureStarted();
        std::vector<ITarnAudioPlayer*> players;
        // The callback runs twice: with -1 before the first half of the wait, to make players, and
        // with 0 at half-time, to change them. Players left in the vector are released below; one
        // that the callback releases itself must be taken out.
        play(players, -1);
        Wait(ms / 2);
        play(players, 0);
        // Subtracting the first half instead of halving again keeps the total exact when ms is
        // odd.
        Wait(ms - ms / 2);
        for (ITarnAudioPlayer* p : players)
            if (p)
                p->Release();
        Wait(300);   // what is queued in the ring is gone with the buffers
        ReleaseGlobalDirectSound();
        ASSERT_TRUE(ReadCapture(out));
    }

    void SetUp() override {
        PlayerTestBase::SetUp();
        // A fatal failure in the base SetUp returns only from there, so it has to be asked for
        // before going on with a client that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ConnectServer());
        // Both channels are enabled before the feed starts, so the first packets already find them
        // open.
        EXPECT_EQ(1, Channel(0)->Enable());
        EXPECT_EQ(1, Channel(3)->Enable());
        ASSERT_NO_FATAL_FAILURE(StartFeed());
    }

    // One player on (0, channel) at `volume` for the whole run.
    ::Capture PlayOne(int channel, int volume, DWORD ms = 1500) {
        ::Capture c;
        Capture(&c, ms, [&](std::vector<ITarnAudioPlayer*>& players, int step) {
            if (step != -1)
                return;
            ITarnAudioPlayer* p = NewPlayer();
            // NewPlayer has already recorded the failure; returning here just avoids using a null
            // player.
            if (!p)
                return;
            p->SetSource(0, channel);
            p->SetVolume(volume);
            players.push_back(p);
        });
        return c;
    }
};

const double kHalfVolume = 0.70795;   // 10^(-301 / 2000): volume 5000 is -3.01 dB

TEST_F(PlayerTest, ServerToneOnChannel0PlaysAtItsLevelThreeDecibelsDown) {
    const double reference = ReferenceLevel();
    // The reference is a divisor below, and a near-silent one would make the ratio meaningless.
    ASSERT_GT(reference, 0.05);
    ::Capture c;
    Capture(&c, 1500, [&](std::vector<ITarnAudioPlayer*>& players, int step) {
        if (step != -1)
            return;
        ITarnAudioPlayer* p = NewPlayer();
        ASSERT_NE(nullptr, p);
        // The volume is not set in this test, so the level measured later is that of the default.
        EXPECT_EQ(5000, p->GetVolume()) << "the initial volume";
        p->SetSource(0, 0);
        players.push_back(p);
    });
    ToneMeasure m = MeasureTone(c);
    printf("channel 0 at 5000: %.1f Hz, level %.4f, reference %.4f, %zu windows\n", m.frequency, m.level, reference,
           m.toneWindows);
    EXPECT_NEAR(m.frequency, 1000, 10) << "got " << m.frequency << " Hz";
    EXPECT_NEAR(m.level / (reference * kHalfVolume), 1.0, 0.1) << "got level " << m.level;
    // 100 windows of 10 ms are one second of tone out of a run of 1.5 seconds, which leaves room
    // for the start and the end.
    EXPECT_GE(m.toneWindows, 100u) << "10-ms windows of tone";
}

TEST_F(PlayerTest, VolumeTable) {
    ToneMeasure full = MeasureTone(PlayOne(0, 10000));
    ToneMeasure half = MeasureTone(PlayOne(0, 5000));
    ToneMeasure over = MeasureTone(PlayOne(0, 12000));
    ::Capture below = PlayOne(0, -1);
    // Both levels go into a ratio and a logarithm, so zero has to be ruled out first.
    ASSERT_GT(full.level, 0);
    ASSERT_GT(over.level, 0);
    // Amplitude ratios become decibels as 20 log10: a ratio of 0.707 gives about -3.01 dB.
    const double halfDb = 20 * log10(half.level / full.level);
    const double overDb = 20 * log10(over.level / full.level);
    printf("10000: %.4f, 5000: %.4f (%.2f dB), 12000: %.4f (%.2f dB), -1: loudest %.6f\n", full.level, half.level,
           halfDb, over.level, overDb, LoudestSample(below));
    EXPECT_NEAR(halfDb, -3.01, 0.5) << "5000 against 10000";
    EXPECT_NEAR(overDb, 0, 0.5) << "12000 plays as 10000";
    EXPECT_NEAR(full.frequency, 1000, 10);
    EXPECT_LT(LoudestSample(below), 1e-4f) << "-1 mutes";
    // An empty capture would pass as silence, so the muted run must also show that the stream was
    // running.
    EXPECT_GE(below.samples.size(), static_cast<size_t>(below.rate)) << "the muted run played";
}

TEST_F(PlayerTest, PlayerOnChannel3HearsOnlyChannel3) {
    // Both channels are being fed, so a player that listened to the wrong one would show up by its
    // frequency.
    ToneMeasure m = MeasureTone(PlayOne(3, 10000));
    printf("channel 3: %.1f Hz, level %.4f\n", m.frequency, m.level);
    EXPECT_NEAR(m.frequency, 500, 5) << "got " << m.frequency << " Hz: channel 0's tone is 1000 Hz";
    EXPECT_GE(m.toneWindows, 100u);
}

TEST_F(PlayerTest, TwoPlayersOnOneChannelBothPlayAndOneLeftKeepsTheTone) {
    ::Capture c;
    // The counts live outside the callback because the first player's buffer is gone once that
    // player is released.
    UINT firstWrites = 0, secondWrites = 0;
    Capture(&c, 2000, [&](std::vector<ITarnAudioPlayer*>& players, int step) {
        if (step == -1) {
            for (int i = 0; i < 2; ++i) {
                ITarnAudioPlayer* p = NewPlayer();
                ASSERT_NE(nullptr, p);
                p->SetSource(0, 0);
                p->SetVolume(5000);
                players.push_back(p);
            }
            EXPECT_EQ(2, Decoded(0)->Count()) << "two subscriptions";
            return;
        }
        // Half-way: both took the server's blocks; one goes.
        firstWrites = BufferOf(players[0]) ? BufferOf(players[0])->WriteCount() : 0;
        secondWrites = BufferOf(players[1]) ? BufferOf(players[1])->WriteCount() : 0;
        EXPECT_EQ(640u, BufferOf(players[0])->BlockSamples()) << "the first player's buffer took the server's blocks";
        EXPECT_EQ(640u, BufferOf(players[1])->BlockSamples()) << "the second player's buffer took the server's blocks";
        players[0]->Release();
        // Removed from the vector so that Capture does not release the same player a second time.
        players.erase(players.begin());
        EXPECT_EQ(1, Decoded(0)->Count()) << "one subscription left";
    });
    // At 40 ms a block, the first half of 1000 ms has room for about 25, so more than 20 means the
    // player was fed nearly the whole time.
    EXPECT_GT(firstWrites, 20u) << "blocks written by the first player";
    EXPECT_GT(secondWrites, 20u) << "blocks written by the second player";
    // The tone runs through the whole capture: no gap when one player left.
    ToneMeasure m = MeasureTone(c);
    // A window counts as tone when it is louder than a quarter of the measured level. The span
    // from the first to the last such window is then set against the number of tone windows.
    std::vector<double> levels = WindowLevels(c);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > m.level / 4) {
            if (!first)
                first = i;
            last = i;
        }
    printf("two players: %.1f Hz, %zu tone windows from %zu to %zu\n", m.frequency, m.toneWindows, first, last);
    EXPECT_NEAR(m.frequency, 1000, 10);
    // Up to ten windows, 100 ms in sum, may be missing within the span.
    EXPECT_GE(m.toneWindows + 10, last - first + 1) << "the tone has no gap";
    // 150 windows are 1.5 seconds, longer than either half of the run, so the tone must reach
    // across the moment of the release.
    EXPECT_GE(last - first, 150u) << "tone before and after the release";
}

TEST_F(PlayerTest, DetachedPlayerIsSilent) {
    ::Capture c;
    Capture(&c, 1000, [&](std::vector<ITarnAudioPlayer*>& players, int step) {
        if (step != -1)
            return;
        ITarnAudioPlayer* p = NewPlayer();
        ASSERT_NE(nullptr, p);
        p->SetSource(0, 0);
        p->SetVolume(10000);
        // Detaching has to undo the subscription made two lines above; the volume stays at full,
        // so silence cannot come from muting.
        p->SetSource(-1, -1);
        EXPECT_EQ(-1, p->GetServer());
        EXPECT_EQ(-1, p->GetCamera());
        EXPECT_EQ(nullptr, Object(p)->AudioChannel());
        EXPECT_EQ(0, Decoded(0)->Count()) << "unsubscribed";
        players.push_back(p);
    });
    EXPECT_LT(LoudestSample(c), 1e-4f) << "a player without a source plays silence";
    EXPECT_GE(c.samples.size(), static_cast<size_t>(c.rate / 2)) << "the run played";
}

// Without the feed of SetUp: the player is set up before the server connects.
class PlayerBeforeConnectTest : public PlayerTest {
protected:
    // Skips the connection and the feed of PlayerTest::SetUp by calling the base fixture directly.
    void SetUp() override { PlayerTestBase::SetUp(); }
};

TEST_F(PlayerBeforeConnectTest, SourceSetBeforeConnectingPlaysOnceEnabled) {
    ::Capture c;
    Capture(&c, 2000, [&](std::vector<ITarnAudioPlayer*>& players, int step) {
        if (step == -1) {
            ITarnAudioPlayer* p = NewPlayer();
            ASSERT_NE(nullptr, p);
            // The channel object exists while the server is still idle, so the player can
            // subscribe now and frames reach it later without another SetSource.
            p->SetSource(0, 0);
            p->SetVolume(10000);
            EXPECT_EQ(1, client->Server(0)->GetState()) << "idle";
            EXPECT_EQ(Channel(0), Object(p)->AudioChannel()) << "the player holds its channel";
            EXPECT_EQ(1, Decoded(0)->Count());
            players.push_back(p);
            return;
        }
        // Runs at half-time, with the device and the player already playing.
        ASSERT_NO_FATAL_FAILURE(ConnectServer());
        EXPECT_EQ(1, Channel(0)->Enable());
        ASSERT_NO_FATAL_FAILURE(StartFeed());
    });
    ToneMeasure m = MeasureTone(c);
    printf("set before connecting: %.1f Hz, %zu windows\n", m.frequency, m.toneWindows);
    EXPECT_NEAR(m.frequency, 1000, 10);
    // The second half lasts one second; 0.4 seconds of tone leaves time for connecting and
    // starting the feed.
    EXPECT_GE(m.toneWindows, 40u) << "tone after the connection came up";
}

// ---- What the player hands its sound channel (no audio driver) ----

class NoDevicePlayerTest : public PlayerTestBase {};

TEST_F(NoDevicePlayerTest, ThereIsNoDevice) {
    IDirectSound* device = nullptr;
    // A success code with a null device counts as no device too. The tests of this group depend on
    // this condition.
    EXPECT_TRUE(FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device) << "this run has no sound device";
    if (device)
        device->Release();
    EXPECT_FALSE(CreateGlobalDirectSound(GetDesktopWindow()));
}

// A submitted block rebuilds the buffer when its format changes, so the buffer's rate and block
// size tell whether a frame got through. The refused cases differ in format from the block
// accepted before them; otherwise a wrongly accepted one would go unseen.
TEST_F(NoDevicePlayerTest, OnFrameSubmitsOnlyWholePcmBlocks) {
    ITarnAudioPlayer* player = NewPlayer();
    ASSERT_NE(nullptr, player);
    player->SetSource(0, 0);
    ASSERT_EQ(1, Decoded(0)->Count());
    CFrameAllocator& frames = client->Frames();
    // Larger than the biggest byte count in the table, 1000, so no frame claims more data than
    // there is.
    std::vector<BYTE> pcm(4000, 0);
    // Samples take two bytes: 160 need 320, so 319 is refused, and 200 need 400, so 1000 leaves
    // some to spare. Twice 0x7FFFFFFF does not fit a signed 32-bit integer, so the length check
    // must not be fooled by a wrapped product.
    struct Case {
        const char* what;
        int type, samples, rate, bytes;
        bool submitted;
    } cases[] = {
        {"a whole block", 49, 320, 16000, 640, true},
        {"compressed sound", 33, 160, 8000, 640, false},
        {"no samples", 49, 0, 8000, 640, false},
        {"negative samples", 49, -160, 8000, 640, false},
        {"no rate", 49, 160, 0, 640, false},
        {"negative rate", 49, 160, -8000, 640, false},
        {"one byte short", 49, 160, 8000, 319, false},
        {"a count far past the bytes", 49, 0x7FFFFFFF, 8000, 640, false},
        {"another whole block", 49, 160, 8000, 320, true},
        {"a whole block with bytes to spare", 49, 200, 11025, 1000, true},
    };
    // Starts from whatever format the new player's buffer has; the expected values then move only
    // with accepted blocks.
    UINT rate = BufferOf(player)->SampleRate(), samples = BufferOf(player)->BlockSamples();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        IFrame* frame = CreateFrame(&frames, 0, 0, 0, k.type, 0, 0, pcm.data(), k.bytes, 0, 0, k.rate, k.samples);
        ASSERT_NE(nullptr, frame);
        Decoded(0)->Fire(frame, 0, 0, 0, 0);
        frame->Release();
        if (k.submitted) {
            rate = static_cast<UINT>(k.rate);
            samples = static_cast<UINT>(k.samples);
        }
        // A submitted block of another format rebuilds the buffer for it.
        EXPECT_EQ(rate, BufferOf(player)->SampleRate());
        EXPECT_EQ(samples, BufferOf(player)->BlockSamples());
    }
    Decoded(0)->Fire(nullptr, 0, 0, 0, 0);   // a notification without a frame
    EXPECT_EQ(samples, BufferOf(player)->BlockSamples());
    player->Release();
}

TEST_F(NoDevicePlayerTest, VolumeIsClampedAndTheBufferFollows) {
    ITarnAudioPlayer* player = NewPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(5000, player->GetVolume());
    EXPECT_EQ(5000, BufferOf(player)->Volume());
    struct {
        // The extremes of LONG are included because arithmetic on them before clamping could
        // overflow.
        LONG set, stored;
    } cases[] = {{12000, 10000}, {-1, 0}, {0, 0}, {1, 1}, {10000, 10000}, {5000, 5000}, {LONG_MIN, 0}, {LONG_MAX, 10000}};
    for (auto& k : cases) {
        player->SetVolume(k.set);
        EXPECT_EQ(k.stored, player->GetVolume()) << "SetVolume(" << k.set << ")";
        EXPECT_EQ(k.stored, BufferOf(player)->Volume()) << "SetVolume(" << k.set << ")";
        // Clamping shows in the player's and the buffer's volume, while the sound channel stores
        // the raw number: after SetVolume(12000) they hold 10000, 10000 and 12000.
        EXPECT_EQ(k.set, Object(player)->SoundChannel()->volume) << "the channel keeps the value as given";
    }
    player->ResetPlayback();   // nothing to see without a device, and nothing fails
    // The last table row was LONG_MAX, which left the volume at 10000.
    EXPECT_EQ(10000, player->GetVolume()) << "ResetPlayback keeps the volume";
    player->Release();
}

TEST_F(NoDevicePlayerTest, SourcesAndSubscriptions) {
    ITarnAudioPlayer* player = NewPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(-1, player->GetServer());
    EXPECT_EQ(-1, player->GetCamera());
    EXPECT_EQ(client->client, player->GetClient());
    // Taken while the player already holds the client, so base includes that reference; this is
    // why the test ends at base - 1.
    const LONG base = client->client->GetRefCount();

    player->SetSource(0, 3);
    EXPECT_EQ(Channel(3), Object(player)->AudioChannel());
    EXPECT_EQ(1, Decoded(3)->Count());
    EXPECT_EQ(base + 1, client->client->GetRefCount()) << "the channel is held, counted on the client";
    // Subscribing again for the same pair would deliver each block twice and leave a count behind
    // on release.
    player->SetSource(0, 3);   // the current pair: not subscribed again
    EXPECT_EQ(1, Decoded(3)->Count());
    EXPECT_EQ(base + 1, client->client->GetRefCount());

    struct {
        // Servers up to 15 and channels up to 31 exist, so 16 and 32 are just out of range and
        // {15, 31} is the last valid pair. The getters return the numbers as given even where no
        // channel is found.
        LONG server, channel;
    } nowhere[] = {{16, 0}, {-1, 0}, {0, 32}, {0, -1}, {-1, -1}, {15, 31}};
    for (auto& k : nowhere) {
        player->SetSource(k.server, k.channel);
        EXPECT_EQ(k.server, player->GetServer());
        EXPECT_EQ(k.channel, player->GetCamera());
        EXPECT_EQ(0, Decoded(3)->Count());
        if (k.server == 15)
            EXPECT_EQ(client->Server(15)->GetAudioChannel(31), Object(player)->AudioChannel())
                << "server 15 is idle: the channel is still held";
        else
            EXPECT_EQ(nullptr, Object(player)->AudioChannel()) << k.server << ", " << k.channel;
    }
    player->SetSource(0, 0);
    EXPECT_EQ(1, Decoded(0)->Count());
    player->Release();
    EXPECT_EQ(0, Decoded(0)->Count()) << "the last Release unsubscribes";
    EXPECT_EQ(base - 1, client->client->GetRefCount()) << "and releases the channel and the client";
}

// Counts on the client and the player are compared at each step. A QueryInterface that succeeds
// adds a reference which has to be given back at once, or the final Release would not reach 0.
TEST_F(NoDevicePlayerTest, ReferencesAndHandOver) {
    const LONG base = client->client->GetRefCount();
    ITarnAudioPlayer* player = NewPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(base + 1, client->client->GetRefCount()) << "the player holds its client";
    EXPECT_EQ(1, Object(player)->RefCount()) << "the only reference";
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(S_OK, player->QueryInterface(IID_ITarnAudioPlayer, &out));
    EXPECT_EQ(static_cast<void*>(player), out);
    player->Release();
    EXPECT_EQ(S_OK, player->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(player), out);
    player->Release();
    // Poisoned again to show that a refused interface sets the output to null, as COM requires.
    out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, player->QueryInterface(IID_ITarnClient, &out));
    EXPECT_EQ(nullptr, out);
    CSoundPlaySimple& sound = client->Object()->SoundPlayer();
    EXPECT_EQ(1u, sound.ChannelCount());
    EXPECT_EQ(0u, player->Release());
    EXPECT_EQ(0u, sound.ChannelCount()) << "the sound channel went with the player";
    EXPECT_EQ(base, client->client->GetRefCount());

    // Without an output pointer nobody could release the player, so the call has to fail and drop
    // everything it made; the two counts below confirm it.
    EXPECT_FALSE(client->client->CreateAudioPlayer(nullptr, nullptr)) << "no out";
    EXPECT_EQ(0u, sound.ChannelCount()) << "the player made for a NULL out is gone again";
    EXPECT_EQ(base, client->client->GetRefCount());

    // A window (not a real one here) asks for a device of its own: without a
    // driver the channel plays through nothing, and nothing fails.
    ITarnAudioPlayer* windowed = NewPlayer(GetDesktopWindow());
    ASSERT_NE(nullptr, windowed);
    EXPECT_EQ(nullptr, Object(windowed)->SoundChannel()->device);
    windowed->Release();
}

TEST_F(NoDevicePlayerTest, ClientReleasedBeforeThePlayer) {
    ITarnAudioPlayer* player = NewPlayer();
    ASSERT_NE(nullptr, player);
    player->SetSource(0, 0);
    // A plain pointer: GetClient adds no reference, or the count below would be 3. It is good only
    // until the player's Release at the end.
    ITarnClient* held = player->GetClient();
    client->Release();   // the test's reference
    EXPECT_EQ(2, held->GetRefCount()) << "the player and its channel keep the client alive";
    // The player must still work after the test has let go of the client.
    player->SetVolume(7000);
    EXPECT_EQ(7000, player->GetVolume());
    player->Release();   // the client goes with it
}

// Sound arriving while players come and go: no block reaches a player's
// sound channel after its Release, no subscription and no reference stay.
TEST_F(NoDevicePlayerTest, PlayersMadeAndReleasedWhileSoundArrives) {
    ASSERT_NO_FATAL_FAILURE(ConnectServer());
    Channel(0)->Enable();
    Channel(3)->Enable();
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    // Taken before the first player exists, so equality at the end means that no player and no
    // channel still holds the client.
    const LONG base = client->client->GetRefCount();
    ITarnAudioPlayer* keeper = NewPlayer();
    ASSERT_NE(nullptr, keeper);
    keeper->SetSource(0, 0);
    // Frames arrive while players are made, moved and released. The keeper stays on channel 0
    // throughout, so there is a subscriber whose delivery must not be disturbed by the others.
    for (int round = 0; round < 60; ++round) {
        ITarnAudioPlayer* a = NewPlayer();
        ITarnAudioPlayer* b = NewPlayer();
        ASSERT_TRUE(a && b);
        // Even rounds put this player on channel 3 and odd rounds on channel 0, next to the
        // keeper.
        a->SetSource(0, round % 2 ? 0 : 3);
        b->SetSource(0, 0);
        // Waits of 0 to 4 ms shift the release against the 40 ms rhythm of the packets, so it
        // meets delivery at different moments.
        Wait(round % 5);
        // One player is released while still subscribed, and the other changes its channel right
        // before its release, which covers both ways of leaving.
        a->Release();
        b->SetSource(0, 3);
        b->Release();
    }
    Wait(200);
    // On a loaded machine the server's sound may be slow to come: wait until it
    // has reached the keeper, within a generous deadline.
    PumpUntil([&] { return BufferOf(keeper)->BlockSamples() == 640u && feed->Sent() > 10; }, 30000);
    EXPECT_EQ(1, Decoded(0)->Count()) << "the keeper's subscription alone";
    EXPECT_EQ(0, Decoded(3)->Count());
    EXPECT_EQ(640u, BufferOf(keeper)->BlockSamples()) << "the keeper got the server's blocks";
    // The keeper's own references have to go before the counts can return to their starting
    // values.
    keeper->Release();
    EXPECT_EQ(base, client->client->GetRefCount());
    EXPECT_EQ(0u, client->Object()->SoundPlayer().ChannelCount());
    EXPECT_GT(feed->Sent(), 10);
    EXPECT_EQ(0, feed->Failed());
}

}  // namespace
