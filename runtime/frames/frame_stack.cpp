/*
 * Describes 4:2:0 pictures as plane offsets from the data pointer plus row pitches, over an owned
 * buffer or over the caller's planes.
 */
#include "runtime/frames/frame_stack.h"

BOOL CFrameStack::SetupYuv420(int width, int height) {
    m_meta.SetType(FRAME_TYPE_PICTURE);
    long long pitch = (static_cast<long long>(width) + 15) & ~15LL;
    long long bytes = pitch * height * 3 / 2;
    if (width < 0 || height < 0 || bytes > 0x7fffffffLL) {
        m_meta.SetWidth(0);
        m_meta.SetHeight(0);
        return FALSE;
    }
    m_buffer.SetSize(static_cast<int>(bytes), FALSE);
    if (bytes > 0 && !m_buffer.GetData()) {
        m_meta.SetWidth(0);
        m_meta.SetHeight(0);
        return FALSE;
    }
    m_meta.SetWidth(width);
    m_meta.SetHeight(height);
    int p = static_cast<int>(pitch);
    int luma = p * height;
    // For 100 x 50 the pitch is 112 and luma takes 5600 bytes, so the chroma planes start at 5600
    // and 7000 with pitch 56, and the total is 8400.
    m_raw.SetPlane(0, 0);
    m_raw.SetPlane(1, luma);
    m_raw.SetPlane(2, luma + luma / 4);
    m_raw.SetPitch(0, p);
    m_raw.SetPitch(1, p / 2);
    m_raw.SetPitch(2, p / 2);
    return TRUE;
}

CFrameStackRef::CFrameStackRef(int width, int height, BYTE* plane0, int pitch0, BYTE* plane1, int pitch1,
                               BYTE* plane2, int pitch2)
    : m_data(plane0) {
    m_meta.SetWidth(width);
    m_meta.SetHeight(height);
    m_meta.SetCodec(FRAME_CODEC_NONE);
    m_meta.SetType(FRAME_TYPE_PICTURE);
    m_raw.SetPlane(0, 0);
    // Kept as int distances from plane0, so the planes must lie within 2 GB of it.
    m_raw.SetPlane(1, static_cast<int>(plane1 - plane0));
    m_raw.SetPlane(2, static_cast<int>(plane2 - plane0));
    m_raw.SetPitch(0, pitch0);
    m_raw.SetPitch(1, pitch1);
    m_raw.SetPitch(2, pitch2);
}
