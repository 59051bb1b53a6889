// Start-up of the Motion JPEG benchmarks: the run's length from the command
// line, Winsock, the sample plug-in as the codec table's only module, and the
// one pattern picture every camera sends, made by the plug-in's encoder.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/media/codec_registry.h"
#include "jpeg_pattern.h"
#include "mjpeg_plugin.h"

// Seconds a run lasts: the first argument, 4 when it is missing or not positive.
inline double BenchSeconds(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 4.0;
    return seconds > 0 ? seconds : 4.0;
}

// False (said on stdout) when the plug-in does not load.
inline bool StartMjpegBench(CMjpegPlugin& plugin, int width, int height, std::vector<BYTE>& jpeg) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    if (!plugin.Load()) {
        printf("kelx_video_mjpeg.dll did not load\n");
        return false;
    }
    IDllBase* modules[] = {plugin.Base()};
    BuildVideoCodecTable(modules, 1);
    VVideoEncoder* encoder = plugin.Factory()->CreateEncoder(2, width, height);
    jpeg = CPattern(width, height, 5).Jpeg(encoder);
    encoder->Release();
    return true;
}
