// CVideoFrameDecoder: compressed video frames (types 1, 2, 5) in, decoded
// planar 4:2:0 pictures (type 16) out, with a format gate on the last key
// frame and optional deinterlacing. The result is always a copy in allocator
// memory, never a view of the plug-in's planes. No lock: a camera's decoder is
// used by its serial task sequence only.
#pragma once

#include <tarn/frames.h>

#include "engine/media/video_decoder.h"

class CVideoFrameDecoder {
public:
    explicit CVideoFrameDecoder(IFrameAllocator* allocator) : m_allocator(allocator) {}
    CVideoFrameDecoder(const CVideoFrameDecoder&) = delete;
    CVideoFrameDecoder& operator=(const CVideoFrameDecoder&) = delete;

    // One reference for the caller, or NULL. Frames of other types come back
    // themselves with one added reference; the caller's reference is untouched.
    IFrame* Decode(IFrame* frame);
    void SetDeinterlace(BOOL on) { m_deinterlace = on; }

    CVideoDecoder& Decoder() { return m_decoder; }

private:
    IFrameAllocator* m_allocator;   // borrowed
    // Format of the last key frame; dependent frames must match it.
    int m_width = 0;
    int m_height = 0;
    int m_codec = 0;
    BOOL m_deinterlace = TRUE;
    CVideoDecoder m_decoder;
};
