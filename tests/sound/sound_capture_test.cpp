// What reaches the loudspeaker: tones played through CSoundPlaySimple at real
// pace, read back from the test environment's sound sink (ALSA's default
// device, written to TARN_SOUND_FILE, with its format in "<file>.fmt" and
// "<file>.done" once the stream has closed).
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_simple.h"
#include "sound_capture.h"
#include "sound_test_util.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct PlayedRun {
    int refused = 0;
    UINT blocks = 0;
    UINT writtenAtEnd = 0;   // of the channel's buffer when the last block was submitted
    UINT writeCount = 0;     // of the channel's buffer when the run ended
    Capture capture;
};

// Plays `seconds` of a tone in 20-ms blocks (320 samples at 16 kHz, one
// G.722.1 frame each) submitted at real pace, on a new channel at `volume`,
// lets the queue play out, then closes the device and reads the capture.
void PlayTone(double frequency, int volume, double seconds, PlayedRun* run) {
    ClearCapture();
    ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
    WaitCaptureStarted();
    {
        CSoundPlaySimple player;
        CSoundChannel* channel = player.AddChannel(nullptr);
        ASSERT_NE(channel, nullptr);
        player.SetChannelVolume(channel, volume);
        timeBeginPeriod(1);
        run->blocks = static_cast<UINT>(seconds * 50);
        LARGE_INTEGER frequencyTicks, start, now;
        QueryPerformanceFrequency(&frequencyTicks);
        QueryPerformanceCounter(&start);
        double due = 0;   // seconds since start
        for (UINT i = 0; i < run->blocks; ++i) {
            auto block = ToneBlock(16000, 320, frequency, 8000, static_cast<UINT64>(i) * 320);
            run->refused += !player.SubmitBlock(channel, 16000, block.data(), 320);
            due += 0.020;
            for (;;) {
                QueryPerformanceCounter(&now);
                const double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / frequencyTicks.QuadPart;
                // A source that fell far behind (a stalled test machine) goes on
                // from now instead of sending what it owes in one burst.
                if (elapsed > due + 0.040)
                    due = elapsed;
                if (elapsed >= due)
                    break;
                Sleep(1);
            }
        }
        // Every block is counted once submitting ends: a reset restarts the count.
        run->writtenAtEnd = channel->buffer->WriteCount();
        Sleep(400);   // the queued blocks and the silence behind them
        // A loaded machine may service the channel late: wait for the silence
        // behind the blocks (a reset channel stops and writes nothing more).
        const DWORD waitStart = GetTickCount();
        while (channel->buffer->WriteCount() < run->writtenAtEnd + 3 && GetTickCount() - waitStart < 10000)
            Sleep(10);
        timeEndPeriod(1);
        run->writeCount = channel->buffer->WriteCount();
    }
    ReleaseGlobalDirectSound();
    ASSERT_TRUE(ReadCapture(&run->capture));
}

// A 16-bit tone of amplitude 8000 at full volume: RMS in full-scale units.
const double kFullVolumeLevel = 8000.0 / 32768.0 / sqrt(2.0);

TEST(SoundCaptureTest, TwentyMillisecondBlocksAtRealPacePlayOnceEachWithoutResets) {
    PlayedRun run;
    ASSERT_NO_FATAL_FAILURE(PlayTone(1000, 10000, 3.0, &run));
    EXPECT_EQ(run.refused, 0) << "blocks refused: the channel was reset";
    EXPECT_GE(run.writtenAtEnd, run.blocks) << "the counts restarted: the channel was reset";
    EXPECT_GE(run.writeCount, run.writtenAtEnd + 3) << "no silence behind the blocks, or the channel was reset";
    ToneMeasure m = MeasureTone(run.capture);
    printf("tone: %.1f Hz, level %.4f (expected %.4f), %zu windows of 10 ms\n", m.frequency, m.level,
           kFullVolumeLevel, m.toneWindows);
    // Every block plays once: 3 s of tone, give or take the windows at its
    // edges. Starving adds silence, never tone; less tone is lost blocks,
    // more is ring memory played again.
    EXPECT_NEAR(static_cast<double>(m.toneWindows), 300, 5) << "windows of tone, 10 ms each";
    EXPECT_NEAR(m.frequency, 1000, 10) << "got " << m.frequency << " Hz";
    EXPECT_NEAR(m.level / kFullVolumeLevel, 1.0, 0.1) << "got level " << m.level << ", expected " << kFullVolumeLevel;
}

TEST(SoundCaptureTest, HalfVolumeIsThreeDecibelsDownAndNothingIsSilence) {
    PlayedRun full;
    ASSERT_NO_FATAL_FAILURE(PlayTone(700, 10000, 1.0, &full));
    PlayedRun half;
    ASSERT_NO_FATAL_FAILURE(PlayTone(700, 5000, 1.0, &half));
    PlayedRun none;
    ASSERT_NO_FATAL_FAILURE(PlayTone(700, 0, 1.0, &none));

    ToneMeasure f = MeasureTone(full.capture);
    ToneMeasure h = MeasureTone(half.capture);
    EXPECT_NEAR(f.frequency, 700, 7) << "got " << f.frequency << " Hz";
    EXPECT_NEAR(h.frequency, 700, 7) << "got " << h.frequency << " Hz";
    ASSERT_GT(f.level, 0);
    const double db = 20 * log10(h.level / f.level);
    printf("volume 10000: %.1f Hz, level %.4f; volume 5000: %.1f Hz, level %.4f: %.2f dB\n", f.frequency, f.level,
           h.frequency, h.level, db);
    EXPECT_NEAR(db, -3.01, 0.5) << "volume 5000 against 10000: got " << db << " dB";

    // The muted run played for as long, and all of it was silence.
    EXPECT_GE(none.capture.samples.size(), static_cast<size_t>(none.capture.rate));
    EXPECT_LT(LoudestSample(none.capture), 1e-4f) << "volume 0 is not silent";
}

}  // namespace
