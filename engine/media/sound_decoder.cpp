/*
 * Passes each packet to one plug-in decoder and keeps that decoder between calls, so anything it
 * remembers from earlier packets survives while type and sample rate stay the same.
 */
#include "engine/media/sound_decoder.h"

#include "engine/media/codec_registry.h"

CSoundDecoder::~CSoundDecoder() {
    if (m_decoder)
        m_decoder->Release();
}

BOOL CSoundDecoder::Decode(int type, int sampleRate, const BYTE* data, int length,
                           int capacitySamples, short* out, int* outSamples) {
    if (!data || length <= 0 || !out || capacitySamples < 1)
        return FALSE;
    if (!m_decoder || type != m_type || sampleRate != m_sampleRate) {
        VSoundDecoder* fresh = CreateSoundDecoderByType(type, sampleRate);
        if (m_decoder)
            m_decoder->Release();
        m_decoder = fresh;
        // Stored even if creation failed; the null m_decoder makes the next call try again.
        m_type = type;
        m_sampleRate = sampleRate;
    }
    if (!m_decoder)
        return FALSE;
    return m_decoder->Decode(sampleRate, data, length, out, outSamples, capacitySamples);
}
