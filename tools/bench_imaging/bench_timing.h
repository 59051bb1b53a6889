// Timing shared by the picture benchmark (Windows, through Wine) and its
// native libyuv reference: calls per second, best of three batches.
#pragma once

#include <functional>

#ifdef _WIN32
#include <windows.h>
inline double BenchNow() {
    LARGE_INTEGER frequency, t;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency.QuadPart;
}
#else
#include <time.h>
inline double BenchNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
#endif

// Runs `call` once to warm caches and buffers, then three batches of about
// batchSeconds each; returns the best rate.
inline double CallsPerSecond(const std::function<void()>& call, double batchSeconds) {
    call();
    double best = 0;
    for (int batch = 0; batch < 3; ++batch) {
        int calls = 0;
        double start = BenchNow(), elapsed = 0;
        do {
            call();
            ++calls;
            elapsed = BenchNow() - start;
        } while (elapsed < batchSeconds);
        if (calls / elapsed > best)
            best = calls / elapsed;
    }
    return best;
}
