#include "engine/media/video_frame_decoder.h"

#include "runtime/frames/frame_stack.h"
#include "runtime/frames/frame_utils.h"

IFrame* CVideoFrameDecoder::Decode(IFrame* frame) {
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    if (type != FRAME_TYPE_VIDEO_KEY && type != FRAME_TYPE_VIDEO_DEPENDENT && type != FRAME_TYPE_VIDEO_DEPENDENT2) {
        frame->AddRef();
        return frame;
    }
    int codec = meta->GetCodec(), width = meta->GetWidth(), height = meta->GetHeight();
    if (type == FRAME_TYPE_VIDEO_KEY) {
        m_width = width;
        m_height = height;
        m_codec = codec;
    } else if (width != m_width || height != m_height || codec != m_codec) {
        return nullptr;
    }
    if (!m_decoder.Decode(codec, width, height, frame->GetData(), frame->GetSize(), 0))
        return nullptr;

    int outWidth = (m_decoder.GetWidth() + 1) / 2 * 2;
    int outHeight = (m_decoder.GetHeight() + 1) / 2 * 2;
    // A plug-in that reports success must also have described the planes;
    // anything less would be copied from memory it does not own.
    for (int i = 0; i < 3; ++i) {
        if (!m_decoder.GetPlane(i) || m_decoder.GetStep(i) < (i ? outWidth / 2 : outWidth))
            return nullptr;
    }
    CFrameStackRef view(outWidth, outHeight, m_decoder.GetPlane(0), m_decoder.GetStep(0), m_decoder.GetPlane(1),
                        m_decoder.GetStep(1), m_decoder.GetPlane(2), m_decoder.GetStep(2));
    IFrameMeta* viewMeta = view.GetMeta();
    viewMeta->CopyFrom(meta);
    viewMeta->SetWidth(outWidth);
    viewMeta->SetHeight(outHeight);
    viewMeta->SetCodec(FRAME_CODEC_NONE);
    viewMeta->SetType(FRAME_TYPE_PICTURE);

    bool deinterlace = m_deinterlace && (meta->GetFlags() & FRAME_FLAG_INTERLACED) &&
                       (!m_decoder.IsDownscaled() || m_decoder.GetScaleDivisor() == 1);
    if (deinterlace) {
        // DeinterlaceFrame hands back its source when it cannot allocate; that
        // source is the plug-in's memory, so it yields no frame then.
        IFrame* copy = DeinterlaceFrame(m_allocator, &view);
        if (copy == &view) {
            copy->Release();
            return nullptr;
        }
        return copy;
    }
    return CopyFrame(m_allocator, &view);
}
