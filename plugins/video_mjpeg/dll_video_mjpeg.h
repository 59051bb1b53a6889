// The sample Motion JPEG video plug-in's objects: the global entry object
// with its IDllBase and IVideoFactory sides, the decoder and encoder objects
// over the plug-in's own JPEG codec, and an MPEG-4 encoder. It serves codec
// type 2 (Motion JPEG) and type 0 (bare and length-prefixed JFIF payloads)
// both ways, and type 1 (MPEG-4 Part 2) with an encoder only.
#pragma once

#include <vector>

#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>
#include <runtime/plugins/codec_plugin_entry.h>
#include <runtime/app/object_block.h>

#include "jpeg_decoder.h"
#include "jpeg_encoder.h"
#include "mpeg4_encoder.h"

// The plug-in's own IIDs of its codec objects (the library asks for none).
extern const IID IID_VVideoDecoderMjpeg;
extern const IID IID_VVideoEncoderMjpeg;
extern const IID IID_VVideoEncoderMpeg4;

class VVideoDecoderMjpeg : public CUnknownObject<VVideoDecoderMjpeg, VVideoDecoder> {
public:
    VVideoDecoderMjpeg(int width, int height) : m_width(width), m_height(height) {}
    static REFIID Iid() { return IID_VVideoDecoderMjpeg; }

    void STDMETHODCALLTYPE SetOptionA(int) override {}
    int STDMETHODCALLTYPE Reserved4() override { return 0; }
    void STDMETHODCALLTYPE SetOptionB(int) override {}
    int STDMETHODCALLTYPE Reserved6() override { return 0; }
    void STDMETHODCALLTYPE SetScaleDivisor(int) override {}
    int STDMETHODCALLTYPE Reserved8() override { return 0; }
    int STDMETHODCALLTYPE Reserved9() override { return 0; }
    int STDMETHODCALLTYPE Reserved10() override { return 0; }
    // The picture as 4:2:0 of the creation size rounded up to even; a and b
    // get the JPEG's own width and height.
    int STDMETHODCALLTYPE Decode(const BYTE* data, int length, BYTE* planes[3], int steps[3], int* a,
                                 int* b, int* downscaled) override;

private:
    int m_width;
    int m_height;
    CJpegDecoder m_jpeg;
    std::vector<BYTE> m_picture;   // the planes handed out, back to back
};

// Copies an encoded picture out within the caller's capacity; 0 when it
// does not fit.
int HandOutPicture(const std::vector<uint8_t>& picture, BYTE* out, int* bytes, BYTE* frameType, int capacity);
inline bool EncodePicture(CJpegEncoder& codec, const BYTE* const planes[3], const int steps[3], int width,
                          int height, int) {
    return codec.Encode(planes, steps, width, height);
}
// A picture too detailed for the capacity is coded again more coarsely.
inline bool EncodePicture(CMpeg4Encoder& codec, const BYTE* const planes[3], const int steps[3], int width,
                          int height, int capacity) {
    return codec.Encode(planes, steps, width, height, static_cast<size_t>(capacity));
}

// The encoder objects' common table over a codec with SetQuality, Quality,
// Output and an Encode that EncodePicture below calls; every picture is a
// key frame (type 1). Only quality A is used.
template <class Derived, class Codec>
class CVideoEncoderObject : public CUnknownObject<Derived, VVideoEncoder> {
public:
    void STDMETHODCALLTYPE SetOptionA(int) override {}
    void STDMETHODCALLTYPE SetOptionB(int) override {}
    void STDMETHODCALLTYPE SetQualityA(int quality) override { m_codec.SetQuality(quality); }
    void STDMETHODCALLTYPE SetQualityB(int) override {}
    void STDMETHODCALLTYPE SetOptionC(int) override {}
    void STDMETHODCALLTYPE SetOptionD(int) override {}
    int STDMETHODCALLTYPE Reserved9() override { return 0; }
    void STDMETHODCALLTYPE Flush() override {}
    int STDMETHODCALLTYPE Encode(const BYTE* const planes[3], const int steps[3], int width, int height,
                                 BYTE* out, int* bytes, BYTE* frameType, int capacity) override {
        if (bytes)
            *bytes = 0;
        if (!out || !bytes || capacity <= 0 || !EncodePicture(m_codec, planes, steps, width, height, capacity))
            return 0;
        return HandOutPicture(m_codec.Output(), out, bytes, frameType, capacity);
    }

    int Quality() const { return m_codec.Quality(); }

protected:
    Codec m_codec;
};

// Baseline JFIF pictures.
class VVideoEncoderMjpeg : public CVideoEncoderObject<VVideoEncoderMjpeg, CJpegEncoder> {
public:
    static REFIID Iid() { return IID_VVideoEncoderMjpeg; }
};

// Intra-only MPEG-4 pictures, each with its own stream headers; sizes must
// be multiples of 8.
class VVideoEncoderMpeg4 : public CVideoEncoderObject<VVideoEncoderMpeg4, CMpeg4Encoder> {
public:
    static REFIID Iid() { return IID_VVideoEncoderMpeg4; }
};

// The plug-in's one entry object: IDllBase and IVideoFactory.
class CDllVideoMjpeg : public CCodecPluginEntry<CDllVideoMjpeg, IVideoFactory> {
public:
    CDllVideoMjpeg() : CCodecPluginEntry(IID_IVideoFactory) {}

    const WCHAR* STDMETHODCALLTYPE GetName() override;

    int STDMETHODCALLTYPE GetTypeCount() override;
    int STDMETHODCALLTYPE GetTypeAt(int index) override;
    // NULL for other types and for sizes that are not positive or too large.
    VVideoDecoder* STDMETHODCALLTYPE CreateDecoder(int type, int width, int height) override;
    VVideoEncoder* STDMETHODCALLTYPE CreateEncoder(int type, int width, int height) override;
};

CDllVideoMjpeg& VideoMjpegEntry();
