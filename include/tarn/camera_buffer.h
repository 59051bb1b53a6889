/* The camera frame buffer: the newest decoded frame of one camera, with a
 * ready description of the picture for drawing.
 *
 * Readers call LockRead, read the time, text, format, planes and pitches (valid
 * while the read lock is held), then Unlock. GetFrame needs no lock: it hands
 * out the current frame with a reference of its own. A thread holding the read
 * lock must not take it again.
 */
#ifndef TARN_CAMERA_BUFFER_H
#define TARN_CAMERA_BUFFER_H

#include "frames.h"

/* {E1655BBA-9B16-4150-98BB-86A63723B295} */
DEFINE_GUID(IID_ICameraBuffer, 0xE1655BBA, 0x9B16, 0x4150, 0x98, 0xBB, 0x86, 0xA6, 0x37, 0x23, 0xB2, 0x95);

#undef INTERFACE
#define INTERFACE ICameraBuffer
DECLARE_INTERFACE_(ICameraBuffer, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, LockRead)(THIS) PURE;
    STDMETHOD_(void, Unlock)(THIS) PURE;
    STDMETHOD_(LONGLONG, GetTime)(THIS) PURE;                   /* time of the current frame */
    STDMETHOD_(LONGLONG, GetFrameCount)(THIS) PURE;             /* frames set since construction */
    STDMETHOD_(const WCHAR*, GetText)(THIS) PURE;               /* text of a text frame, or NULL */
    STDMETHOD_(const BITMAPINFOHEADER*, GetFormat)(THIS) PURE;  /* "yv12" header of the picture */
    STDMETHOD_(BYTE*, GetPlane0)(THIS) PURE;                    /* NULL unless a type-16 picture */
    STDMETHOD_(BYTE*, GetPlane1)(THIS) PURE;
    STDMETHOD_(BYTE*, GetPlane2)(THIS) PURE;
    STDMETHOD_(int, GetPitch0)(THIS) PURE;                      /* 0 unless a type-16 picture */
    STDMETHOD_(int, GetPitch1)(THIS) PURE;
    STDMETHOD_(int, GetPitch2)(THIS) PURE;
    /* 1 with the current frame (a reference added; NULL when there is none),
     * 0 when out is NULL. */
    STDMETHOD_(int, GetFrame)(THIS_ IFrame** out) PURE;
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
};
#undef INTERFACE

#endif /* TARN_CAMERA_BUFFER_H */
