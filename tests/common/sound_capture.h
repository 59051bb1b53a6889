// What reached the loudspeaker: the test environment's sound sink (ALSA's
// default device piped through tools/sound_sink.py into TARN_SOUND_FILE, its
// format in "<file>.fmt" and "<file>.done" once the stream has closed), read
// back and measured as a tone.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The sink file as a Windows path (Wine's Z: drive is the Unix root).
inline std::string SinkPath(const char* suffix = "") {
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
inline ::testing::AssertionResult ReadCapture(Capture* capture) {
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

// Root mean square of each 10-ms window of the capture.
inline std::vector<double> WindowLevels(const Capture& c) {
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
inline ToneMeasure MeasureTone(const Capture& c) {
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

// Forgets an earlier capture: the sink appends to its file.
inline void ClearCapture() {
    for (const char* suffix : {"", ".done", ".fmt"})
        DeleteFileA(SinkPath(suffix).c_str());
}

// Waits until the sink has opened its stream (its format file exists): until
// it reads, the pipe swallows sound at once and then stalls the stream.
inline bool WaitCaptureStarted() {
    for (int i = 0; i < 500 && GetFileAttributesA(SinkPath(".fmt").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    return GetFileAttributesA(SinkPath(".fmt").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The loudest sample of the capture, full scale = 1.
inline float LoudestSample(const Capture& c) {
    float loudest = 0;
    for (float s : c.samples)
        loudest = std::max(loudest, std::fabs(s));
    return loudest;
}
