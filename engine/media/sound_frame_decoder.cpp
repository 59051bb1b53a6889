/*
 * Turns a compressed sound frame into a new PCM frame whose size comes from the sample count in
 * the metadata, letting the plug-in decoder write straight into it.
 */
#include "engine/media/sound_frame_decoder.h"

#include <cstring>

#include "runtime/frames/frame_utils.h"

CSoundFrameDecoder::CSoundFrameDecoder(IFrameAllocator* allocator) : m_allocator(allocator) {
    if (m_allocator)
        m_allocator->AddRef();
}

CSoundFrameDecoder::~CSoundFrameDecoder() {
    if (m_allocator)
        m_allocator->Release();
}

IFrame* CSoundFrameDecoder::Decode(IFrame* frame) {
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    if (meta->GetType() != FRAME_TYPE_SOUND) {
        frame->AddRef();
        return frame;
    }
    int samples = meta->GetValueB(), sampleRate = meta->GetValueC();
    IFrame* pcm = CreatePcmFrame(m_allocator, meta->GetChannel(), meta->GetTime(), sampleRate, samples);
    if (!pcm)
        return nullptr;
    if (frame->GetSize() == 0) {
        std::memset(pcm->GetData(), 0, static_cast<size_t>(pcm->GetSize()));
        return pcm;
    }
    int decoded = 0;
    // Two bytes make one sample, so a 640-byte PCM frame offers the decoder room for 320 samples.
    if (pcm->GetSize() > 0 &&
        m_decoder.Decode(meta->GetCodec(), sampleRate, frame->GetData(), frame->GetSize(), pcm->GetSize() / 2,
                         reinterpret_cast<short*>(pcm->GetData()), &decoded) &&
        decoded == samples)
        return pcm;
    // Reached on a failed decode and on a wrong count, such as 160 samples where the metadata
    // promised 320; the partly filled frame is given up.
    pcm->Release();
    return nullptr;
}
