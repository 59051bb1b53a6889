// CVideoFrameEncoder: decoded pictures (type 16) in, compressed frames out
// through the plug-in encoder of the chosen codec; the picture size is cut to
// a multiple of 8. No lock: used by one caller at a time.
#pragma once

#include <tarn/frames.h>

#include "engine/media/video_encoder.h"
#include "runtime/frames/base_buffer.h"

class CVideoFrameEncoder {
public:
    explicit CVideoFrameEncoder(IFrameAllocator* allocator) : m_allocator(allocator), m_encoder(30) {}
    CVideoFrameEncoder(const CVideoFrameEncoder&) = delete;
    CVideoFrameEncoder& operator=(const CVideoFrameEncoder&) = delete;

    void SetCodec(int type) { m_encoder.SetCodec(type); }
    void SetQualityA(int quality) { m_encoder.SetQualityA(quality); }
    void SetQualityB(int quality) { m_encoder.SetQualityB(quality); }
    void Flush() { m_encoder.Flush(); }

    // One reference for the caller, or NULL. Frames of other types flush the
    // encoder and come back themselves with one added reference.
    IFrame* Encode(IFrame* frame);

    CVideoEncoder& Encoder() { return m_encoder; }

private:
    IFrameAllocator* m_allocator;   // borrowed
    CVideoEncoder m_encoder;
    CBaseBuffer m_output;
};
