// Decode time of the sample Motion JPEG plug-in (kelx_video_mjpeg.dll beside
// the program) on picture files, one thread, through the decoder slot the
// library calls: "ours:NAME ms", the median of `runs` timed batches of about
// `seconds` each.
//
//   bench_jpeg.exe SECONDS RUNS FILE...
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mjpeg_plugin.h"

namespace {

double NowMs() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / f.QuadPart;
}

// Width and height of the first start-of-frame segment (0 x 0 if none).
void PictureSize(const std::vector<BYTE>& jpeg, int* width, int* height) {
    *width = *height = 0;
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF)
            return;
        int marker = jpeg[i + 1], length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            *height = (jpeg[i + 5] << 8) | jpeg[i + 6];
            *width = (jpeg[i + 7] << 8) | jpeg[i + 8];
            return;
        }
        i += 2 + length;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_jpeg SECONDS RUNS FILE...\n");
        return 2;
    }
    double seconds = atof(argv[1]);
    int runs = std::max(1, atoi(argv[2]));
    CMjpegPlugin plugin;
    if (!plugin.Load()) {
        printf("kelx_video_mjpeg.dll did not load\n");
        return 1;
    }
    for (int f = 3; f < argc; ++f) {
        std::ifstream in(argv[f], std::ios::binary);
        std::vector<BYTE> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int width, height;
        PictureSize(jpeg, &width, &height);
        const char* name = strrchr(argv[f], '/');
        name = name ? name + 1 : argv[f];
        VVideoDecoder* decoder = width > 0 ? plugin.Factory()->CreateDecoder(2, width, height) : nullptr;
        BYTE* planes[3];
        int steps[3], a, b, d;
        if (!decoder || !decoder->Decode(jpeg.data(), static_cast<int>(jpeg.size()), planes, steps, &a, &b, &d)) {
            printf("# %s: cannot decode\n", name);
            if (decoder)
                decoder->Release();
            continue;
        }
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            int n = 0;
            double start = NowMs(), elapsed = 0;
            do {
                decoder->Decode(jpeg.data(), static_cast<int>(jpeg.size()), planes, steps, &a, &b, &d);
                ++n;
                elapsed = NowMs() - start;
            } while (elapsed < seconds * 1000);
            times.push_back(elapsed / n);
        }
        std::sort(times.begin(), times.end());
        printf("ours:%s %.3f\n", name, times[times.size() / 2]);
        fflush(stdout);
        decoder->Release();
    }
    return 0;
}
