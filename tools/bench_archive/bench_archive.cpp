// Archive benchmark: an engine tree with its real cameras connects for
// archive access to the test server, whose camera 0 holds 150 Motion JPEG
// pictures 40 ms apart, a 10-s gap, then 50 more. Prints the intervals
// between decoded archive pictures while playing at normal, double and
// fastest speed (mean and percentiles), the wait across the gap, and the CPU
// time of the browser's timer thread while open and idle, while a seek reply
// is held back 500 ms and while playing past the last recording.
#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/tarn_arch_browser.h"
#include "engine/camera/appc_core_video.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/media/codec_registry.h"
#include "engine/server/appc.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_network.h"
#include "engine/server/engine_seams.h"
#include "runtime/frames/frame_allocator.h"
#include <tarn/frames.h>
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"

#include "mjpeg_plugin.h"
#include "test_server_client.h"
#include "uncounted_unknown.h"

namespace {

const int64_t kSecond = 10000000;
const int64_t kStep = kSecond / 25;

using StandInClient = CUncountedUnknown<IUnknown>;

// QueryPerformanceCounter of every decoded picture of camera 0.
class PictureClock final : public CUncountedUnknown<ICallbackEx> {
public:
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown* frame, DWORD, DWORD, DWORD, DWORD) override {
        if (!frame) return 0;
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        CCriticalSectionLock hold(m_lock);
        m_times.push_back(t.QuadPart);
        m_frameTimes.push_back(static_cast<IFrame*>(frame)->GetMeta()->GetTime());
        return 0;
    }
    // When the picture recorded at `time` was decoded (0: not seen).
    LONGLONG DecodedAt(int64_t time) {
        CCriticalSectionLock hold(m_lock);
        for (size_t k = 0; k < m_frameTimes.size(); ++k)
            if (m_frameTimes[k] == time) return m_times[k];
        return 0;
    }
    std::vector<LONGLONG> Take() {
        CCriticalSectionLock hold(m_lock);
        std::vector<LONGLONG> out;
        out.swap(m_times);
        m_frameTimes.clear();
        return out;
    }

private:
    CCriticalSection m_lock;
    std::vector<LONGLONG> m_times;
    std::vector<int64_t> m_frameTimes;   // the recorded time of each
};

double ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& t) {
        return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

void PrintIntervals(const char* what, const std::vector<LONGLONG>& times, double ticksPerMs) {
    std::vector<double> gaps;
    for (size_t k = 1; k < times.size(); ++k) gaps.push_back((times[k] - times[k - 1]) / ticksPerMs);
    if (gaps.empty()) {
        printf("%-14s no pictures\n", what);
        return;
    }
    double sum = 0;
    for (double g : gaps) sum += g;
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted[static_cast<size_t>(p * (sorted.size() - 1))]; };
    printf("%-14s %3zu intervals: mean %7.2f ms  p10 %7.2f  p50 %7.2f  p90 %7.2f  p99 %7.2f  max %8.2f\n", what,
           gaps.size(), sum / gaps.size(), pct(0.10), pct(0.50), pct(0.90), pct(0.99), sorted.back());
}

}  // namespace

int main() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double ticksPerMs = frequency.QuadPart / 1000.0;

    CMjpegPlugin plugin;
    if (!plugin.Load()) {
        printf("no kelx_video_mjpeg.dll beside the program\n");
        return 1;
    }
    IDllBase* modules[] = {plugin.Base()};
    BuildVideoCodecTable(modules, 1);
    TestServerDirector director;
    if (!director.Connect()) {
        printf("no test server: %s\n", director.LastError().c_str());
        return 1;
    }
    director.Call("login-reset");
    director.Call("archive-clear");
    const int64_t today = _strtoi64(director.Call("archive-today").c_str(), nullptr, 10);
    const int64_t t0 = today + 10 * 3600 * kSecond;
    director.Call("archive-add 0 " + std::to_string(t0) + " 200 " + std::to_string(kStep) +
                  " key_every=10 gap_at=150 gap=" + std::to_string(10 * kSecond) + " width=320 height=240");
    const std::string login = " plain user=operator password=secret pv=25 archive=0x1 live=0x1";
    director.Call("login video" + login);
    director.Call("login control" + login);

    {
        SetEngineSeams(CEngineSeams());
        StandInClient client;
        CTarnTaskQueue scheduler(nullptr);
        CTaskThreadPool pool(nullptr, 4, 20000);
        CFrameAllocator allocator;
        CAppEnvironment env;
        pool.Start();
        env.uiScheduler = &scheduler;
        env.workerPool = &pool;
        env.frameAllocator = &allocator;
        std::unique_ptr<CAppc> appc(new CAppc(&env, reinterpret_cast<ITarnClient*>(&client)));
        appc->Start();
        CAppcCoreConnection* connection = appc->GetCore()->GetNetwork()->GetConnection(0);
        ITarnServer* server = connection->GetInterface();
        CTarnArchBrowser& facade = connection->GetArchFacade();
        CArchBrowser& browser = facade.Browser();
        CAppcCoreVideoCamera* camera = connection->GetParts().GetCamera(0);
        PictureClock pictures;
        camera->DecodedFrameNotifier().Register(&pictures, nullptr, 0);

        BSTR host = SysAllocString(L"127.0.0.1"), user = SysAllocString(L"operator"),
             password = SysAllocString(L"secret");
        server->Connect(host, director.VideoPort(), user, password, 2, 1);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
        if (!PumpUntil([&] { return server->GetState() == TARN_SERVER_CONNECTED; }, 10000)) {
            printf("could not connect\n");
            return 1;
        }
        // The links hear from the server every second, as from a real one,
        // so no silence ends the connection during the long waits.
        int video = 0, control = 0;
        {
            std::string reply;
            std::vector<std::string> lines;
            director.Try("links", &reply, &lines);
            for (const std::string& l : lines) {
                int id = 0;
                char kind[32] = {};
                if (sscanf(l.c_str(), "link %d %31s", &id, kind) != 2) continue;
                if (std::string(kind) == "video") video = id;
                if (std::string(kind) == "control") control = id;
            }
        }
        director.Call("chatter " + std::to_string(video) + " 1000 7 0000000000000000");
        director.Call("chatter " + std::to_string(control) + " 1000 43 " + std::string(56, '0'));
        CCameraStateView& view = camera->GetView();
        const LONGLONG entry = view.AddView();
        view.SetFlagB(entry, FALSE);
        view.SetFlagB(entry, TRUE);
        PumpUntil([&] { return browser.GetCameraMask() == 1 && !facade.IsBusy(); }, 10000);
        const HANDLE thread = browser.GetTimerThreadHandle();

        double cpu = ThreadCpuMs(thread);
        PumpFor(2000);
        printf("timer thread CPU, open and idle for 2 s:        %8.2f ms\n", ThreadCpuMs(thread) - cpu);

        director.Call("archive-fault seek_delay_ms=500");
        cpu = ThreadCpuMs(thread);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        facade.Seek(-1, t0);
        PumpUntil([&] { return !facade.IsBusy(); }, 10000);
        QueryPerformanceCounter(&b);
        printf("timer thread CPU, seek reply held back 500 ms:  %8.2f ms over %.0f ms\n", ThreadCpuMs(thread) - cpu,
               (b.QuadPart - a.QuadPart) / ticksPerMs);
        director.Call("archive-fault reset");

        struct Speed {
            const char* name;
            int (STDMETHODCALLTYPE CTarnArchBrowser::*play)();
            int64_t until;   // the position that ends the run
        };
        const Speed speeds[] = {{"normal", &CTarnArchBrowser::Play, t0 + 140 * kStep},
                                {"double speed", &CTarnArchBrowser::PlayDoubleSpeed, t0 + 140 * kStep},
                                {"fastest", &CTarnArchBrowser::PlayFastest, t0 + 140 * kStep}};
        for (const Speed& s : speeds) {
            facade.Seek(-1, t0);
            PumpUntil([&] { return !facade.IsBusy(); }, 10000);
            PumpFor(200);
            pictures.Take();
            (facade.*s.play)();
            PumpUntil([&] { return facade.GetPosition() >= s.until; }, 30000);
            facade.Stop();
            PrintIntervals(s.name, pictures.Take(), ticksPerMs);
        }

        // Across the 10-s gap (the wait is capped at 4 s), then past the end.
        facade.Seek(-1, t0 + 148 * kStep);
        PumpUntil([&] { return !facade.IsBusy(); }, 10000);
        PumpFor(200);
        pictures.Take();
        facade.Play();
        PumpUntil([&] { return facade.GetPosition() >= t0 + 152 * kStep + 10 * kSecond; }, 20000);
        PumpFor(200);
        const LONGLONG before = pictures.DecodedAt(t0 + 149 * kStep);
        const LONGLONG after = pictures.DecodedAt(t0 + 150 * kStep + 10 * kSecond);
        if (before && after)
            printf("wait across the 10-s gap:                       %8.2f ms\n", (after - before) / ticksPerMs);
        else
            printf("wait across the 10-s gap: pictures missing (%s, %s)\n", before ? "seen" : "none",
                   after ? "seen" : "none");
        pictures.Take();
        PumpUntil([&] { return facade.GetPosition() >= t0 + 199 * kStep + 10 * kSecond; }, 20000);
        PumpFor(300);
        cpu = ThreadCpuMs(thread);
        QueryPerformanceCounter(&a);
        PumpFor(2000);
        QueryPerformanceCounter(&b);
        printf("timer thread CPU, playing past the last recording: %8.2f ms over %.0f ms\n",
               ThreadCpuMs(thread) - cpu, (b.QuadPart - a.QuadPart) / ticksPerMs);
        facade.Stop();

        camera->DecodedFrameNotifier().Unregister(&pictures, nullptr, 0);
        server->Disconnect();
        appc->Stop();
        appc.reset();
        pool.Stop();
    }
    ClearVideoCodecTable();
    WSACleanup();
    return 0;
}
