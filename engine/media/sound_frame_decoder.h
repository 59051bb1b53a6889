// CSoundFrameDecoder: compressed sound frames (type 33) in, 16-bit PCM
// frames (type 49) of exactly the frame's sample count (value B) out. No
// lock: an audio channel's decoder runs on the socket thread that received
// the sound.
#pragma once

#include <tarn/frames.h>

#include "engine/media/sound_decoder.h"

class CSoundFrameDecoder {
public:
    // Takes a reference to the allocator (released by the destructor).
    explicit CSoundFrameDecoder(IFrameAllocator* allocator);
    virtual ~CSoundFrameDecoder();
    CSoundFrameDecoder(const CSoundFrameDecoder&) = delete;
    CSoundFrameDecoder& operator=(const CSoundFrameDecoder&) = delete;

    // One reference for the caller, or NULL. Frames of other types come back
    // themselves with one added reference; an empty payload gives silence.
    IFrame* Decode(IFrame* frame);

private:
    CSoundDecoder m_decoder;
    IFrameAllocator* m_allocator;   // one reference
};
