/* The video codec plug-ins' factory and codec objects, as the client library
 * calls them. A "kelx_video_*.dll" hands out its IVideoFactory through
 * IDllBase::GetInterface (codec_plugin.h); decoders and encoders come from the
 * factory with one reference owned by the caller.
 *
 * Slots marked Reserved are placeholders: the library never calls them, and a
 * plug-in may give them any body. Every slot is __stdcall.
 */
#ifndef TARN_VIDEO_PLUGIN_H
#define TARN_VIDEO_PLUGIN_H

#include "tarn_com.h"

/* {DCF55BBA-787A-4A2A-A54A-7DAA799F201F} */
DEFINE_GUID(IID_IVideoFactory, 0xDCF55BBA, 0x787A, 0x4A2A, 0xA5, 0x4A, 0x7D, 0xAA, 0x79, 0x9F, 0x20, 0x1F);

/* Video codec types in the codec tables (the frames' codec codes). */
#define VIDEO_CODEC_JPEG 0    /* bare or length-prefixed JFIF payloads */
#define VIDEO_CODEC_MPEG4 1
#define VIDEO_CODEC_MJPEG 2
#define VIDEO_CODEC_H264 5
#define VIDEO_CODEC_MAX 50

#undef INTERFACE
#define INTERFACE VVideoDecoder
DECLARE_INTERFACE_(VVideoDecoder, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, SetOptionA)(THIS_ int value) PURE;          /* 3: the library passes 0 */
    STDMETHOD_(int, Reserved4)(THIS) PURE;
    STDMETHOD_(void, SetOptionB)(THIS_ int value) PURE;          /* 5: the library passes 0 */
    STDMETHOD_(int, Reserved6)(THIS) PURE;
    STDMETHOD_(void, SetScaleDivisor)(THIS_ int divisor) PURE;   /* 7: the library passes 1 */
    STDMETHOD_(int, Reserved8)(THIS) PURE;
    STDMETHOD_(int, Reserved9)(THIS) PURE;
    STDMETHOD_(int, Reserved10)(THIS) PURE;
    /* 11: non-zero on success. planes/steps then describe a planar YUV 4:2:0
     * picture (luma, Cb, Cr; steps in bytes per row) at least as large as the
     * creation size rounded up to even, owned by the decoder and valid until
     * its next call. a and b are the plug-in's own; a non-zero downscaled
     * flag means the picture is the size divided by the scale divisor. */
    STDMETHOD_(int, Decode)(THIS_ const BYTE* data, int length, BYTE* planes[3], int steps[3],
                            int* a, int* b, int* downscaled) PURE;
};

#undef INTERFACE
#define INTERFACE VVideoEncoder
DECLARE_INTERFACE_(VVideoEncoder, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, SetOptionA)(THIS_ int value) PURE;      /* 3: the library passes 50 */
    STDMETHOD_(void, SetOptionB)(THIS_ int value) PURE;      /* 4: the library passes 1 */
    STDMETHOD_(void, SetQualityA)(THIS_ int quality) PURE;   /* 5: 1..100 */
    STDMETHOD_(void, SetQualityB)(THIS_ int quality) PURE;   /* 6: 1..100 */
    STDMETHOD_(void, SetOptionC)(THIS_ int value) PURE;      /* 7: the library passes 0 */
    STDMETHOD_(void, SetOptionD)(THIS_ int value) PURE;      /* 8: the library passes 30 */
    STDMETHOD_(int, Reserved9)(THIS) PURE;
    STDMETHOD_(void, Flush)(THIS) PURE;                      /* 10 */
    /* 11: non-zero on success; *bytes never above capacity; *frameType is the
     * output frame's type (1 for a key frame). The input is planar 4:2:0. */
    STDMETHOD_(int, Encode)(THIS_ const BYTE* const planes[3], const int steps[3], int width,
                            int height, BYTE* out, int* bytes, BYTE* frameType, int capacity) PURE;
};

#undef INTERFACE
#define INTERFACE IVideoFactory
DECLARE_INTERFACE_(IVideoFactory, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetTypeCount)(THIS) PURE;                /* 3: 0 or less: none */
    STDMETHOD_(int, GetTypeAt)(THIS_ int index) PURE;        /* 4 */
    /* 5 and 6: one reference for the caller, or NULL. */
    STDMETHOD_(VVideoDecoder*, CreateDecoder)(THIS_ int type, int width, int height) PURE;
    STDMETHOD_(VVideoEncoder*, CreateEncoder)(THIS_ int type, int width, int height) PURE;
};
#undef INTERFACE

#endif /* TARN_VIDEO_PLUGIN_H */
