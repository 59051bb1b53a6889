// CSoundDecoder: one plug-in sound decoder, created from the sound codec
// table on first use and again when sound type or sample rate change.
// No lock: an audio channel's decoder runs on the socket thread that
// received the sound.
#pragma once

#include <tarn/codec_plugin.h>

// Empty bases of the sound codec wrappers.
class VSoundCodec {
public:
    virtual ~VSoundCodec() = default;
};
class CSoundCodec : public VSoundCodec {};

class CSoundDecoder : public CSoundCodec {
public:
    CSoundDecoder() = default;
    ~CSoundDecoder() override;
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    // Decodes `length` bytes into at most capacitySamples 16-bit samples at
    // `out`; *outSamples gets the count. FALSE for missing buffers, an empty
    // input, no decoder for the type, or the plug-in's failure.
    BOOL Decode(int type, int sampleRate, const BYTE* data, int length, int capacitySamples,
                short* out, int* outSamples);

private:
    int m_type = -1;
    int m_sampleRate = 0;
    VSoundDecoder* m_decoder = nullptr;   // one reference owned
};
