/*
 * Feeds pictures to one plug-in decoder and keeps what it reports about the last one. Decode
 * replaces the decoder when the stored format differs from the request, so Reset merely zeroes the
 * stored size and leaves the old decoder alive until then, while FreeDecoder releases it at once.
 */
#include "engine/media/video_decoder.h"

#include "engine/media/codec_registry.h"

CVideoDecoder::~CVideoDecoder() {
    if (m_decoder)
        m_decoder->Release();
}

void CVideoDecoder::ClearPlanes() {
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = nullptr;
        m_steps[i] = 0;
    }
}

int CVideoDecoder::Decode(int codec, int width, int height, const BYTE* data, int length, int) {
    if (!m_decoder || width != m_width || height != m_height || codec != m_codec) {
        // The old decoder goes first: two decoders for large pictures at
        // once, per camera, need address space a 32-bit process may not have.
        if (m_decoder)
            m_decoder->Release();
        m_decoder = CreateVideoDecoderByType(codec, width, height);
        // The old planes belonged to the decoder just released, so their pointers must go with it.
        ClearPlanes();
    }
    m_width = width;
    m_height = height;
    m_codec = codec;
    if (!m_decoder)
        return 0;
    m_decoder->SetScaleDivisor(m_scaleDivisor);
    m_decoder->SetOptionA(m_optionA);
    m_decoder->SetOptionB(m_optionB);
    return m_decoder->Decode(data, length, m_planes, m_steps, &m_outA, &m_outB, &m_downscaled);
}

int CVideoDecoder::GetWidth() const {
    // Integer division rounds down: a width of 1921 with divisor 2 gives 960.
    return m_downscaled && m_scaleDivisor > 0 ? m_width / m_scaleDivisor : m_width;
}

int CVideoDecoder::GetHeight() const {
    return m_downscaled && m_scaleDivisor > 0 ? m_height / m_scaleDivisor : m_height;
}

void CVideoDecoder::Reset() {
    m_width = 0;
    m_height = 0;
    m_outA = 1;
    ClearPlanes();
}

void CVideoDecoder::FreeDecoder() {
    if (m_decoder)
        m_decoder->Release();
    // Nulled so that neither the destructor nor the next Decode releases it a second time.
    m_decoder = nullptr;
    m_codec = -1;
    Reset();
}
