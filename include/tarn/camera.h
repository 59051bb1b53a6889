/* Cameras of a server: the camera (ITarnVideoChannel), its settings as the
 * host reads them (ICameraSettings) and its state view, where every viewer of
 * the camera keeps one entry (ICameraStateView).
 *
 * "Stream" arguments are stream-record indices 0..2 (the record the camera
 * sends in view mode 0, 1 and 2); setters ignore other indices and getters
 * answer the record defaults for them (level 0, size 0, value2 1, value3 0,
 * value4 95, value5 95). Stream setters store only: the camera sends a record
 * when its view mode changes, when its stream comes up, or on ApplySettings.
 */
#ifndef TARN_CAMERA_H
#define TARN_CAMERA_H

#include "tarn_com.h"
#include "frames.h"
#include "notify.h"
#include "ptz.h"
#include "server.h"

/* {6191184E-DF8D-4AA5-8340-09399E9BE8A1} */
DEFINE_GUID(IID_ITarnVideoChannel, 0x6191184E, 0xDF8D, 0x4AA5, 0x83, 0x40, 0x09, 0x39, 0x9E, 0x9B, 0xE8, 0xA1);
/* {994E910A-DA2B-4478-9185-281AFEEFFB04} */
DEFINE_GUID(IID_ICameraStateView, 0x994E910A, 0xDA2B, 0x4478, 0x91, 0x85, 0x28, 0x1A, 0xFE, 0xEF, 0xFB, 0x04);

/* One viewer's entry in a camera state view; new entries are {0, 0, 0, 1}. */
typedef struct VIEW_ITEM {
    int width;
    int height;
    int flagA;   /* the viewer asks for the camera's full stream (mode 0) */
    int flagB;   /* the viewer shows the camera */
} VIEW_ITEM;

/* Modes of a camera state view: which stream record the camera sends. */
#define CAMERA_VIEW_MODE_FULL 0    /* some entry has flag A */
#define CAMERA_VIEW_MODE_LARGE 1   /* the largest entry exceeds the small limit */
#define CAMERA_VIEW_MODE_SMALL 2   /* every entry fits half the screen less 200 x 150 */

/* Entries are named by 64-bit handles that AddView returns. Every operation
 * from AddView on holds the view's lock, and notifiers fire under it; their
 * getters hand out the notifiers themselves, without a reference. The view
 * belongs to its camera: Release never frees it. */
#undef INTERFACE
#define INTERFACE ICameraStateView
DECLARE_INTERFACE_(ICameraStateView, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(INotify*, GetModeNotifier)(THIS) PURE;
    STDMETHOD_(INotify*, GetFlagANotifier)(THIS) PURE;
    STDMETHOD_(INotify*, GetSizeNotifier)(THIS) PURE;
    STDMETHOD_(INotify*, GetFlagBNotifier)(THIS) PURE;
    STDMETHOD_(INotify*, GetAnyChangeNotifier)(THIS) PURE;
    /* Appends {0, 0, 0, 1}; nothing is recomputed and nothing fires. */
    STDMETHOD_(LONGLONG, AddView)(THIS) PURE;
    /* The Set and Remove operations answer 0 for an unknown handle. */
    STDMETHOD_(BOOL, RemoveView)(THIS_ LONGLONG view) PURE;
    STDMETHOD_(BOOL, SetFlagB)(THIS_ LONGLONG view, BOOL on) PURE;
    STDMETHOD_(BOOL, SetFlagA)(THIS_ LONGLONG view, BOOL on) PURE;
    STDMETHOD_(BOOL, SetSize)(THIS_ LONGLONG view, int width, int height) PURE;
    /* Aggregates: OR of the entries' flags, largest width and height. */
    STDMETHOD_(BOOL, GetFlagB)(THIS) PURE;
    /* Stores the aggregate size in *out and returns out: a record returned
     * from a member function travels through a pointer the caller passes. */
    STDMETHOD_(SIZE*, GetSize)(THIS_ SIZE* out) PURE;
    STDMETHOD_(BOOL, GetFlagA)(THIS) PURE;
    STDMETHOD_(int, GetMode)(THIS) PURE;   /* CAMERA_VIEW_MODE_* */
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
    STDMETHOD(NonDelegatingQueryInterface)(THIS_ REFIID iid, void** out) PURE;
};

/* A camera's settings for hosts; reference counts go to the camera. */
#undef INTERFACE
#define INTERFACE ICameraSettings
DECLARE_INTERFACE_(ICameraSettings, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* *out = a new system string of the name (the caller frees it). */
    STDMETHOD_(void, GetName)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, GetLevelA)(THIS) PURE;
    STDMETHOD_(DWORD, GetFlags)(THIS) PURE;
    STDMETHOD_(DWORD, TestFlags)(THIS_ DWORD mask) PURE;   /* flags AND mask */
    STDMETHOD_(int, Unused7)(THIS) PURE;                   /* -1 */
};

/* One camera of a server. Reference counts go to the client; Release never
 * frees a camera. Operations marked * make the library's module state current
 * for their duration. */
#undef INTERFACE
#define INTERFACE ITarnVideoChannel
DECLARE_INTERFACE_(ITarnVideoChannel, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetIndex)(THIS) PURE;                          /* 0..31 */
    STDMETHOD_(ITarnServer*, GetServer)(THIS) PURE;                /* borrowed */
    STDMETHOD_(void, GetName)(THIS_ BSTR* out) PURE;               /* 5 * */
    STDMETHOD_(int, GetStatusA)(THIS) PURE;                        /* * */
    STDMETHOD_(int, GetStatusB)(THIS) PURE;                        /* * */
    STDMETHOD_(int, GetStatusC)(THIS) PURE;                        /* * */
    STDMETHOD_(BOOL, IsPresent)(THIS) PURE;                        /* * */
    /* Fired with no values on every change of the camera's state; borrowed. */
    STDMETHOD_(INotifyCallbackEx*, GetStateNotifier)(THIS) PURE;   /* 10 * */
    STDMETHOD_(void, SetStreamSize)(THIS_ UINT stream, int code) PURE;   /* 0..6 */
    STDMETHOD_(int, GetStreamSize)(THIS_ UINT stream) PURE;
    STDMETHOD_(void, SetStreamValue2)(THIS_ UINT stream, int value) PURE;   /* 0..50 */
    STDMETHOD_(int, GetStreamValue2)(THIS_ UINT stream) PURE;
    STDMETHOD_(void, SetStreamValue4)(THIS_ UINT stream, int value) PURE;   /* 15: 0..100 */
    STDMETHOD_(void, SetStreamValue5)(THIS_ UINT stream, int value) PURE;   /* 0..100 */
    STDMETHOD_(int, GetStreamValue4)(THIS_ UINT stream) PURE;
    STDMETHOD_(int, GetStreamValue5)(THIS_ UINT stream) PURE;
    STDMETHOD_(void, SetStreamValue3)(THIS_ UINT stream, int value) PURE;   /* 0 or more */
    STDMETHOD_(int, GetStreamValue3)(THIS_ UINT stream) PURE;               /* 20 */
    STDMETHOD_(void, SetStreamLevel)(THIS_ UINT stream, int level) PURE;    /* 0..4 */
    STDMETHOD_(int, GetStreamLevel)(THIS_ UINT stream) PURE;
    /* Sends the stream record of the current view mode. */
    STDMETHOD_(void, ApplySettings)(THIS) PURE;
    STDMETHOD_(ITarnPTZ*, GetPTZ)(THIS) PURE;                      /* * borrowed */
    STDMETHOD_(void, SendCameraCommand)(THIS_ int value) PURE;     /* 25 * */
    STDMETHOD_(int, GetStatusD)(THIS) PURE;                        /* * */
    STDMETHOD_(void, SetLevelA)(THIS_ int level) PURE;             /* * */
    STDMETHOD_(int, GetLevelA)(THIS) PURE;                         /* * */
    STDMETHOD_(void, SetFlags)(THIS_ DWORD flags) PURE;            /* * */
    STDMETHOD_(DWORD, GetFlags)(THIS) PURE;                        /* 30 * */
    STDMETHOD_(void, SetValueC)(THIS_ int value) PURE;             /* * */
    STDMETHOD_(int, GetValueC)(THIS) PURE;                         /* * */
    /* The use count after the change; the first Enable makes the camera's own
     * view entry ask for video, the Disable back to 0 withdraws it. */
    STDMETHOD_(int, Enable)(THIS) PURE;
    STDMETHOD_(int, Disable)(THIS) PURE;
    /* Fired with every received frame / every decoded picture; borrowed. */
    STDMETHOD_(INotifyCallbackEx*, GetFrameNotifier)(THIS) PURE;   /* 35 */
    STDMETHOD_(INotifyCallbackEx*, GetDecodedFrameNotifier)(THIS) PURE;
    /* 1 with the newest decoded picture in *out (one reference for the
     * caller; NULL when there is none yet), 0 when out is NULL. */
    STDMETHOD_(BOOL, GetFrame)(THIS_ IFrame** out) PURE;
};
#undef INTERFACE

#endif /* TARN_CAMERA_H */
