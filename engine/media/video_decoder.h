// CVideoDecoder: one plug-in video decoder, created from the video codec
// table on first use and again whenever codec, width or height change.
// No lock: a camera's decoder is used by its serial task sequence only.
#pragma once

#include <tarn/video_plugin.h>

// Empty common base of the video codec wrappers.
class CVideoCodec {
public:
    virtual ~CVideoCodec() = default;
};

class CVideoDecoder : public CVideoCodec {
public:
    CVideoDecoder() = default;
    ~CVideoDecoder() override;
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // The plug-in's result; 0 when no decoder could be created. The format is
    // stored also when creation fails. deinterlace is not used (always 0).
    int Decode(int codec, int width, int height, const BYTE* data, int length, int deinterlace);
    // The stored size, divided by the scale divisor when the plug-in
    // reported a downscaled picture.
    int GetWidth() const;
    int GetHeight() const;
    // Planes and steps (bytes per row) of the last picture, i 0..2 (unchecked);
    // owned by the plug-in and valid until its next call.
    BYTE* GetPlane(int i) const { return m_planes[i]; }
    int GetStep(int i) const { return m_steps[i]; }
    int GetScaleDivisor() const { return m_scaleDivisor; }
    BOOL IsDownscaled() const { return m_downscaled != 0; }
    // Forgets the size (and the last picture): the next Decode creates a new
    // plug-in decoder.
    void Reset();
    // Reset, and the plug-in decoder with everything it holds for its picture
    // size goes at once; the next Decode creates one for the next picture.
    void FreeDecoder();

private:
    void ClearPlanes();

    int m_width = 0;
    int m_height = 0;
    int m_codec = -1;
    VVideoDecoder* m_decoder = nullptr;   // one reference owned
    int m_optionA = 0;
    int m_optionB = 0;
    int m_scaleDivisor = 1;
    int m_outA = 1;
    int m_outB = 0;
    int m_downscaled = 0;
    BYTE* m_planes[3] = {};
    int m_steps[3] = {};
};
