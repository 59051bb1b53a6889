// Frames and hosts' pieces for the AVI writer tests: Motion JPEG, picture
// and PCM frames, a file sink that records what it hears, and the sample
// video plug-in in the codec table (Motion JPEG decoding, MPEG-4 encoding).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <tarn/avi_writer.h>

#include "client/avi/avi_frame_writer_ex.h"
#include "engine/media/codec_registry.h"
#include "mjpeg_plugin.h"
#include "plugins/video_mjpeg/jpeg_encoder.h"
#include "runtime/frames/frame_allocator.h"
#include "test_allocator.h"
#include "runtime/frames/frame_utils.h"

// 2026-01-01 00:00 in 100-ns units: a plausible recording time.
constexpr LONGLONG kT0 = 134116992000000000LL;
constexpr LONGLONG kMs = 10000;

// Holds one frame reference.
struct FrameRelease {
    void operator()(IFrame* f) const {
        if (f)
            f->Release();
    }
};
using FramePtr = std::unique_ptr<IFrame, FrameRelease>;

// A moving test picture: smooth luma waves and a checker, chroma ramps.
inline void FillPicture(BYTE* y, int stepY, BYTE* u, BYTE* v, int stepC, int w, int h, int seed) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            y[j * stepY + i] = static_cast<BYTE>(128 + 90 * std::sin((i + seed * 4) / 23.0) * std::cos(j / 17.0) +
                                                 (((i / 16) + (j / 16)) % 2) * 12);
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            u[j * stepC + i] = static_cast<BYTE>(128 + 50 * std::sin(i / 11.0));
            v[j * stepC + i] = static_cast<BYTE>(128 + 50 * std::cos(j / 9.0 + seed));
        }
}

inline IFrame* MakePicture(IFrameAllocator* a, int w, int h, LONGLONG time, int seed, int channel = 0) {
    IFrame* f = CreateYuv420Frame(a, channel, time, w, h, 0);
    if (!f)
        return nullptr;
    BYTE* planes[3];
    int pitches[3];
    GetFramePlanes(f, planes);
    GetFramePitches(f, pitches);
    FillPicture(planes[0], pitches[0], planes[1], planes[2], pitches[1], w, h, seed);
    return f;
}

inline std::vector<BYTE> JpegOf(int w, int h, int seed) {
    int ew = (w + 1) & ~1, eh = (h + 1) & ~1;
    std::vector<BYTE> y(ew * eh), u(ew * eh / 4), v(ew * eh / 4);
    FillPicture(y.data(), ew, u.data(), v.data(), ew / 2, ew, eh, seed);
    CJpegEncoder jpeg;
    jpeg.SetQuality(80);
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {ew, ew / 2, ew / 2};
    jpeg.Encode(planes, steps, w, h);
    return jpeg.Output();
}

inline IFrame* MakeCompressed(IFrameAllocator* a, int codec, int type, int w, int h, LONGLONG time,
                              const std::vector<BYTE>& data, int channel = 0) {
    return CreateFrame(a, channel, time, codec, type, w, h, data.data(), static_cast<int>(data.size()), 0, 0, 0, 0);
}

inline IFrame* MakeMjpeg(IFrameAllocator* a, int w, int h, LONGLONG time, int type = FRAME_TYPE_VIDEO_KEY,
                         int channel = 0, int seed = 0) {
    return MakeCompressed(a, FRAME_CODEC_MJPEG, type, w, h, time, JpegOf(w, h, seed), channel);
}

inline std::vector<short> ToneSamples(int samples, int seed) {
    std::vector<short> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<short>(3000 * std::sin((i + seed * 97) / 7.0) + seed + 1);
    return pcm;
}

inline IFrame* MakePcm(IFrameAllocator* a, const std::vector<short>& samples, int rate, LONGLONG time,
                       int channel = 0) {
    IFrame* f = CreatePcmFrame(a, channel, time, rate, static_cast<int>(samples.size()));
    if (f && !samples.empty())
        memcpy(f->GetData(), samples.data(), samples.size() * 2);
    return f;
}

// The host's file sink: every name it is told, and whether that file
// existed at the time.
class CRecordingSink final : public IAviFileSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        ++queries;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    LONG STDMETHODCALLTYPE OnFileOpened(LONG a, const char* name, LONG b, LONG c) override {
        names.push_back(name ? name : "(null)");
        existed.push_back(name && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES);
        zeros = zeros && a == 0 && b == 0 && c == 0;
        return 0;
    }

    std::vector<std::string> names;
    std::vector<bool> existed;
    bool zeros = true;
    int queries = 0;
    LONG refs = 1;
};

// The sample video plug-in serves the codec table for the whole program.
class AviTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!s_plugin) {
            s_plugin = new CMjpegPlugin;
            ASSERT_TRUE(s_plugin->Load());
            IDllBase* modules[] = {s_plugin->Base()};
            BuildVideoCodecTable(modules, 1);
        }
    }

protected:
    // A writer over the test allocator with one reference.
    IAviFrameWriterEx* NewWriter() {
        CAviFrameWriterEx* holder = nullptr;
        AttachNewObject(holder, new CAviFrameWriterEx(&allocator));
        return holder;
    }
    // Writes the frame (its reference is taken over); the writer's result.
    BOOL Write(IAviFrameWriterEx* writer, IFrame* frame) {
        FramePtr hold(frame);
        return writer->WriteFrame(frame);
    }

    CTestAllocator allocator;   // counts its clean-ups
    static CMjpegPlugin* s_plugin;
};
inline CMjpegPlugin* AviTest::s_plugin = nullptr;

inline bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
