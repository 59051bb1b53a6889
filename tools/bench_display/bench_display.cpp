// Drawing speed of the GDI display back-end: 64 cells of an 8 x 8 pattern in
// a 1280 x 960 window, fed 704 x 576 4:2:0 pictures. Three ways, in one run:
//   gdi_cell        CDisplayVideoGDI::DrawCell without texts (scaled and
//                   converted straight into the DIB, BitBlt of the cell)
//   gdi_cell_texts  the same with caption, time, date and frame rate (eight
//                   shadowed TextOuts per cell)
//   stretchdibits   full-size Yuv420ToBgr24, then StretchDIBits into the cell
// For each: cells per second, this process's CPU per cell and, when
// TARN_XVFB_PID names the X server, the X server's CPU per cell (all in ms).
//
//   bench_display.exe [--quick]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "client/display/display_pattern.h"
#include "client/display/display_video_gdi.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/imaging/picture_convert.h"

#include "bench_support.h"

namespace {

constexpr int kWindowW = 1280, kWindowH = 960;
constexpr int kPictureW = 704, kPictureH = 576;
constexpr int kCells = 64;

double Now() {
    LARGE_INTEGER frequency, t;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency.QuadPart;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct Picture {
    Picture(int seed) : data(static_cast<size_t>(kPictureW) * kPictureH * 3 / 2) {
        std::mt19937 rng(seed);
        // Smooth content with noise: a moving gradient, as a camera gives.
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x)
                data[y * kPictureW + x] = static_cast<BYTE>((x + y + seed * 7) / 5 + (rng() & 15));
        for (size_t i = static_cast<size_t>(kPictureW) * kPictureH; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(96 + (rng() & 63));
        planes[0] = data.data();
        planes[1] = planes[0] + kPictureW * kPictureH;
        planes[2] = planes[1] + (kPictureW / 2) * (kPictureH / 2);
        pitches[0] = kPictureW;
        pitches[1] = pitches[2] = kPictureW / 2;
    }
    std::vector<BYTE> data;
    BYTE* planes[3];
    int pitches[3];
};

struct Result {
    double cellsPerSecond, cpuMsPerCell, xMsPerCell;
};

// Runs rounds of `round` (which draws all 64 cells) for about `seconds`,
// after one warm-up round.
Result Measure(const std::function<void()>& round, double seconds) {
    round();
    GdiFlush();
    int rounds = 0;
    double x0 = XServerCpu(), c0 = ProcessCpu(), t0 = Now();
    double elapsed = 0;
    do {
        round();
        GdiFlush();
        ++rounds;
        elapsed = Now() - t0;
    } while (elapsed < seconds);
    double c1 = ProcessCpu(), x1 = XServerCpu();
    double cells = static_cast<double>(rounds) * kCells;
    Result r;
    r.cellsPerSecond = cells / elapsed;
    r.cpuMsPerCell = (c1 - c0) * 1000 / cells;
    r.xMsPerCell = (x0 >= 0 && x1 >= 0) ? (x1 - x0) * 1000 / cells : -1;
    return r;
}

void Print(const char* name, const Result& r) {
    if (r.xMsPerCell >= 0)
        printf("%-15s %9.0f cells/s  cpu %.3f ms/cell  X server %.3f ms/cell\n", name, r.cellsPerSecond,
               r.cpuMsPerCell, r.xMsPerCell);
    else
        printf("%-15s %9.0f cells/s  cpu %.3f ms/cell  X server unknown\n", name, r.cellsPerSecond, r.cpuMsPerCell);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = (argc > 1 && strcmp(argv[1], "--quick") == 0) ? 0.5 : 3.0;
    InitPalette();
    HWND window = CreateBenchWindow("TarnBenchDisplay", kWindowW, kWindowH, 0);
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    Pump();
    RECT client;
    GetClientRect(window, &client);

    CDisplayPattern pattern;
    pattern.ClearAreas();
    pattern.SetLattice(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.AddArea({x, y, x + 1, y + 1});
    int cameras[kCells];
    for (int i = 0; i < kCells; ++i)
        cameras[i] = i;

    CDisplayVideoGDI display(window, client, GetDisplayBackgroundColor(), nullptr, "%d");
    if (!display.Init()) {
        printf("the GDI back-end did not start\n");
        return 1;
    }
    display.SetLayout(0, &pattern, cameras);
    display.FillBackground();
    std::vector<Picture> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.emplace_back(i);
    RECT cell;
    display.GetCellRect(&cell, 0);
    printf("window %ld x %ld, 8 x 8 cells of %ld x %ld, pictures %d x %d, %.1f s per figure\n", client.right,
           client.bottom, cell.right - cell.left, cell.bottom - cell.top, kPictureW, kPictureH, seconds);

    DisplayCellInfo plain = {};
    plain.colorIndex = 3;
    plain.name = "Camera";
    plain.message = "";
    plain.live = TRUE;
    DisplayCellInfo texts = plain;
    texts.flags = DISPLAY_CAPTION | DISPLAY_TIME_DATE | DISPLAY_FRAME_RATE;
    texts.frameRate = 25;
    texts.time = 130000000000000000LL;

    // Cells of 159 x 119 are over 140 x 110, so they get their texts.
    auto drawAllCells = [&](const DisplayCellInfo* info) {
        for (int c = 0; c < kCells; ++c) {
            const Picture& p = pictures[c & 3];
            display.DrawCell(c, kPictureW, kPictureH, p.planes, p.pitches, info);
        }
    };
    Result gdi = Measure([&] { drawAllCells(&plain); }, seconds);
    Print("gdi_cell", gdi);
    Result gdiTexts = Measure([&] { drawAllCells(&texts); }, seconds);
    Print("gdi_cell_texts", gdiTexts);

    // The plain way: the whole picture converted, then stretched by GDI.
    int stride = GetRgb24Stride(kPictureW);
    std::vector<BYTE> bgr(static_cast<size_t>(stride) * kPictureH);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kPictureW;
    info.bmiHeader.biHeight = kPictureH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    SetStretchBltMode(dc, COLORONCOLOR);
    Result stretch = Measure(
        [&] {
            for (int c = 0; c < kCells; ++c) {
                const Picture& p = pictures[c & 3];
                Yuv420ToBgr24(kPictureW, kPictureH, p.planes[0], p.pitches[0], p.planes[1], p.pitches[1],
                              p.planes[2], p.pitches[2], bgr.data() + static_cast<size_t>(stride) * (kPictureH - 1),
                              -stride);
                RECT r;
                display.GetCellRect(&r, c);
                StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, kPictureW, kPictureH,
                              bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            }
        },
        seconds);
    ReleaseDC(window, dc);
    Print("stretchdibits", stretch);

    printf("texts add %.3f ms/cell; the GDI back-end is %.1f times the StretchDIBits way\n",
           1000 / gdiTexts.cellsPerSecond - 1000 / gdi.cellsPerSecond, gdi.cellsPerSecond / stretch.cellsPerSecond);
    display.Close();
    DestroyWindow(window);
    return 0;
}
