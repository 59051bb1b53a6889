// Prints the throughput of the picture primitives, one line per primitive,
// picture size and processor level: "name value", value in megapixels of the
// source picture per second (best of three timed batches). "dispatched" is
// the level the library uses on this processor, "c" the plain C++ path.
//
//   bench_imaging.exe [--quick] [--dispatched] [NAME...]
// --dispatched measures the dispatched level only; NAMEs keep the primitives
// whose name contains one of them.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "ipp/ipp_cpu.h"
#include "ipp/ipp_plane.h"
#include "runtime/frames/base_buffer.h"
#include "runtime/imaging/image_scaler.h"
#include "runtime/imaging/imaging.h"
#include "runtime/imaging/picture_convert.h"

namespace {

// These three settings are written by main while it parses the arguments and only read afterwards,
// so they must be final before the first Bench call.
double g_batchSeconds = 0.15;
bool g_dispatchedOnly = false;
std::vector<std::string> g_names;

// Matches by substring against the bare kernel name, without the size and level suffix that Report
// adds. With no names given everything runs; "scale" keeps the three scaling kernels.
bool Wanted(const std::string& name) {
    if (g_names.empty())
        return true;
    for (const std::string& n : g_names) {
        if (name.find(n) != std::string::npos)
            return true;
    }
    return false;
}

// A w x h picture: 4:2:0 planes in one block and a bottom-up 24-bit bitmap,
// seeded random bytes when `fill`.
struct Picture {
    Picture(int w, int h, bool fill) : w(w), h(h) {
        // For even w and h the three planes fill exactly w * h * 3 / 2 bytes: 1920 x 1080 gives
        // 2073600 + 518400 + 518400 = 3110400. The 64 bytes after them belong to no plane.
        yuv.SetSize(w * h * 3 / 2 + 64, FALSE);
        bmp.SetSize(GetRgb24Stride(w) * h + 64, FALSE);
        if (fill) {
            // The fixed seed gives each run the same bytes, so timings of different runs and
            // levels compare on equal input.
            std::mt19937 rng(1);
            for (int i = 0; i < yuv.GetSize(); ++i)
                yuv.GetData()[i] = static_cast<BYTE>(rng() >> 24);
            for (int i = 0; i < bmp.GetSize(); ++i)
                bmp.GetData()[i] = static_cast<BYTE>(rng() >> 24);
        }
        // The plane pointers refer into yuv's block, so they are taken after SetSize and hold only
        // while that block stays in place.
        planes[0] = yuv.GetData();
        planes[1] = planes[0] + w * h;
        planes[2] = planes[1] + (w / 2) * (h / 2);
        steps[0] = w;
        steps[1] = steps[2] = w / 2;
    }
    int w, h;
    CBaseBuffer yuv, bmp;
    BYTE* planes[3];
    int steps[3];
};

struct Kernel {
    std::string name;
    std::function<void()> call;
};

// The forced level stays in force after the return, so each measurement sets its own first. The
// rate counts source pixels even when a kernel scales: 100 calls per second at 1920 x 1080 give
// 207.4, whatever the target size.
void Report(const std::string& name, int level, const char* levelName, const Picture& s,
            const std::function<void()>& call) {
    IppForceCpuLevel(level);
    double mpx = CallsPerSecond(call, g_batchSeconds) * s.w * s.h / 1e6;
    printf("%s@%dx%d/%s %.1f\n", name.c_str(), s.w, s.h, levelName, mpx);
    fflush(stdout);
}

void Bench(int w, int h) {
    Picture s(w, h, true);
    // Targets by source size: 1920 x 1080 scales to 960 x 540, 2560 x 1440 and, for nearest, 704 x
    // 576. A 704 x 576 source fails both strict comparisons, so nearest falls back to half size,
    // 352 x 288.
    Picture same(w, h, false), half(w / 2, h / 2, false), up(w * 4 / 3, h * 4 / 3, false),
        nearest(704 < w ? 704 : w / 2, 576 < h ? 576 : h / 2, false);
    CImageScaler scaler;
    // The lambdas capture the pictures and the scaler by reference, so they may be called only
    // while this Bench call runs.
    std::vector<Kernel> kernels = {
        {"yuv420_to_yuy2",
         [&] {
             // YUY2 takes 2 bytes per pixel, so its rows of 2 * w bytes fit in the block sized for
             // 24-bit pixels.
             Yuv420ToYuy2(w, h, s.planes[0], s.steps[0], s.planes[1], s.steps[1], s.planes[2], s.steps[2],
                          same.bmp.GetData(), 2 * w);
         }},
        {"yuv420_to_bgr24",
         [&] {
             int stride = GetRgb24Stride(w);
             // Starts at the last row in memory and steps backwards, which puts the top picture
             // row last, as a bottom-up bitmap needs.
             Yuv420ToBgr24(w, h, s.planes[0], s.steps[0], s.planes[1], s.steps[1], s.planes[2], s.steps[2],
                           same.bmp.GetData() + stride * (h - 1), -stride);
         }},
        {"bgr24_to_yuv420", [&] { Rgb24DibToYuv420Frame(w, h, s.bmp.GetData(), same.yuv.GetData()); }},
        {"scale_linear_to_" + std::to_string(half.w) + "x" + std::to_string(half.h),
         [&] { scaler.ScaleYuv420(w, h, s.planes, s.steps, half.w, half.h, half.planes, half.steps, TRUE); }},
        {"scale_linear_to_" + std::to_string(up.w) + "x" + std::to_string(up.h),
         [&] { scaler.ScaleYuv420(w, h, s.planes, s.steps, up.w, up.h, up.planes, up.steps, TRUE); }},
        {"scale_nearest_to_" + std::to_string(nearest.w) + "x" + std::to_string(nearest.h),
         [&] {
             scaler.ScaleYuv420(w, h, s.planes, s.steps, nearest.w, nearest.h, nearest.planes, nearest.steps,
                                FALSE);
         }},
        {"deinterlace_median", [&] { DeinterlaceYuv420(w, h, s.planes, s.steps, same.planes, same.steps); }},
        {"copy_planes",
         [&] {
             CopyYuv420Planes(w, h, s.planes[0], s.steps[0], s.planes[1], s.steps[1], s.planes[2], s.steps[2],
                              same.planes[0], same.steps[0], same.planes[1], same.steps[1], same.planes[2],
                              same.steps[2]);
         }},
    };
    const int detected = IppDetectCpuLevel();
    for (const Kernel& k : kernels) {
        if (!Wanted(k.name))
            continue;
        // Climbs from plain C++ to the detected level and never beyond it, since higher levels may
        // use instructions this processor lacks. The detected level is then timed again under the
        // name "dispatched", which is the only row with --dispatched.
        for (int level = kIppCpuC; level <= detected && !g_dispatchedOnly; ++level)
            Report(k.name, level, IppCpuLevelName(level), s, k.call);
        Report(k.name, detected, "dispatched", s, k.call);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            g_batchSeconds = 0.03;
        else if (strcmp(argv[i], "--dispatched") == 0)
            g_dispatchedOnly = true;
        else
            g_names.push_back(argv[i]);
    }
    printf("# megapixels of the source picture per second; processor level %s\n",
           IppCpuLevelName(IppDetectCpuLevel()));
    Bench(1920, 1080);
    Bench(704, 576);
    // Ends with the detected level in force, even if the name filter let no kernel run.
    IppForceCpuLevel(IppDetectCpuLevel());
    return 0;
}
