/*
 * Turns one decoded picture into one compressed frame: the plane table supplies addresses and line
 * steps, the encoder fills m_output, and the new frame takes its channel, time, value and flags
 * from the source.
 */
#include "engine/media/video_frame_encoder.h"

#include "runtime/frames/frame_utils.h"

IFrame* CVideoFrameEncoder::Encode(IFrame* frame) {
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    if (meta->GetType() != FRAME_TYPE_PICTURE) {
        m_encoder.Flush();
        frame->AddRef();
        return frame;
    }
    // Integer division rounds down, so 1920x1085 is encoded as 1920x1080; a side below 8 becomes 0
    // and is refused below.
    int width = meta->GetWidth() / 8 * 8, height = meta->GetHeight() / 8 * 8;
    UINT_PTR table[6];
    // Entries 0 to 2 are the plane addresses, 3 to 5 their line steps.
    GetFramePlaneTable(table, frame);
    const BYTE* planes[3] = {reinterpret_cast<const BYTE*>(table[0]), reinterpret_cast<const BYTE*>(table[1]),
                             reinterpret_cast<const BYTE*>(table[2])};
    const int steps[3] = {static_cast<int>(table[3]), static_cast<int>(table[4]), static_cast<int>(table[5])};
    if (!planes[0] || width <= 0 || height <= 0 ||
        !m_encoder.EncodeNoHeader(width, height, planes, steps, &m_output)) {
        m_encoder.Flush();
        return nullptr;
    }
    return CreateFrame(m_allocator, meta->GetChannel(), meta->GetTime(), m_encoder.GetCodec(),
                       m_encoder.GetFrameType(), width, height, m_output.GetData(), m_output.GetSize(),
                       meta->GetValueA(), meta->GetFlags(), 0, 0);
}
