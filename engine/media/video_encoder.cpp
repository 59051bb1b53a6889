/*
 * Encodes pictures through one plug-in encoder that is created when a picture needs it and
 * configured from settings kept here. The setters therefore work with or without a live encoder.
 * EncodeNoHeader first grows the output to a generous size, lets the plug-in write into it, then
 * cuts it to the bytes written.
 */
#include "engine/media/video_encoder.h"

#include "engine/media/codec_registry.h"
#include "runtime/frames/base_buffer.h"

namespace {
// Both bounds are included, so a quality of 0 becomes 1 and 150 becomes 100.
int Clamp(int value, int low, int high) {
    return value <= low ? low : value >= high ? high : value;
}
}  // namespace

CVideoEncoder::~CVideoEncoder() {
    if (m_encoder)
        m_encoder->Release();
}

void CVideoEncoder::SetCodec(int type) {
    type = Clamp(type, 0, static_cast<int>(CodecRegistry::kMaxVideoType));
    if (type == m_codec)
        return;
    m_codec = type;
    if (m_encoder) {
        m_encoder->Release();
        // The null makes the next EncodeNoHeader create an encoder for the new codec even though
        // the picture size is unchanged.
        m_encoder = nullptr;
    }
}

void CVideoEncoder::SetQuality(int quality, int* stored, void (STDMETHODCALLTYPE VVideoEncoder::*slot)(int)) {
    quality = Clamp(quality, 1, 100);
    if (quality == *stored)
        return;
    // The member pointer lets both qualities share this code. Without a live encoder the value
    // just waits in *stored until one is created.
    if (m_encoder)
        (m_encoder->*slot)(quality);
    *stored = quality;
}

void CVideoEncoder::SetQualityA(int quality) {
    SetQuality(quality, &m_qualityA, &VVideoEncoder::SetQualityA);
}

void CVideoEncoder::SetQualityB(int quality) {
    SetQuality(quality, &m_qualityB, &VVideoEncoder::SetQualityB);
}

void CVideoEncoder::Flush() {
    if (m_encoder)
        m_encoder->Flush();
}

int CVideoEncoder::EncodeNoHeader(int width, int height, const BYTE* const planes[3],
                                  const int steps[3], CBaseBuffer* output) {
    if (!output)
        return 0;
    if (!m_encoder || width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        VVideoEncoder* fresh = CreateVideoEncoderByType(m_codec, width, height);
        if (m_encoder)
            m_encoder->Release();
        m_encoder = fresh;
        if (!m_encoder) {
            output->SetSize(0, FALSE);
            return 0;
        }
        // A new encoder knows none of the stored settings, so they are all handed over before its
        // first picture.
        m_encoder->SetOptionC(m_optionC);
        m_encoder->SetQualityA(m_qualityA);
        m_encoder->SetQualityB(m_qualityB);
        m_encoder->SetOptionD(m_optionD);
        m_encoder->SetOptionA(m_optionA);
        m_encoder->SetOptionB(m_optionB);
    }
    // Room for any 4:2:0 picture at width x height; computed in 64 bits so an
    // absurd size cannot wrap into a small buffer.
    long long room = static_cast<long long>(width) * height * 2 + 20000;
    // 1920 x 1080 asks for 4167200 bytes and passes; 40000 x 40000 would need 3200020000, more
    // than an int holds, and is refused.
    if (width <= 0 || height <= 0 || room > 0x7FFFFFFF) {
        output->SetSize(0, FALSE);
        return 0;
    }
    output->SetSize(static_cast<int>(room), FALSE);
    // The size is read back because it shows whether the buffer really grew to the requested room.
    int capacity = output->GetSize();
    if (capacity < room)   // no memory
        return 0;
    int bytes = 0;
    int result = m_encoder->Encode(planes, steps, width, height, output->GetData(), &bytes,
                                   &m_frameType, capacity);
    // A failed encode keeps nothing; a plug-in that claims more than it was
    // given is not believed either.
    if (!result || bytes < 0 || bytes > capacity) {
        output->SetSize(0, FALSE);
        return 0;
    }
    output->SetSize(bytes, FALSE);
    return result;
}
