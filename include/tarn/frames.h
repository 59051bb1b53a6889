/* Media frames and the frame allocator.
 *
 * A frame is a reference-counted byte buffer with its description (IFrameMeta)
 * and its plane table (IFrameRaw). Frames come from an IFrameAllocator and go
 * back to its pools on their last Release.
 */
#ifndef TARN_FRAMES_H
#define TARN_FRAMES_H

#include "tarn_com.h"

/* {4138C085-B3DA-4B5A-B037-71275D3CE26D} */
DEFINE_GUID(IID_IFrame, 0x4138C085, 0xB3DA, 0x4B5A, 0xB0, 0x37, 0x71, 0x27, 0x5D, 0x3C, 0xE2, 0x6D);
/* {A504CF0D-3FAB-40AE-96FB-038EFFE8028F}: shared by IFrameMeta and IFrameRaw. */
DEFINE_GUID(IID_IFrameMeta, 0xA504CF0D, 0x3FAB, 0x40AE, 0x96, 0xFB, 0x03, 0x8E, 0xFF, 0xE8, 0x02, 0x8F);
#define IID_IFrameRaw IID_IFrameMeta
/* {C494BC85-95F4-4017-846B-FCB7A4A03E08} */
DEFINE_GUID(IID_IFrameAllocator, 0xC494BC85, 0x95F4, 0x4017, 0x84, 0x6B, 0xFC, 0xB7, 0xA4, 0xA0, 0x3E, 0x08);

/* Frame types. */
enum FrameType {
    FRAME_TYPE_VIDEO_KEY = 1,         /* compressed video, key frame */
    FRAME_TYPE_VIDEO_DEPENDENT = 2,   /* compressed video, dependent frame */
    FRAME_TYPE_INDEPENDENT = 3,       /* decodes alone, opens no group; text frame with code 0 */
    FRAME_TYPE_TEXT = 4,              /* text frame with a non-zero code */
    FRAME_TYPE_VIDEO_DEPENDENT2 = 5,  /* compressed video, dependent frame */
    FRAME_TYPE_PICTURE = 16,          /* decoded planar YUV 4:2:0 */
    FRAME_TYPE_SOUND = 33,            /* compressed sound packet of one codec */
    FRAME_TYPE_PCM = 49,              /* 16-bit PCM sound */
    FRAME_TYPE_SOUND_PACKET = 65      /* multi-channel compressed sound packet */
};

/* Video codec codes known outside the codec tables. */
enum FrameCodec {
    FRAME_CODEC_NONE = 0,
    FRAME_CODEC_MPEG4 = 1,
    FRAME_CODEC_MJPEG = 2,
    FRAME_CODEC_H264 = 5
};

/* Flags byte of the description. */
#define FRAME_FLAG_INTERLACED 0x80

#undef INTERFACE
#define INTERFACE IFrameMeta
DECLARE_INTERFACE_(IFrameMeta, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, SetWidth)(THIS_ int width) PURE;
    STDMETHOD_(int, SetHeight)(THIS_ int height) PURE;
    STDMETHOD_(int, SetChannel)(THIS_ int channel) PURE;
    STDMETHOD_(int, SetTime)(THIS_ LONGLONG time) PURE;   /* returns the low 32 bits */
    STDMETHOD_(int, SetCodec)(THIS_ int codec) PURE;
    STDMETHOD_(int, SetType)(THIS_ int type) PURE;
    STDMETHOD_(int, SetValueA)(THIS_ int value) PURE;
    STDMETHOD_(BYTE, SetFlags)(THIS_ BYTE flags) PURE;
    STDMETHOD_(int, SetValueB)(THIS_ int value) PURE;
    STDMETHOD_(int, SetValueC)(THIS_ int value) PURE;
    STDMETHOD_(LONGLONG, GetTime)(THIS) PURE;
    STDMETHOD_(int, GetChannel)(THIS) PURE;
    STDMETHOD_(int, GetCodec)(THIS) PURE;
    STDMETHOD_(int, GetType)(THIS) PURE;
    STDMETHOD_(int, GetWidth)(THIS) PURE;
    STDMETHOD_(int, GetHeight)(THIS) PURE;
    STDMETHOD_(int, GetValueA)(THIS) PURE;
    STDMETHOD_(BYTE, GetFlags)(THIS) PURE;
    STDMETHOD_(int, GetValueB)(THIS) PURE;
    STDMETHOD_(int, GetValueC)(THIS) PURE;
    STDMETHOD_(BOOL, CopyFrom)(THIS_ IFrameMeta* source) PURE;
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
};

#undef INTERFACE
#define INTERFACE IFrameRaw
DECLARE_INTERFACE_(IFrameRaw, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(UINT, SetPlane)(THIS_ UINT index, int offset) PURE;   /* returns the index */
    STDMETHOD_(int, GetPlane)(THIS_ UINT index) PURE;
    STDMETHOD_(UINT, SetPitch)(THIS_ UINT index, int pitch) PURE;    /* returns the index */
    STDMETHOD_(int, GetPitch)(THIS_ UINT index) PURE;
    STDMETHOD_(BOOL, CopyFrom)(THIS_ IFrameRaw* source) PURE;
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
};

#undef INTERFACE
#define INTERFACE IFrame
DECLARE_INTERFACE_(IFrame, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BYTE*, GetData)(THIS) PURE;
    STDMETHOD_(int, GetSize)(THIS) PURE;
    STDMETHOD_(int, GetCapacity)(THIS) PURE;
    STDMETHOD_(IFrameRaw*, GetRaw)(THIS) PURE;     /* borrowed */
    STDMETHOD_(IFrameMeta*, GetMeta)(THIS) PURE;   /* borrowed */
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
};

#undef INTERFACE
#define INTERFACE IFrameAllocator
DECLARE_INTERFACE_(IFrameAllocator, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(IFrame*, AllocFrame)(THIS_ int size) PURE;             /* one reference, or NULL */
    STDMETHOD_(IFrame*, CreateFrameRef)(THIS_ IFrame* source) PURE;   /* one reference, or NULL */
    STDMETHOD_(int, GetInUseCount)(THIS) PURE;
    STDMETHOD_(int, GetFreeCount)(THIS) PURE;
    STDMETHOD_(int, GetPooledBytes)(THIS) PURE;
    STDMETHOD_(int, Cleanup)(THIS) PURE;
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
};
#undef INTERFACE

#endif /* TARN_FRAMES_H */
