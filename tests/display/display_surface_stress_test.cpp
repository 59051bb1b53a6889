// The display surface under load: decoding threads announce frames on 64
// channels while writer threads change what the camera buffers hold, and the
// window's thread changes everything else. A watchdog ends the program when
// any thread makes no progress for 30 s (a deadlock: it never recovers; on a
// loaded machine the surface's lock, which is not fair, and Wine's shared
// server and X display can keep one thread waiting for several seconds); at
// the end the GDI objects are back where they began.
#include <gtest/gtest.h>

#include <process.h>
#include <stdio.h>

#include <memory>
#include <random>
#include <vector>

#include "client/display/display_surface.h"
#include "display_test_window.h"
#include "engine/camera/camera_settings.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/imaging/paint_utils.h"
#include "surface_fixture.h"

namespace {

enum { kChannels = 64, kFrameThreads = 8, kWriterThreads = 4, kStallMs = 30000 };

int RunSeconds() {
    char text[16] = {};
    if (GetEnvironmentVariableA("TARN_STRESS_SECONDS", text, sizeof text) && atoi(text) > 0)
        return atoi(text);
    return 20;
}

// Window-thread steps the run must reach: 100 through GDI. A DirectDraw
// back-end's draw holds the surface lock far longer (this Wine converts the
// whole YUY2 picture on the CPU at every blit), so its runs name a lower
// count; the watchdog still fails any stall.
int MinWindowSteps() {
    char text[16] = {};
    if (GetEnvironmentVariableA("TARN_STRESS_MIN_STEPS", text, sizeof text) && atoi(text) > 0)
        return atoi(text);
    return 100;
}

struct Shared {
    CDisplaySurface* surface = nullptr;
    CFrameAllocator* allocator = nullptr;
    std::vector<CSimpleFrameBuffer2*> buffers;
    volatile LONG stop = 0;
    // One progress counter per thread: frame threads, writers, then the window's thread.
    volatile LONG progress[kFrameThreads + kWriterThreads + 1] = {};
    volatile LONG frames = 0, writes = 0, uiSteps = 0;
};

struct Worker {
    Shared* shared;
    int index;
};

unsigned __stdcall FrameThread(void* p) {
    Worker* w = static_cast<Worker*>(p);
    std::mt19937 random(1234u + static_cast<unsigned>(w->index));
    while (!w->shared->stop) {
        const int channel = static_cast<int>(random() % kChannels);
        w->shared->surface->OnFrame(channel, random() & 1 ? TRUE : FALSE);
        InterlockedIncrement(&w->shared->frames);
        InterlockedIncrement(&w->shared->progress[w->index]);
        // A decoder does work of its own between two frames; without a pause
        // the thread that just left the surface's lock takes it straight back
        // (critical sections are not fair) and starves the others for seconds.
        Sleep(0);
    }
    return 0;
}

unsigned __stdcall WriterThread(void* p) {
    Worker* w = static_cast<Worker*>(p);
    std::mt19937 random(99u + static_cast<unsigned>(w->index));
    static const SIZE kSizes[] = {{64, 48}, {352, 288}, {704, 576}, {176, 144}, {100, 76}, {2, 2}, {1280, 720}};
    LONGLONG time = 0;
    while (!w->shared->stop) {
        // Each writer owns the channels of its own residue, as each camera has one decoder.
        const int channel = static_cast<int>(random() % (kChannels / kWriterThreads)) * kWriterThreads +
                            (w->index - kFrameThreads);
        CSimpleFrameBuffer2* buffer = w->shared->buffers[static_cast<size_t>(channel)];
        const unsigned kind = random() % 10;
        if (kind < 7) {
            const SIZE size = kSizes[random() % (sizeof kSizes / sizeof kSizes[0])];
            const Yuv colour = {static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random())};
            StoreFrame(*buffer, SolidFrame(w->shared->allocator, size.cx, size.cy, colour, ++time));
        } else if (kind < 9) {
            StoreFrame(*buffer, CreateTextFrame(w->shared->allocator, channel, ++time, "CAMERA DISCONNECTED", 2, 0));
        } else {
            buffer->Clear();
        }
        InterlockedIncrement(&w->shared->writes);
        InterlockedIncrement(&w->shared->progress[w->index]);
        Sleep(0);
    }
    return 0;
}

struct Watchdog {
    Shared* shared;
    static unsigned __stdcall Main(void* p) {
        Shared* shared = static_cast<Watchdog*>(p)->shared;
        const int n = kFrameThreads + kWriterThreads + 1;
        LONG last[n];
        DWORD since[n];
        for (int i = 0; i < n; ++i) {
            last[i] = shared->progress[i];
            since[i] = GetTickCount();
        }
        while (!shared->stop) {
            Sleep(200);
            const DWORD now = GetTickCount();
            for (int i = 0; i < n; ++i) {
                if (shared->progress[i] != last[i]) {
                    last[i] = shared->progress[i];
                    since[i] = now;
                } else if (!shared->stop && now - since[i] > kStallMs) {
                    fprintf(stderr, "STALL: thread %d (%s) made no progress for %lu ms; ms since each thread's last step:",
                            i, i < kFrameThreads ? "OnFrame" : i < kFrameThreads + kWriterThreads ? "writer" : "window",
                            static_cast<unsigned long>(now - since[i]));
                    for (int j = 0; j < n; ++j)
                        fprintf(stderr, " %lu", static_cast<unsigned long>(now - since[j]));
                    fprintf(stderr, "\n");
                    fflush(stderr);
                    TerminateProcess(GetCurrentProcess(), 3);
                }
            }
        }
        return 0;
    }
};

}  // namespace

TEST(DisplaySurfaceStress, EightFrameThreadsWritersAndTheWindowThread) {
    InitPalette();
    CTestWindow window(640, 480);
    CFrameAllocator allocator;
    std::vector<std::unique_ptr<CSimpleFrameBuffer2>> buffers;
    std::vector<std::unique_ptr<CCameraSettings>> settings;
    for (int i = 0; i < kChannels; ++i) {
        buffers.emplace_back(new CSimpleFrameBuffer2);
        settings.emplace_back(new CCameraSettings(nullptr));
        settings.back()->SetFlags(7);   // caption, time and date, frame rate
        settings.back()->SetLevelA(i % 10);
        settings.back()->SetValueC(i % 3);   // letterbox
    }
    const CDisplayPatternList patterns = PatternList({{1, 1}, {2, 2}, {8, 8}, {4, 4}, {3, 3}});
    CRecordingFactory factory;
    // The run is made with each display type its registration names.
    char type[16] = {};
    if (GetEnvironmentVariableA("TARN_DISPLAY_TYPE", type, sizeof type))
        factory.SetType(atoi(type));
    const RECT full = {0, 0, 640, 480};

    // One warm-up life of a back-end before counting, so that what GDI keeps
    // once per process (stock objects, font cache) is counted in both.
    {
        CDisplaySurface warm(&patterns);
        warm.SetFactory(&factory);
        warm.SetBitmap(SolidBitmap(16, 16, RGB(1, 2, 3)));
        warm.SetWindow(window.Get(), &full);
        warm.SetShown(TRUE);
        warm.SetEnabled(TRUE);
        warm.RedrawAll();
        warm.SetWindow(nullptr, nullptr);
    }
    const int gdiBefore = CountGdiObjects();

    {
        CDisplaySurface surface(&patterns);
        surface.SetName("display0");
        surface.SetRateFormat("%d");
        surface.SetFactory(&factory);
        surface.SetBitmap(SolidBitmap(16, 16, RGB(60, 60, 60)));
        Shared shared;
        shared.surface = &surface;
        shared.allocator = &allocator;
        for (int i = 0; i < kChannels; ++i) {
            shared.buffers.push_back(buffers[static_cast<size_t>(i)].get());
            surface.SetChannelSettings(i, settings[static_cast<size_t>(i)].get());
            surface.SetChannelBuffer(i, buffers[static_cast<size_t>(i)].get(), 0);
        }
        surface.SetGroupCameraCount(0, 32);
        surface.SetGroupCameraCount(1, 32);
        surface.SetGroupMask(0, 0xFFFFFFFF);
        surface.SetGroupMask(1, 0xFFFFFFFF);
        surface.SetWindow(window.Get(), &full);
        surface.SetShown(TRUE);
        surface.SetEnabled(TRUE);
        surface.SetCurrentLayout(4);   // the 8 x 8 pattern

        std::vector<Worker> workers;
        for (int i = 0; i < kFrameThreads + kWriterThreads; ++i)
            workers.push_back(Worker{&shared, i});
        std::vector<HANDLE> threads;
        for (int i = 0; i < kFrameThreads + kWriterThreads; ++i)
            threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(
                nullptr, 0, i < kFrameThreads ? &FrameThread : &WriterThread, &workers[static_cast<size_t>(i)], 0,
                nullptr)));
        Watchdog dog{&shared};
        HANDLE watchdog = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Watchdog::Main, &dog, 0, nullptr));

        std::mt19937 random(7);
        static const RECT kSizes[] = {{0, 0, 640, 480}, {0, 0, 320, 240}, {1, 1, 639, 479}, {0, 0, 201, 150},
                                      {0, 0, 0, 0}};
        const DWORD start = GetTickCount();
        const DWORD runMs = static_cast<DWORD>(RunSeconds()) * 1000;
        // The run lasts its time and, on a machine slowed by other work, goes on
        // until every kind of thread has done its share (the window thread its
        // steps, the frame threads and writers their thousand calls), up to
        // three times as long.
        const auto sharesDone = [&] {
            return shared.uiSteps > MinWindowSteps() && shared.frames > 1000 && shared.writes > 1000;
        };
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= 3 * runMs || (elapsed >= runMs && sharesDone())) break;
            const int step = static_cast<int>(random() % 14);
            const int channel = static_cast<int>(random() % kChannels);
            switch (step) {
            case 0: surface.SetCurrentLayout(random() % 2 ? 4 : static_cast<int>(random() % surface.GetLayoutCount())); break;
            case 1: surface.ToggleSingleView(); break;
            case 2: surface.EnterSingleView(); break;
            case 3: surface.PutChannelInCell(channel, static_cast<int>(random() % 64)); break;
            case 4: surface.SelectChannel(channel); break;
            case 5: surface.SetHighlightChannel(random() % 4 ? channel : -1); break;
            case 6: {
                CViewAdjust adjust;
                const LONG a = static_cast<LONG>(random() % 10001), b = static_cast<LONG>(random() % 10001);
                const RECT region = {a, b, static_cast<LONG>(random() % 10001), static_cast<LONG>(random() % 10001)};
                if (random() % 3)
                    adjust.SetRegion(&region);
                surface.SetViewAdjust(channel, adjust);
                break;
            }
            case 7: {
                const RECT& size = kSizes[random() % (sizeof kSizes / sizeof kSizes[0])];
                surface.SetWindow(IsRectEmpty(&size) ? nullptr : window.Get(), &size);
                break;
            }
            case 8: surface.SetShown(random() % 8 ? TRUE : FALSE); break;
            case 9: surface.SetEnabled(random() % 8 ? TRUE : FALSE); break;
            case 10: surface.RedrawAll(); break;
            case 11: surface.SetGroupMask(static_cast<int>(random() % 2), random() % 4 ? 0xFFFFFFFF : random()); break;
            case 12: surface.RedrawChannel(channel, random() & 1); break;
            default: {
                RECT rect;
                surface.GetChannelRect(&rect, channel);
                surface.ChannelAtPoint(POINT{static_cast<LONG>(random() % 640), static_cast<LONG>(random() % 480)});
                CDisplayCellMap map(1);
                surface.GetCellMap(&map);
                break;
            }
            }
            InterlockedIncrement(&shared.uiSteps);
            InterlockedIncrement(&shared.progress[kFrameThreads + kWriterThreads]);
            CTestWindow::Pump();
        }
        InterlockedExchange(&shared.stop, 1);
        // A thread caught in a deadlock never ends; the watchdog has stopped
        // looking, so this wait is bounded too.
        if (WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, kStallMs) ==
            WAIT_TIMEOUT) {
            fprintf(stderr, "STALL: the frame threads and writers did not end within %d ms of the stop\n", kStallMs);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        for (HANDLE t : threads)
            CloseHandle(t);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
        printf("frames announced %ld, buffer writes %ld, window steps %ld, back-ends made %d\n", shared.frames,
               shared.writes, shared.uiSteps, factory.created);
        EXPECT_GT(shared.frames, 1000);
        EXPECT_GT(shared.writes, 1000);
        EXPECT_GT(shared.uiSteps, MinWindowSteps());
        surface.SetWindow(nullptr, nullptr);
        EXPECT_FALSE(surface.HasDisplay());
        EXPECT_TRUE(factory.live.empty()) << "every back-end made was released";
    }
    for (auto& buffer : buffers)
        buffer->Clear();
    EXPECT_EQ(0, allocator.GetInUseCount());
    CTestWindow::Pump();
    EXPECT_EQ(gdiBefore, CountGdiObjects()) << "GDI objects before and after";
}
