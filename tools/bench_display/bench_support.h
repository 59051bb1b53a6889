// Shared by the display benchmarks: their window, and CPU time: this
// process's, and the X server's when TARN_XVFB_PID names it (the run script
// starts a private Xvfb).
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// User + kernel time of this process, seconds.
inline double ProcessCpu() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (k.QuadPart + u.QuadPart) * 1e-7;
}

// utime + stime of the X server from /proc (through Wine's Z: drive),
// seconds; negative when unknown.
inline double XServerCpu() {
    const char* pid = getenv("TARN_XVFB_PID");
    if (!pid || !*pid)
        return -1;
    std::string path = std::string("Z:\\proc\\") + pid + "\\stat";
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    char text[1024] = {};
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = 0;
    const char* p = strrchr(text, ')');   // the command name may hold blanks
    if (!p)
        return -1;
    // Fields after the name: state(3) ... utime(14) stime(15).
    unsigned long long utime = 0, stime = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 15; ++q) {
        if (*q == ' ') {
            ++field;
            if (field == 14)
                utime = strtoull(q + 1, nullptr, 10);
            else if (field == 15)
                stime = strtoull(q + 1, nullptr, 10);
        }
    }
    return (utime + stime) / 100.0;   // USER_HZ
}

// A top-level popup window of the given client size without a background
// brush, for the benchmark to draw in.
inline HWND CreateBenchWindow(const char* className, int width, int height, DWORD style) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "bench", WS_POPUP | style, 0, 0, width, height, nullptr, nullptr,
                           wc.hInstance, nullptr);
}
