// Display surface benchmark: the whole drawing path of a video window.
// 64 cells of 704 x 576 pictures in an 8 x 8 layout of a 1280 x 960 window,
// each channel offered 25 frames/s (1600 frames/s in all) by 8 driving
// threads in place of the decoding worker pool: each frame is stored in the
// channel's camera buffer (SetFrame) and announced to the surface (OnFrame),
// which draws it through the back-end of the display type (GDI unless
// --type names another; the back-end the factory chose is named). With
// --cif: 16 cells of 352 x 288 in 4 x 4 (400 frames/s). Then the same threads, at the same
// pace, draw each frame the plain way: the whole 704 x 576 picture converted
// to BGR and stretched into the cell with StretchDIBits, one draw at a time
// as the surface does.
//
// Prints per path: drawn frames/s, CPU per drawn frame (this process, and
// Xvfb's when TARN_XVFB_PID names it), and the time of one announcement
// (OnFrame alone, surface lock wait included) or one plain draw (lock wait
// included): median and 99th percentile.
//   bench_display_surface.exe [seconds per run, default 10] [--type N] [--cif]
// (tools/bench_display/run.sh surface [seconds] [--type N] [--cif];
//  tools/bench_display/run.sh dx [seconds]: types 5, 3 and 0, both sizes)
#include <windows.h>
#include <mmsystem.h>
#include <process.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/display/display_cell_map.h"
#include "client/display/display_factory.h"
#include "client/display/display_pattern_list.h"
#include "client/display/display_surface.h"
#include "engine/camera/camera_settings.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/imaging/picture_convert.h"

#include "bench_support.h"

namespace {

constexpr int kFps = 25, kThreads = 8, kWindowWidth = 1280, kWindowHeight = 960;

// What one run draws: 64 cells of 704 x 576 in 8 x 8 by default, 16 CIF
// cells in 4 x 4 with --cif; the display type of the factory (GDI unless
// --type names another).
struct Setup {
    int width = 704, height = 576, channels = 64, columns = 8;
    int type = 5;
};
Setup g_setup;
constexpr int kPictures = 8;   // distinct pictures the channels cycle through

LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double TicksPerMs() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart / 1000.0;
}

// A picture with a diagonal luma ramp and flat chroma, different per index.
IFrame* MakePicture(IFrameAllocator* allocator, int index) {
    IFrame* frame = CreateYuv420Frame(allocator, 0, 1, g_setup.width, g_setup.height, 0);
    BYTE* y = frame->GetData();
    for (int row = 0; row < g_setup.height; ++row)
        for (int col = 0; col < g_setup.width; ++col)
            y[row * g_setup.width + col] = static_cast<BYTE>(row + col + index * 30);
    memset(y + g_setup.width * g_setup.height, 60 + index * 16, g_setup.width * g_setup.height / 4);
    memset(y + g_setup.width * g_setup.height * 5 / 4, 200 - index * 16, g_setup.width * g_setup.height / 4);
    return frame;
}

// Counts the cells the back-end was given a picture for.
class CCountingDisplay final : public IDisplayVideo {
public:
    explicit CCountingDisplay(IDisplayVideo* real) : m_real(real) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return m_real->QueryInterface(iid, out); }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    BOOL STDMETHODCALLTYPE Init() override { return m_real->Init(); }
    void STDMETHODCALLTYPE Close() override { m_real->Close(); }
    void STDMETHODCALLTYPE FillBackground() override { m_real->FillBackground(); }
    void STDMETHODCALLTYPE DrawCell(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                                    const DisplayCellInfo* info) override {
        if (planes[0] && width > 0)
            ++pictures;
        m_real->DrawCell(channel, width, height, planes, pitches, info);
    }
    void STDMETHODCALLTYPE Present(int channel, BOOL force) override { m_real->Present(channel, force); }
    void STDMETHODCALLTYPE SetLayout(int index, IDisplayPattern* pattern, const int cameras[64]) override {
        m_real->SetLayout(index, pattern, cameras);
    }
    void STDMETHODCALLTYPE GetLayout(RECT cells[64], RECT* panel) override { m_real->GetLayout(cells, panel); }
    const wchar_t* STDMETHODCALLTYPE GetClassName() override { return m_real->GetClassName(); }
    const wchar_t* STDMETHODCALLTYPE GetDescription() override { return m_real->GetDescription(); }
    void STDMETHODCALLTYPE GetCaps(void* caps) override { m_real->GetCaps(caps); }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override {}
    RECT* STDMETHODCALLTYPE GetCellRect(RECT* out, int channel) override { return m_real->GetCellRect(out, channel); }

    IDisplayVideo* Real() const { return m_real; }
    LONG pictures = 0;   // counted under the surface lock

private:
    IDisplayVideo* m_real;
};

class CCountingFactory final : public IDisplayFactory {
public:
    CCountingFactory() { m_real.SetType(CDisplayFactory::kTypeGdi); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE SetActive(BOOL active) override { m_real.SetActive(active); }
    IDisplayVideo* STDMETHODCALLTYPE CreateDisplay(HWND window, const RECT* rect, COLORREF background, HBITMAP icons,
                                                   const char* rateFormat) override {
        IDisplayVideo* real = m_real.CreateDisplay(window, rect, background, icons, rateFormat);
        if (!real)
            return nullptr;
        display.reset(new CCountingDisplay(real));
        return display.get();
    }
    void STDMETHODCALLTYPE ReleaseDisplay(IDisplayVideo* shown) override {
        if (display && shown == display.get()) {
            m_real.ReleaseDisplay(display->Real());
            display.reset();
        }
    }
    int STDMETHODCALLTYPE GetTypeCount() override { return m_real.GetTypeCount(); }
    void STDMETHODCALLTYPE SetType(int type) override { m_real.SetType(type); }
    int STDMETHODCALLTYPE GetType() override { return m_real.GetType(); }
    int STDMETHODCALLTYPE Reserved() override { return 0; }
    const char* STDMETHODCALLTYPE GetTypeName(int type) override { return m_real.GetTypeName(type); }

    std::unique_ptr<CCountingDisplay> display;

private:
    CDisplayFactory m_real;
};

// What one driving thread does with one frame of one channel; returns the
// QPC ticks of the part that is timed.
struct Path {
    virtual ~Path() = default;
    virtual LONGLONG Frame(int thread, int channel, IFrame* picture) = 0;
};

// The library's path: store, then announce.
struct SurfacePath final : Path {
    CDisplaySurface* surface;
    std::vector<std::unique_ptr<CSimpleFrameBuffer2>>* buffers;
    LONGLONG Frame(int, int channel, IFrame* picture) override {
        (*buffers)[static_cast<size_t>(channel)]->SetFrame(picture);
        const LONGLONG t0 = Now();   // the announcement, surface lock wait included
        surface->OnFrame(channel, FALSE);
        return Now() - t0;
    }
};

// The plain path: the whole picture to BGR, StretchDIBits into the cell; one
// draw at a time, like the surface's lock.
struct StretchPath final : Path {
    HWND window;
    CDisplayCellMap* cells;
    CRITICAL_SECTION lock;
    std::vector<std::vector<BYTE>> bgr;   // one per thread
    std::vector<HDC> dcs;                 // one per thread
    BITMAPINFO info = {};
    LONGLONG Frame(int thread, int channel, IFrame* picture) override {
        const LONGLONG t0 = Now();   // the whole draw, lock wait included
        RECT cell;
        cells->GetCameraRect(&cell, channel);
        BYTE* y = picture->GetData();
        BYTE* u = y + g_setup.width * g_setup.height;
        BYTE* v = u + g_setup.width * g_setup.height / 4;
        std::vector<BYTE>& out = bgr[static_cast<size_t>(thread)];
        const int stride = GetRgb24Stride(g_setup.width);
        EnterCriticalSection(&lock);
        // Bottom-up DIB: write upwards from its last row.
        Yuv420ToBgr24(g_setup.width, g_setup.height, y, g_setup.width, u, g_setup.width / 2, v, g_setup.width / 2,
                      out.data() + static_cast<size_t>(stride) * (g_setup.height - 1), -stride);
        StretchDIBits(dcs[static_cast<size_t>(thread)], cell.left, cell.top, cell.right - cell.left,
                      cell.bottom - cell.top, 0, 0, g_setup.width, g_setup.height, out.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        LeaveCriticalSection(&lock);
        return Now() - t0;
    }
};

struct Driver {
    Path* path;
    int thread;
    LONGLONG start, end;   // QPC ticks
    double ticksPerMs;
    std::vector<IFrame*>* pictures;
    std::vector<float> times;   // ms per call
    LONG frames = 0;

    static unsigned __stdcall Main(void* p) {
        static_cast<Driver*>(p)->Run();
        return 0;
    }
    void Run() {
        // Channels thread, thread + 8, ...; each offered a frame every 40 ms,
        // the 64 channels spread evenly over the period.
        const double period = 1000.0 / kFps * ticksPerMs;
        std::vector<double> due;
        std::vector<int> channels;
        for (int c = thread; c < g_setup.channels; c += kThreads) {
            channels.push_back(c);
            due.push_back(static_cast<double>(start) + period * c / g_setup.channels);
        }
        std::vector<int> sequence(channels.size(), 0);
        times.reserve(static_cast<size_t>(kFps * 20 * channels.size()));
        for (;;) {
            size_t next = static_cast<size_t>(std::min_element(due.begin(), due.end()) - due.begin());
            if (due[next] >= static_cast<double>(end))
                break;
            for (;;) {
                const double wait = (due[next] - static_cast<double>(Now())) / ticksPerMs;
                if (wait <= 0)
                    break;
                // With a 1 ms timer period; a frame may start up to 1 ms late.
                Sleep(wait > 2 ? static_cast<DWORD>(wait - 1) : 1);
            }
            const int channel = channels[next];
            IFrame* picture = (*pictures)[static_cast<size_t>((channel + sequence[next]) % kPictures)];
            times.push_back(static_cast<float>(path->Frame(thread, channel, picture) / ticksPerMs));
            ++frames;
            ++sequence[next];
            due[next] += period;   // a late frame is not dropped: the next one waits for it
        }
    }
};

struct Result {
    double framesPerSecond, cpuMs, xvfbMs, median, p99;
    long drawn;
};

Result Drive(Path* path, std::vector<IFrame*>* pictures, double seconds, const std::function<long()>& drawn) {
    const double ticksPerMs = TicksPerMs();
    const double cpu0 = ProcessCpu(), x0 = XServerCpu();
    const long drawn0 = drawn();
    const LONGLONG start = Now() + static_cast<LONGLONG>(50 * ticksPerMs);
    const LONGLONG end = start + static_cast<LONGLONG>(seconds * 1000 * ticksPerMs);
    std::vector<Driver> drivers(kThreads);
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t) {
        drivers[t] = Driver{path, t, start, end, ticksPerMs, pictures, {}, 0};
        threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Driver::Main, &drivers[t], 0, nullptr)));
    }
    // The window's thread keeps its messages moving while the drivers run.
    while (WaitForMultipleObjects(kThreads, threads.data(), TRUE, 10) == WAIT_TIMEOUT) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    const double elapsed = (Now() - start) / ticksPerMs / 1000.0;
    for (HANDLE h : threads)
        CloseHandle(h);
    const double cpu = ProcessCpu() - cpu0;
    const double x1 = XServerCpu();
    std::vector<float> all;
    for (Driver& d : drivers)
        all.insert(all.end(), d.times.begin(), d.times.end());
    std::sort(all.begin(), all.end());
    Result r = {};
    r.drawn = drawn() - drawn0;
    r.framesPerSecond = r.drawn / elapsed;
    r.cpuMs = r.drawn ? cpu * 1000 / r.drawn : 0;
    r.xvfbMs = x0 >= 0 && x1 >= 0 && r.drawn ? (x1 - x0) * 1000 / r.drawn : -1;
    r.median = all.empty() ? 0 : all[all.size() / 2];
    r.p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return r;
}

void Print(const char* what, const Result& r) {
    printf("%-40s %8.0f frames/s (%ld drawn)  CPU %.3f ms/frame", what, r.framesPerSecond, r.drawn, r.cpuMs);
    if (r.xvfbMs >= 0)
        printf(" + Xvfb %.3f ms/frame", r.xvfbMs);
    printf("  call median %.3f ms, 99th %.3f ms\n", r.median, r.p99);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--cif") == 0) {
            g_setup.width = 352;
            g_setup.height = 288;
            g_setup.channels = 16;
            g_setup.columns = 4;
        } else if (strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            g_setup.type = atoi(argv[++i]);
        } else if (atof(argv[i]) > 0) {
            seconds = atof(argv[i]);
        }
    }
    timeBeginPeriod(1);
    InitPalette();

    HWND window = CreateBenchWindow("TarnBenchDisplaySurface", kWindowWidth, kWindowHeight, WS_VISIBLE);
    UpdateWindow(window);

    CFrameAllocator allocator;
    std::vector<IFrame*> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(MakePicture(&allocator, i));

    CDisplayPattern grid;
    grid.SetLattice(g_setup.columns, g_setup.columns);
    grid.ClearAreas();
    for (int r = 0; r < g_setup.columns; ++r)
        for (int c = 0; c < g_setup.columns; ++c)
            grid.AddArea(RECT{c, r, c + 1, r + 1});
    CDisplayPatternList patterns;
    patterns.RemoveAll();
    patterns.Add(grid);

    std::vector<std::unique_ptr<CSimpleFrameBuffer2>> buffers;
    std::vector<std::unique_ptr<CCameraSettings>> settings;
    CCountingFactory factory;
    factory.SetType(g_setup.type);
    std::wstring backEnd = L"(none)";
    Result surfaceResult, stretchResult;
    RECT cellRect;
    {
        CDisplaySurface surface(&patterns);
        surface.SetName("display0");
        surface.SetRateFormat("%d");
        surface.SetFactory(&factory);
        for (int c = 0; c < g_setup.channels; ++c) {
            buffers.emplace_back(new CSimpleFrameBuffer2);
            settings.emplace_back(new CCameraSettings(nullptr));
            settings.back()->SetName("Camera " + std::to_string(c + 1));
            settings.back()->SetFlags(7);   // caption, time and date, frame rate
            surface.SetChannelSettings(c, settings.back().get());
            surface.SetChannelBuffer(c, buffers.back().get(), 0);
        }
        surface.SetGroupCameraCount(0, 32);
        surface.SetGroupCameraCount(1, 32);
        surface.SetGroupMask(0, 0xFFFFFFFF);
        surface.SetGroupMask(1, 0xFFFFFFFF);
        const RECT rect = {0, 0, kWindowWidth, kWindowHeight};
        surface.SetWindow(window, &rect);
        surface.SetShown(TRUE);
        surface.SetEnabled(TRUE);
        surface.RedrawAll();
        surface.GetChannelRect(&cellRect, 0);
        if (factory.display)
            backEnd = factory.display->Real()->GetDescription();

        SurfacePath path;
        path.surface = &surface;
        path.buffers = &buffers;
        surfaceResult = Drive(&path, &pictures, seconds, [&] { return factory.display ? factory.display->pictures : 0L; });
        surface.SetWindow(nullptr, nullptr);
        for (auto& b : buffers)
            b->Clear();
    }

    {
        CDisplayCellMap cells(1);
        const RECT rect = {0, 0, kWindowWidth, kWindowHeight};
        int cameras[64];
        for (int i = 0; i < 64; ++i)
            cameras[i] = i;
        cells.SetLayout(rect.left, rect.top, rect.right, rect.bottom, &grid, cameras);
        StretchPath path;
        path.window = window;
        path.cells = &cells;
        InitializeCriticalSection(&path.lock);
        InitYv12BitmapInfo(&path.info.bmiHeader, g_setup.width, g_setup.height);
        path.info.bmiHeader.biCompression = BI_RGB;
        path.info.bmiHeader.biBitCount = 24;
        path.info.bmiHeader.biSizeImage = 0;
        for (int t = 0; t < kThreads; ++t) {
            path.bgr.emplace_back(static_cast<size_t>(GetRgb24Stride(g_setup.width)) * g_setup.height);
            HDC dc = GetDC(window);
            SetStretchBltMode(dc, COLORONCOLOR);
            path.dcs.push_back(dc);
        }
        volatile LONG drawn = 0;
        struct Counting final : Path {
            Path* inner;
            volatile LONG* drawn;
            LONGLONG Frame(int thread, int channel, IFrame* picture) override {
                const LONGLONG ticks = inner->Frame(thread, channel, picture);
                InterlockedIncrement(drawn);
                return ticks;
            }
        } counting;
        counting.inner = &path;
        counting.drawn = &drawn;
        stretchResult = Drive(&counting, &pictures, seconds, [&] { return static_cast<long>(drawn); });
        for (HDC dc : path.dcs)
            ReleaseDC(window, dc);
        DeleteCriticalSection(&path.lock);
    }

    printf("%d cells of %d x %d (cell %ld x %ld) in %d x %d, %d frames/s offered, %d driving threads, %.0f s a run\n",
           g_setup.channels, g_setup.width, g_setup.height, cellRect.right - cellRect.left,
           cellRect.bottom - cellRect.top, kWindowWidth, kWindowHeight, g_setup.channels * kFps, kThreads, seconds);
    char what[128];
    snprintf(what, sizeof what, "surface OnFrame, type %d: %ls", g_setup.type, backEnd.c_str());
    Print(what, surfaceResult);
    Print("Yuv420ToBgr24 + StretchDIBits", stretchResult);
    for (IFrame* p : pictures)
        p->Release();
    DestroyWindow(window);
    timeEndPeriod(1);
    return 0;
}
