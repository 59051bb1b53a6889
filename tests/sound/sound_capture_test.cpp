// What reaches the loudspeaker: tones played through CSoundPlaySimple at real
// pace, read back from the test environment's sound sink (ALSA's default
// device, written to TARN_SOUND_FILE, with its format in "<file>.fmt" and
// "<file>.done" once the stream has closed).
#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_simple.h"
#include "sound_test_util.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The sink file as a Windows path (Wine's Z: drive is the Unix root).
std::string SinkPath(const char* suffix = "") {
    char unixPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("TARN_SOUND_FILE", unixPath, MAX_PATH))
        return std::string();
    std::string path = std::string("Z:") + unixPath + suffix;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

struct Capture {
    UINT rate = 0;
    std::vector<float> samples;   // first channel, full scale = 1
};

// Reads what the sink wrote, as the first channel in full-scale units.
::testing::AssertionResult ReadCapture(Capture* capture) {
    // The stream closes with the device's last reference; the sink then
    // finishes writing at its own pace.
    for (int i = 0; i < 1000 && GetFileAttributesA(SinkPath(".done").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    if (GetFileAttributesA(SinkPath(".done").c_str()) == INVALID_FILE_ATTRIBUTES)
        return ::testing::AssertionFailure() << "the sound sink did not finish " << SinkPath();
    std::ifstream fmt(SinkPath(".fmt"));
    UINT channels = 0;
    std::string format;
    if (!(fmt >> capture->rate >> channels >> format) || capture->rate == 0 || channels == 0)
        return ::testing::AssertionFailure() << "unreadable " << SinkPath(".fmt");
    std::ifstream raw(SinkPath(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    size_t width = format == "S16_LE" ? 2 : (format == "S32_LE" || format == "FLOAT_LE") ? 4 : 0;
    if (!width)
        return ::testing::AssertionFailure() << "sink format " << format << " is not read here";
    const size_t frames = bytes.size() / (width * channels);
    capture->samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const char* p = bytes.data() + i * width * channels;
        if (format == "FLOAT_LE") {
            float v;
            memcpy(&v, p, 4);
            capture->samples[i] = v;
        } else if (format == "S32_LE") {
            INT32 v;
            memcpy(&v, p, 4);
            capture->samples[i] = static_cast<float>(v / 2147483648.0);
        } else {
            INT16 v;
            memcpy(&v, p, 2);
            capture->samples[i] = static_cast<float>(v / 32768.0);
        }
    }
    return ::testing::AssertionSuccess();
}

struct PlayedRun {
    int refused = 0;
    UINT blocks = 0;
    UINT writeCount = 0;   // of the channel's buffer when the run ended
    Capture capture;
};

// Plays `seconds` of a tone in 20-ms blocks (320 samples at 16 kHz, one
// G.722.1 frame each) submitted at real pace, on a new channel at `volume`,
// lets the queue play out, then closes the device and reads the capture.
void PlayTone(double frequency, int volume, double seconds, PlayedRun* run) {
    for (const char* suffix : {"", ".done", ".fmt"})
        DeleteFileA(SinkPath(suffix).c_str());
    ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow())) << "this run needs a sound device";
    // The sink starts with the device's stream; until it reads, the pipe
    // swallows sound at once and then stalls the stream, which no sound card
    // does. Its format file says it has started.
    for (int i = 0; i < 500 && GetFileAttributesA(SinkPath(".fmt").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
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
        Sleep(400);   // the queued blocks and the silence behind them
        timeEndPeriod(1);
        run->writeCount = channel->buffer->WriteCount();
    }
    ReleaseGlobalDirectSound();
    ASSERT_TRUE(ReadCapture(&run->capture));
}

// Root mean square of each 10-ms window of the capture.
std::vector<double> WindowLevels(const Capture& c) {
    const size_t window = c.rate / 100;
    std::vector<double> levels;
    for (size_t at = 0; at + window <= c.samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(c.samples[i]) * c.samples[i];
        levels.push_back(sqrt(sum / window));
    }
    return levels;
}

struct ToneMeasure {
    size_t toneWindows = 0;   // 10-ms windows that carry the tone
    double level = 0;         // median RMS of the tone windows
    double frequency = 0;     // Hz, from the median zero-crossing interval
};

// Tone windows are those above a quarter of the loudest window.
ToneMeasure MeasureTone(const Capture& c) {
    ToneMeasure m;
    auto levels = WindowLevels(c);
    if (levels.empty())
        return m;
    const double loudest = *std::max_element(levels.begin(), levels.end());
    if (loudest < 1e-4)
        return m;
    std::vector<bool> isTone(levels.size());
    std::vector<double> toneLevels;
    for (size_t i = 0; i < levels.size(); ++i) {
        isTone[i] = levels[i] > loudest / 4;
        if (isTone[i])
            toneLevels.push_back(levels[i]);
    }
    m.toneWindows = toneLevels.size();
    std::nth_element(toneLevels.begin(), toneLevels.begin() + toneLevels.size() / 2, toneLevels.end());
    m.level = toneLevels[toneLevels.size() / 2];

    // Positive-going zero crossings, placed between samples, in windows
    // with tone on both sides; the median interval is one period.
    const size_t window = c.rate / 100;
    std::vector<double> periods;
    double previous = -1;
    for (size_t w = 1; w + 1 < levels.size(); ++w) {
        if (!isTone[w - 1] || !isTone[w] || !isTone[w + 1]) {
            previous = -1;
            continue;
        }
        for (size_t i = w * window; i < (w + 1) * window; ++i) {
            if (c.samples[i] < 0 && c.samples[i + 1] >= 0) {
                const double at = i + c.samples[i] / (c.samples[i] - c.samples[i + 1]);
                if (previous >= 0)
                    periods.push_back(at - previous);
                previous = at;
            }
        }
    }
    if (!periods.empty()) {
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        m.frequency = c.rate / periods[periods.size() / 2];
    }
    return m;
}

// A 16-bit tone of amplitude 8000 at full volume: RMS in full-scale units.
const double kFullVolumeLevel = 8000.0 / 32768.0 / sqrt(2.0);

TEST(SoundCaptureTest, TwentyMillisecondBlocksAtRealPacePlayOnceEachWithoutResets) {
    PlayedRun run;
    ASSERT_NO_FATAL_FAILURE(PlayTone(1000, 10000, 3.0, &run));
    EXPECT_EQ(run.refused, 0) << "blocks refused: the channel was reset";
    EXPECT_GE(run.writeCount, run.blocks + 3) << "the counts restarted: the channel was reset";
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
    float loudest = 0;
    for (float s : none.capture.samples)
        loudest = std::max(loudest, std::fabs(s));
    EXPECT_LT(loudest, 1e-4f) << "volume 0 is not silent";
}

}  // namespace
