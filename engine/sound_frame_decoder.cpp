#include "engine/sound_frame_decoder.h"

#include <cstring>

#include "runtime/frame_utils.h"

CSoundFrameDecoder::CSoundFrameDecoder(IFrameAllocator* allocator) : m_allocator(allocator) {
    if (m_allocator) m_allocator->AddRef();
}

CSoundFrameDecoder::~CSoundFrameDecoder() {
    if (m_allocator) m_allocator->Release();
}

IFrame* CSoundFrameDecoder::Decode(IFrame* frame) {
    if (!frame) return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    if (meta->GetType() != FRAME_TYPE_SOUND) {
        frame->AddRef();
        return frame;
    }
    const int samples = meta->GetValueB();
    IFrame* pcm = CreatePcmFrame(m_allocator, meta->GetChannel(), meta->GetTime(), meta->GetValueC(), samples);
    if (!pcm) return nullptr;
    if (frame->GetSize() == 0) {
        if (pcm->GetData()) std::memset(pcm->GetData(), 0, static_cast<size_t>(pcm->GetSize()));
        return pcm;
    }
    int decoded = -1;
    const BOOL ok = m_decoder.Decode(meta->GetCodec(), meta->GetValueC(), frame->GetData(),
                                     static_cast<int>(frame->GetSize()), static_cast<int>(pcm->GetSize() / 2),
                                     reinterpret_cast<short*>(pcm->GetData()), &decoded);
    if (ok && decoded == samples) return pcm;
    pcm->Release();
    return nullptr;
}
