// Video view benchmark: a whole client connected to the test recording
// server, which sends 704 x 576 Motion JPEG pictures at 25 frames/s to 16 and
// to 32 cameras of server 0 over its video link; the cameras decode them on
// the worker pool with the sample plug-in. Each run goes once without a view
// and once with a video view (GDI back-end) of the 4 x 4 layout, whose
// window draws channels 0..15 on the decoding threads.
//
// Prints the frames decoded and drawn per second and the time from a
// picture's arrival (taken just before the test server is asked to write the
// burst that carries it, so it includes the write over loopback) to its decoded notification, which the view's callback,
// registered earlier on the same notifier, has drawn by then (median, 99th
// percentile), over the channels the view shows.
//   bench_view.exe [seconds per run]
#include <winsock2.h>
#include <windows.h>

#include <tarn/video_view.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_callback.h"
#include "live_frames.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/media/codec_registry.h"
#include "engine/server/appc.h"
#include "engine/server/appc_core.h"
#include "jpeg_pattern.h"
#include "mjpeg_bench_start.h"
#include "mjpeg_plugin.h"
#include "test_client.h"

namespace {

constexpr int kWidth = 704, kHeight = 576, kFps = 25, kMaxFrames = 4096, kShown = 16;

LONGLONG g_sent[kMaxFrames];   // when the burst with picture `seq` was written

// One camera's notifications, both on the worker that runs its frames (one
// at a time per camera): the frame notification names the picture, the
// decoded one takes its latency.
struct CBenchCamera {
    struct Received final : CBenchCallback {
        CBenchCamera* camera;
        void OnFrame(IFrame* frame) override {
            // The sequence number sits in a comment segment right after SOI.
            if (frame)
                camera->current = SequenceOf(frame->GetData(), frame->GetSize());
        }
    } received;
    struct Decoded final : CBenchCallback {
        CBenchCamera* camera;
        void OnFrame(IFrame* frame) override {
            const int seq = camera->current;
            if (frame && frame->GetMeta() && frame->GetMeta()->GetType() == 16 && seq >= 0 && seq < kMaxFrames &&
                g_sent[seq]) {
                camera->latencies.push_back(Now() - g_sent[seq]);
                InterlockedIncrement(&camera->decodedCount);
            }
        }
    } decoded;

    explicit CBenchCamera(CAppcCoreVideoCamera* of) : camera(of) {
        received.camera = this;
        decoded.camera = this;
        camera->FrameNotifier().Register(&received, nullptr, 0);
        camera->DecodedFrameNotifier().Register(&decoded, nullptr, 0);
    }
    ~CBenchCamera() {
        camera->FrameNotifier().Unregister(&received, nullptr, 0);
        camera->DecodedFrameNotifier().Unregister(&decoded, nullptr, 0);
    }

    CAppcCoreVideoCamera* camera;
    int current = -1;
    std::vector<LONGLONG> latencies;
    volatile LONG decodedCount = 0;
};


void PumpUntilTick(LONGLONG due) {
    while (Now() < due) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        PumpMessages();
    }
}

void Run(CTestClient& client, TestServerDirector& director, int link, HWND parent, int cameras, bool withView,
         double seconds, const std::vector<BYTE>& jpeg) {
    ITarnVideoView* view = nullptr;
    if (withView) {
        client.client->CreateVideoView(&view, parent, 5, nullptr);
        if (!view) {
            printf("no view\n");
            return;
        }
        RECT area;
        GetClientRect(parent, &area);
        MoveWindow(view->GetHwnd(), 0, 0, area.right, area.bottom, TRUE);
        ShowWindow(view->GetHwnd(), SW_SHOWNA);
        view->SetLayout(5);   // 4 x 4: channels 0..15
        PumpUntilTick(Now() + static_cast<LONGLONG>(200 * TicksPerMs()));
    }
    if (client.Server(0)->GetState() != 3)
        printf("server 0 is not connected (state %d)\n", client.Server(0)->GetState());
    std::vector<std::unique_ptr<CBenchCamera>> parts;
    CAppcCore* core = client.Object()->Engine()->GetCore();
    for (int c = 0; c < cameras; ++c)
        parts.emplace_back(new CBenchCamera(core->GetCamera(0, c)));
    memset(g_sent, 0, sizeof g_sent);

    const int frames = std::min(kMaxFrames - 1, static_cast<int>(seconds * kFps));
    const double perMs = TicksPerMs();
    const LONGLONG start = Now();
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<BYTE> burst;
        const std::vector<BYTE> numbered = WithSequence(jpeg, frame, kWidth, kHeight);
        for (int c = 0; c < cameras; ++c)
            AppendFramed(burst, c, numbered);
        g_sent[frame] = Now();
        director.Call("raw " + std::to_string(link) + " " + HexOf(burst.data(), burst.size()));
        PumpUntilTick(start + static_cast<LONGLONG>((frame + 1) * 1000.0 / kFps * perMs));
    }
    for (int wait = 0; wait < 300; ++wait) {
        LONG done = 0;
        for (auto& p : parts)
            done += p->decodedCount;
        if (done >= frames * cameras)
            break;
        PumpUntilTick(Now() + static_cast<LONGLONG>(10 * perMs));
    }
    const double elapsed = (Now() - start) / perMs / 1000.0;
    LONG decoded = 0;
    std::vector<LONGLONG> shown;
    for (int c = 0; c < cameras; ++c) {
        decoded += parts[c]->decodedCount;
        if (c < kShown)
            shown.insert(shown.end(), parts[c]->latencies.begin(), parts[c]->latencies.end());
    }
    if (getenv("TARN_BENCH_DETAIL")) {   // decoded frames per camera
        for (int c = 0; c < cameras; ++c)
            printf(" %ld", parts[c]->decodedCount);
        printf("\n");
    }
    std::sort(shown.begin(), shown.end());
    const double median = shown.empty() ? 0 : shown[shown.size() / 2] / perMs;
    const double p99 = shown.empty() ? 0 : shown[std::min(shown.size() - 1, shown.size() * 99 / 100)] / perMs;
    printf("%2d cameras, %-14s: %7.1f frames/s decoded (%d sent), %7.1f frames/s drawn; arrival to %s "
           "(channels 0..15): median %6.2f ms, 99th %6.2f ms\n",
           cameras, withView ? "4 x 4 view" : "no view", decoded / elapsed, frames * cameras,
           withView ? shown.size() / elapsed : 0.0, withView ? "drawn" : "decoded", median, p99);
    parts.clear();
    if (view)
        view->Release();
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    double seconds = BenchSeconds(argc, argv);
    CMjpegPlugin plugin;
    std::vector<BYTE> jpeg;
    if (!StartMjpegBench(plugin, kWidth, kHeight, jpeg))
        return 1;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    printf("# %d x %d Motion JPEG, %zu bytes a picture, %d frames/s per camera, %.1f s per run, %lu processors\n",
           kWidth, kHeight, jpeg.size(), kFps, seconds, info.dwNumberOfProcessors);

    TestServerDirector director;
    if (!director.Connect()) {
        printf("no test server: %s\n", director.LastError().c_str());
        return 1;
    }
    director.Call("login-reset");
    int status = 0;
    {
        CTestClient client(static_cast<int>(info.dwNumberOfProcessors));
        if (!client.Connect(director, 0, "live=0xffffffff")) {
            printf("server 0 did not connect\n");
            status = 1;
        } else {
            const int link = NewestLink(director, "video");
            // Status messages once a second, as a server sends them: without
            // them the connection's data watchdog marks every camera stale.
            director.Call("chatter " + std::to_string(NewestLink(director, "control")) + " 1000 43 ffffffff" +
                          std::string(48, '0'));
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "TarnBenchView";
            RegisterClassA(&wc);
            HWND parent = CreateWindowExA(0, wc.lpszClassName, "bench", WS_POPUP, 0, 0, 1280, 960, nullptr, nullptr,
                                          wc.hInstance, nullptr);
            ShowWindow(parent, SW_SHOWNA);
            for (int cameras : {16, 32})
                for (bool withView : {false, true})
                    Run(client, director, link, parent, cameras, withView, seconds, jpeg);
            DestroyWindow(parent);
            client.Server(0)->Disconnect();
        }
    }
    ClearVideoCodecTable();
    WSACleanup();
    return status;
}
