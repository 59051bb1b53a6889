// The AVI writer's speed, through Wine: frames written per second and
// megabytes per second for Motion JPEG passed through, frames per second for
// decoded pictures captioned and re-encoded as MPEG-4, and the MPEG-4
// encoder on its own. Files go to the temp folder and are deleted.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tarn/avi_writer.h>

#include "bench_timing.h"
#include "client/avi/avi_frame_writer_ex.h"
#include "engine/media/codec_registry.h"
#include "mjpeg_plugin.h"
#include "plugins/video_mjpeg/jpeg_encoder.h"
#include "plugins/video_mjpeg/mpeg4_encoder.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/frames/frame_utils.h"

namespace {

constexpr LONGLONG kT0 = 134116992000000000LL;

// A camera-like picture: smooth shading with edges every 16 pixels.
void FillPicture(BYTE* y, int stepY, BYTE* u, BYTE* v, int stepC, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            y[j * stepY + i] = static_cast<BYTE>(128 + 90 * std::sin(i / 23.0) * std::cos(j / 17.0) +
                                                 (((i / 16) + (j / 16)) % 2) * 12);
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            u[j * stepC + i] = static_cast<BYTE>(128 + (i % 64) - 32);
            v[j * stepC + i] = static_cast<BYTE>(128 + (j % 64) - 32);
        }
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Frames written per second by one writer, each frame `frame` at a new time.
double FramesPerSecond(IFrameAllocator* allocator, IFrame* frame, BOOL reencode, double seconds) {
    CAviFrameWriterEx* writer = nullptr;
    AttachNewObject(writer, new CAviFrameWriterEx(allocator));
    writer->SetReencode(reencode);
    writer->SetCaptionText(L"Benchmark");
    std::wstring path = TempFile(L"tarn_bench_avi.avi");
    writer->Start(path.c_str());
    LONGLONG time = kT0;
    double rate = CallsPerSecond(
        [&] {
            time += 400000;
            frame->GetMeta()->SetTime(time);
            if (!writer->WriteFrame(frame)) {
                std::printf("write failed\n");
                std::exit(1);
            }
            // Keep the file small: the disk is not what is measured.
            if (writer->GetBytesWritten() > (256 << 20)) {
                writer->Start(path.c_str());
                time = kT0;
            }
        },
        seconds);
    writer->Stop();
    writer->Release();
    DeleteFileW(path.c_str());
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    CMjpegPlugin plugin;
    if (!plugin.Load()) {
        std::printf("kelx_video_mjpeg.dll did not load\n");
        return 1;
    }
    IDllBase* modules[] = {plugin.Base()};
    BuildVideoCodecTable(modules, 1);
    CFrameAllocator allocator;

    const struct {
        int w, h;
    } sizes[] = {{704, 576}, {1920, 1080}};
    for (const auto& s : sizes) {
        IFrame* picture = CreateYuv420Frame(&allocator, 0, kT0, s.w, s.h, 0);
        BYTE* planes[3];
        int pitches[3];
        GetFramePlanes(picture, planes);
        GetFramePitches(picture, pitches);
        FillPicture(planes[0], pitches[0], planes[1], planes[2], pitches[1], s.w, s.h);

        CJpegEncoder jpeg;
        jpeg.SetQuality(80);
        const uint8_t* in[3] = {planes[0], planes[1], planes[2]};
        jpeg.Encode(in, pitches, s.w, s.h);
        const std::vector<uint8_t>& data = jpeg.Output();
        IFrame* mjpeg = CreateFrame(&allocator, 0, kT0, FRAME_CODEC_MJPEG, FRAME_TYPE_VIDEO_KEY, s.w, s.h,
                                    data.data(), static_cast<int>(data.size()), 0, 0, 0, 0);
        double pass = FramesPerSecond(&allocator, mjpeg, FALSE, seconds);
        std::printf("%4d x %-4d Motion JPEG pass-through: %8.0f frames/s, %7.1f MB/s (%zu-byte frames)\n", s.w,
                    s.h, pass, pass * data.size() / 1e6, data.size());
        double captioned = FramesPerSecond(&allocator, picture, TRUE, seconds);
        std::printf("%4d x %-4d captioned MPEG-4 re-encode: %6.1f frames/s\n", s.w, s.h, captioned);

        CMpeg4Encoder mpeg4;
        mpeg4.SetQuality(90);
        double alone = CallsPerSecond([&] { mpeg4.Encode(in, pitches, s.w, s.h); }, seconds);
        std::printf("%4d x %-4d MPEG-4 encoder alone:       %6.1f frames/s (%zu bytes at quality 90)\n", s.w, s.h,
                    alone, mpeg4.Output().size());
        // Noise at every pixel: the worst case for the escape-coded
        // coefficients; the capacity the library gives makes it coarser.
        for (int j = 0; j < s.h; ++j)
            for (int i = 0; i < s.w; ++i)
                planes[0][j * pitches[0] + i] = static_cast<BYTE>((i * 3 + j * 5) ^ (i / 7) ^ (j * 11));
        double noisy = CallsPerSecond(
            [&] { mpeg4.Encode(in, pitches, s.w, s.h, static_cast<size_t>(s.w) * s.h * 2 + 20000); }, seconds);
        std::printf("%4d x %-4d MPEG-4 encoder, noise:       %6.1f frames/s (%zu bytes, quantiser %d)\n", s.w, s.h,
                    noisy, mpeg4.Output().size(), mpeg4.LastQuantiser());
        mjpeg->Release();
        picture->Release();
    }
    ClearVideoCodecTable();
    return 0;
}
