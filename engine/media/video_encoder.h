// CVideoEncoder: one plug-in video encoder, created from the video codec
// table on first use and again when the picture size changes or a codec
// change dropped it. No lock: used by one caller at a time.
#pragma once

#include <tarn/video_plugin.h>

class CBaseBuffer;

class CVideoEncoder {
public:
    explicit CVideoEncoder(int optionD) : m_optionD(optionD) {}
    ~CVideoEncoder();
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // Clamped to 0..50; a change drops the plug-in encoder.
    void SetCodec(int type);
    // Clamped to 1..100; a change goes on to a live plug-in encoder.
    void SetQualityA(int quality);
    void SetQualityB(int quality);
    void Flush();
    // Encodes a planar 4:2:0 picture into `output`, whose size becomes the
    // bytes written: 0 after a failure, never more than its capacity.
    // The plug-in's result; 0 when no encoder could be created.
    int EncodeNoHeader(int width, int height, const BYTE* const planes[3], const int steps[3],
                       CBaseBuffer* output);

    int GetCodec() const { return m_codec; }
    int GetQualityA() const { return m_qualityA; }
    int GetQualityB() const { return m_qualityB; }
    BYTE GetFrameType() const { return m_frameType; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    // Clamps, and on a change forwards to a live plug-in encoder's slot.
    void SetQuality(int quality, int* stored, void (STDMETHODCALLTYPE VVideoEncoder::*slot)(int));

    int m_optionD;
    int m_qualityA = 75;
    int m_qualityB = 75;
    int m_optionA = 50;
    int m_optionB = 1;
    int m_optionC = 0;
    int m_width = 0;
    int m_height = 0;
    int m_codec = 0;
    BYTE m_frameType = 1;
    VVideoEncoder* m_encoder = nullptr;   // one reference owned
};
