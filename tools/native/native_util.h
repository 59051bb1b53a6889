// Small helpers shared by the host-compiled programs: a monotonic clock and
// reading a whole file.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <vector>

inline double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Empty when the file cannot be read.
inline std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path, "rb");
    if (!f)
        return data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    fclose(f);
    return data;
}
