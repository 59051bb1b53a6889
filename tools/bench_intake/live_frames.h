// Live video messages of the benchmarks: 704 x 576 Motion JPEG pictures
// numbered in a comment segment right after SOI, framed as message 14 of
// the video link, and the performance counter they are timed with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/wire/frame_header.h"

inline LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

inline double TicksPerMs() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart / 1000.0;
}

// The 8-byte payload header (Motion JPEG, width x height), then the JPEG with
// a comment segment after SOI holding `seq` (bytes 6 and 7 of the picture).
inline std::vector<BYTE> WithSequence(const std::vector<BYTE>& jpeg, int seq, int width, int height) {
    uint32_t code = EncodeFrameSize(width, height, 2);
    std::vector<BYTE> out = {BYTE(code), BYTE(code >> 8), BYTE(code >> 16), BYTE(code >> 24), 0, 0, 0, 0,
                             0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, BYTE(seq), BYTE(seq >> 8)};
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The sequence number of a picture that WithSequence numbered; -1 without one.
inline int SequenceOf(const BYTE* picture, int size) {
    return picture && size >= 10 ? picture[6] | (picture[7] << 8) : -1;
}

// One message 14 of the video link for `camera`: a key frame with a picture.
inline void AppendFramed(std::vector<BYTE>& out, int camera, const std::vector<BYTE>& video) {
    std::vector<BYTE> head(21, 0);
    head[14] = static_cast<BYTE>(camera);
    head[15] = 0x11;   // key frame, frame present
    uint32_t n = static_cast<uint32_t>(video.size());
    for (int i = 0; i < 4; ++i)
        head[17 + i] = static_cast<BYTE>(n >> (8 * i));
    uint32_t length = 21 + n;
    BYTE header[8] = {14, 0, 0, 0, BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24)};
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), video.begin(), video.end());
}
