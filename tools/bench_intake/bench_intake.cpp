// Intake benchmark: the test server sends 704 x 576 Motion JPEG pictures at
// 25 frames/s to 1 and to 32 cameras over one loopback video link; each
// camera's intake decodes them on the worker pool with the sample plug-in.
// Prints the decoded frames per second, the time from a message's arrival on
// the link to its decoded notification (median, 99th percentile) and the
// process's CPU time per decoded frame (every thread: link reader, pool,
// notifiers), beside the plug-in's bare decode time on the same picture.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/media/codec_registry.h"
#include "engine/media/video_process.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/notify/notify_callback_ex.h"
#include "runtime/frames/simple_frame_buffer2.h"
#include "runtime/tasks/task_thread_pool.h"

#include "bench_callback.h"
#include "live_frames.h"
#include "jpeg_pattern.h"
#include "mjpeg_bench_start.h"
#include "mjpeg_plugin.h"
#include "test_server_client.h"
#include "video_link_reader.h"

namespace {

constexpr int kWidth = 704, kHeight = 576, kFps = 25, kMaxCameras = 32;
constexpr int kMaxFrames = 4096;

// User and kernel time of the whole process so far, in ms.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto ms = [](const FILETIME& t) {
        return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// One camera: arrival times by sequence number, filled by the link thread;
// the frame notifier notes which sequence the worker is on, the decoded
// notifier takes the latency.
struct CBenchCamera {
    struct Received final : CBenchCallback {
        CBenchCamera* camera;
        void OnFrame(IFrame* frame) override {
            // The sequence number sits in a comment segment right after SOI.
            if (frame)
                camera->current = SequenceOf(frame->GetData(), frame->GetSize());
            camera->workStart = Now();
        }
    } received;
    struct Decoded final : CBenchCallback {
        CBenchCamera* camera;
        void OnFrame(IFrame* frame) override {
            int seq = camera->current;
            if (frame && seq >= 0 && seq < kMaxFrames && camera->arrival[seq]) {
                LONGLONG now = Now();
                camera->latencies.push_back(now - camera->arrival[seq]);
                camera->work.push_back(now - camera->workStart);
                InterlockedIncrement(&camera->decodedCount);
            }
        }
    } decoded;

    explicit CBenchCamera(int index) : index(index) {
        received.camera = this;
        decoded.camera = this;
        frameNotify.Register(&received, nullptr, 0);
        decodedNotify.Register(&decoded, nullptr, 0);
    }
    ~CBenchCamera() {
        frameNotify.Unregister(&received, nullptr, 0);
        decodedNotify.Unregister(&decoded, nullptr, 0);
    }

    int index;
    CNotifyCallbackEx frameNotify;
    CNotifyCallbackEx decodedNotify;
    CSimpleFrameBuffer2 buffer;
    LONGLONG arrival[kMaxFrames] = {};
    int current = -1;                 // worker thread only
    LONGLONG workStart = 0;           // worker thread only
    std::vector<LONGLONG> latencies;  // worker thread only (one frame task at a time)
    std::vector<LONGLONG> work;       // frame notification to decoded notification
    volatile LONG decodedCount = 0;
};


void Report(const char* what, int cameras, double seconds, std::vector<LONGLONG> latencies, LONG sent,
            double cpuMs, std::vector<LONGLONG> work) {
    double perMs = TicksPerMs();
    std::sort(work.begin(), work.end());
    double workMedian = work.empty() ? 0 : work[work.size() / 2] / perMs;
    std::sort(latencies.begin(), latencies.end());
    double median = latencies.empty() ? 0 : latencies[latencies.size() / 2] / perMs;
    double p99 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] / perMs;
    printf("%-28s %2d camera(s): %7.1f frames/s decoded (%ld sent, %zu decoded), arrival to decoded: "
           "median %6.2f ms, 99th %6.2f ms; CPU %.2f ms a decoded frame, of it on the worker %.2f ms "
           "(median, decode and frame copy)\n",
           what, cameras, latencies.size() / seconds, sent, latencies.size(), median, p99,
           latencies.empty() ? 0.0 : cpuMs / latencies.size(), workMedian);
}

void RunStream(IFrameAllocator* allocator, ITaskQueue* pool, TestServerDirector& director, int& links, int cameras,
               double seconds, const std::vector<BYTE>& jpeg) {
    std::vector<std::unique_ptr<CBenchCamera>> parts;
    std::vector<std::unique_ptr<CVideoProcess>> intakes;
    for (int c = 0; c < cameras; ++c) {
        parts.emplace_back(new CBenchCamera(c));
        intakes.emplace_back(new CVideoProcess({c, &parts[c]->frameNotify, &parts[c]->decodedNotify, &parts[c]->buffer},
                                               pool, allocator));
    }
    int frame = 0;
    CVideoLinkReader reader([&](int camera, const BYTE* payload, int length) {
        if (camera < cameras && length >= 21 + 16) {
            int seq = payload[21 + 8 + 6] | (payload[21 + 8 + 7] << 8);
            if (seq >= 0 && seq < kMaxFrames)
                parts[camera]->arrival[seq] = Now();
            intakes[camera]->OnLiveFrame(payload, length);
        }
    });
    if (!reader.Connect(director.VideoPort())) {
        printf("cannot connect the video link\n");
        return;
    }
    int link = director.WaitLink("video", ++links);
    int frames = std::min(kMaxFrames - 1, static_cast<int>(seconds * kFps));
    LONGLONG start = Now();
    double cpuStart = ProcessCpuMs();
    double perMs = TicksPerMs();
    for (frame = 0; frame < frames; ++frame) {
        // One write per tick with a frame for every camera.
        std::vector<BYTE> burst;
        std::vector<BYTE> numbered = WithSequence(jpeg, frame, kWidth, kHeight);
        for (int c = 0; c < cameras; ++c)
            AppendFramed(burst, c, numbered);
        director.Call("raw " + std::to_string(link) + " " + HexOf(burst.data(), burst.size()));
        LONGLONG due = start + static_cast<LONGLONG>((frame + 1) * 1000.0 / kFps * perMs);
        while (Now() < due)
            Sleep(1);
    }
    // Let the queues drain.
    LONGLONG end = Now();
    for (int wait = 0; wait < 200; ++wait) {
        LONG done = 0;
        for (auto& p : parts)
            done += p->decodedCount;
        if (done >= frames * cameras)
            break;
        Sleep(10);
    }
    double elapsed = (Now() - start) / perMs / 1000.0;
    double cpuMs = ProcessCpuMs() - cpuStart;
    (void)end;
    reader.Stop();
    intakes.clear();
    std::vector<LONGLONG> all, work;
    for (auto& p : parts) {
        all.insert(all.end(), p->latencies.begin(), p->latencies.end());
        work.insert(work.end(), p->work.begin(), p->work.end());
    }
    Report("through the intake", cameras, elapsed, all, frames * cameras, cpuMs, work);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = BenchSeconds(argc, argv);
    CMjpegPlugin plugin;
    std::vector<BYTE> jpeg;
    if (!StartMjpegBench(plugin, kWidth, kHeight, jpeg))
        return 1;
    printf("# %d x %d Motion JPEG, %zu bytes a picture, %d frames/s per camera, %.1f s per run\n", kWidth, kHeight,
           jpeg.size(), kFps, seconds);

    // Bare decode speed of the plug-in on one thread.
    {
        VVideoDecoder* decoder = plugin.Factory()->CreateDecoder(2, kWidth, kHeight);
        BYTE* planes[3];
        int steps[3], a, b, d;
        int n = 0;
        LONGLONG start = Now();
        double perMs = TicksPerMs();
        while ((Now() - start) / perMs < 1000 * std::min(seconds, 2.0)) {
            decoder->Decode(jpeg.data(), static_cast<int>(jpeg.size()), planes, steps, &a, &b, &d);
            ++n;
        }
        double ms = (Now() - start) / perMs;
        printf("%-28s            : %7.1f frames/s (%.2f ms a picture, one thread)\n", "plug-in decode alone",
               n * 1000.0 / ms, ms / n);
        decoder->Release();
    }

    CFrameAllocator allocator;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    CTaskThreadPool pool(nullptr, static_cast<int>(info.dwNumberOfProcessors), 20000);
    pool.Start();
    TestServerDirector director;
    director.m_pump = false;
    if (!director.Connect()) {
        printf("no test server: %s\n", director.LastError().c_str());
        return 1;
    }
    int links = 0;
    for (int cameras : {1, kMaxCameras})
        RunStream(&allocator, &pool, director, links, cameras, seconds, jpeg);
    pool.Stop();
    ClearVideoCodecTable();
    WSACleanup();
    return 0;
}
