/* The archive of one recording server (ITarnArchBrowser): seek to a time,
 * play forward at normal, double or fastest speed, stop, and the archive time
 * map's range. Served by the server's archive connection (Connect with the
 * archive flag); without it nothing is sent and the getters give the last
 * values.
 *
 * Times are signed 64-bit counts of 100 ns, local time. The browser belongs to
 * its server: reference counts go to the server (and so to its client), it is
 * never freed by Release, and the notifiers it hands out are borrowed.
 * Position and state notifications carry no values; progress notifications
 * carry the progress 0..100 as their second value.
 */
#ifndef TARN_ARCH_BROWSER_H
#define TARN_ARCH_BROWSER_H

#include "tarn_com.h"
#include "notify.h"

/* {85CFA9D3-DF49-406E-992F-9DB1E82CA720} */
DEFINE_GUID(IID_ITarnArchBrowser, 0x85CFA9D3, 0xDF49, 0x406E, 0x99, 0x2F, 0x9D, 0xB1, 0xE8, 0x2C, 0xA7, 0x20);

#ifdef __cplusplus
struct ITarnServer;
#else
typedef struct ITarnServer ITarnServer;
#endif

/* Play states (GetPlayState). */
#define TARN_ARCH_STOPPED 0
#define TARN_ARCH_PLAY 1
#define TARN_ARCH_DOUBLE_SPEED 2
#define TARN_ARCH_FASTEST 3

#undef INTERFACE
#define INTERFACE ITarnArchBrowser
DECLARE_INTERFACE_(ITarnArchBrowser, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* The owning server, without a reference. */
    STDMETHOD_(ITarnServer*, GetServer)(THIS) PURE;
    /* 1 when the server was connected for archive access. */
    STDMETHOD_(int, GetArchiveFlag)(THIS) PURE;
    STDMETHOD_(int, GetPlayState)(THIS) PURE;
    /* 1 while a seek, a change of the shown cameras or a map load is served. */
    STDMETHOD_(int, IsBusy)(THIS) PURE;
    /* Camera -1: every shown camera at the time; 0..31: snaps to that
     * camera's first recorded picture at or after the time. Returns 1. */
    STDMETHOD_(int, Seek)(THIS_ int camera, LONGLONG time) PURE;
    STDMETHOD_(LONGLONG, GetPosition)(THIS) PURE;
    /* Loads the time map of the range (500 bins; bounds swapped when from is
     * after to, bounds below 1 become 1). Returns 1. */
    STDMETHOD_(int, LoadMap)(THIS_ LONGLONG from, LONGLONG to) PURE;
    STDMETHOD_(LONGLONG, GetMapFrom)(THIS) PURE;
    STDMETHOD_(LONGLONG, GetMapTo)(THIS) PURE;
    STDMETHOD_(int, Play)(THIS) PURE;
    STDMETHOD_(int, PlayDoubleSpeed)(THIS) PURE;
    STDMETHOD_(int, PlayFastest)(THIS) PURE;
    STDMETHOD_(int, Stop)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetPositionNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetStateNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetProgressNotifier)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_ARCH_BROWSER_H */
