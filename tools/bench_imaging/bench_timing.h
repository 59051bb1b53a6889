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
// batchSeconds each; returns the best rate. The clock is read once per group
// of calls (a group lasts at least a millisecond): under Wine a clock read
// costs about as much as a small primitive.
inline double CallsPerSecond(const std::function<void()>& call, double batchSeconds) {
    call();
    int group = 1;
    for (;;) {
        double start = BenchNow();
        for (int i = 0; i < group; ++i)
            call();
        if (BenchNow() - start >= 0.001 || group >= (1 << 20))
            break;
        group *= 2;
    }
    double best = 0;
    for (int batch = 0; batch < 3; ++batch) {
        long long calls = 0;
        double start = BenchNow(), elapsed = 0;
        do {
            for (int i = 0; i < group; ++i)
                call();
            calls += group;
            elapsed = BenchNow() - start;
        } while (elapsed < batchSeconds);
        if (calls / elapsed > best)
            best = calls / elapsed;
    }
    return best;
}
