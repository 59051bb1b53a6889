// Compressed sound frames (type 33) to 16-bit PCM frames (type 49) through
// the sound codec table's plug-in decoder. The PCM frame has exactly the
// part's sample count (value B) at its sample rate (value C); a decode that
// gives any other count yields nothing.
//
// No lock: an audio channel's decoder runs on the socket thread that received
// the sound.
#pragma once

#include <tarn/frames.h>

#include "engine/sound_decoder.h"

class CSoundFrameDecoder {
public:
    // Holds one reference on the allocator.
    explicit CSoundFrameDecoder(IFrameAllocator* allocator);
    virtual ~CSoundFrameDecoder();
    CSoundFrameDecoder(const CSoundFrameDecoder&) = delete;
    CSoundFrameDecoder& operator=(const CSoundFrameDecoder&) = delete;

    // The PCM frame (one reference for the caller) or NULL; a frame of
    // another type comes back itself with one more reference; an empty part
    // gives silence of its sample count.
    IFrame* Decode(IFrame* frame);

private:
    CSoundDecoder m_decoder;
    IFrameAllocator* m_allocator;
};
