/* The library's entry objects: the client factory that GetTarnClientFactory
 * returns, and the clients it creates.
 *
 * The host initialises the factory once on a thread that pumps window
 * messages (unless it passes a UI-thread queue of its own), creates clients,
 * releases every client and every object it got from one, then calls
 * Shutdown. Getters hand out borrowed pointers; creators hand the caller the
 * only reference.
 */
#ifndef TARN_CLIENT_H
#define TARN_CLIENT_H

#include "tarn_com.h"
#include "tasks.h"
#include "frames.h"

/* {B4041BE8-B1E6-485F-AD3D-BF79FDDFFD3B} */
DEFINE_GUID(IID_ITarnClientFactory, 0xB4041BE8, 0xB1E6, 0x485F, 0xAD, 0x3D, 0xBF, 0x79, 0xFD, 0xDF, 0xFD, 0x3B);
/* {49648AD0-76A3-46C0-9A15-A246B90D654D} */
DEFINE_GUID(IID_ITarnClient, 0x49648AD0, 0x76A3, 0x46C0, 0x9A, 0x15, 0xA2, 0x46, 0xB9, 0x0D, 0x65, 0x4D);

/* Interfaces that the client hands out; each is declared in its own header. */
typedef struct ITarnVideoView ITarnVideoView;
typedef struct ITarnArchMapView ITarnArchMapView;
typedef struct ITarnAudioPlayer ITarnAudioPlayer;
typedef struct IAviFrameWriterEx IAviFrameWriterEx;
typedef struct ITarnServer ITarnServer;
typedef struct ITarnServerEvents ITarnServerEvents;
typedef struct ITarnClient ITarnClient;

/* Servers a client connects to at once. */
#define TARN_SERVER_COUNT 16

#undef INTERFACE
#define INTERFACE ITarnClient
DECLARE_INTERFACE_(ITarnClient, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Creators: 1 whenever out is given (*out may then be NULL), 0 for a NULL
     * out. displayType picks the drawing back-end; icons (may be NULL) passes
     * into the view's ownership. */
    STDMETHOD_(BOOL, CreateVideoView)(THIS_ ITarnVideoView** out, HWND parent, LONG displayType,
                                      HBITMAP icons) PURE;
    /* 0, with *out untouched, for a server outside 0..GetServerCount()-1. */
    STDMETHOD_(BOOL, CreateArchMapView)(THIS_ ITarnArchMapView** out, LONG server, HWND parent) PURE;
    /* window (may be NULL) gets the player a sound device of its own. */
    STDMETHOD_(BOOL, CreateAudioPlayer)(THIS_ ITarnAudioPlayer** out, HWND window) PURE;
    STDMETHOD_(BOOL, CreateAviWriter)(THIS_ IAviFrameWriterEx** out) PURE;
    STDMETHOD_(LONG, GetServerCount)(THIS) PURE;
    /* Borrowed; NULL outside 0..GetServerCount()-1. */
    STDMETHOD_(ITarnServer*, GetServer)(THIS_ LONG index) PURE;
    /* Borrowed; NULL when the client has no event listener. */
    STDMETHOD_(ITarnServerEvents*, GetServerEvents)(THIS) PURE;
    STDMETHOD_(ITaskScheduler*, GetUiQueue)(THIS) PURE;
    STDMETHOD_(LONG, GetRefCount)(THIS) PURE;
};

#undef INTERFACE
#define INTERFACE ITarnClientFactory
DECLARE_INTERFACE_(ITarnClientFactory, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    /* The factory is a static object of the library: its count changes, it
     * is never freed. */
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Each argument may be NULL: the library then makes its own (the UI-thread
     * queue on the calling thread). 1 when started; 0 when sockets cannot
     * start or no sound or no video codec plug-in ("kelx_sound_*.dll",
     * "kelx_video_*.dll" beside the host executable) loads. */
    STDMETHOD_(BOOL, Init)(THIS_ ITaskScheduler* uiQueue, ITaskQueue* workerPool,
                           IFrameAllocator* frameAllocator, IUnknown* hostObject) PURE;
    /* 1 when out is given (*out is NULL when no client could be made, also
     * before a successful Init), 0 for a NULL out. */
    STDMETHOD_(BOOL, CreateClient)(THIS_ ITarnClient** out) PURE;
    /* After every client is released; a second call does nothing more. */
    STDMETHOD_(void, Shutdown)(THIS) PURE;
    /* Borrowed pointers. */
    STDMETHOD_(IUnknown*, GetHostObject)(THIS) PURE;
    STDMETHOD_(ITaskQueue*, GetWorkerPool)(THIS) PURE;
    STDMETHOD_(ITaskScheduler*, GetUiQueue)(THIS) PURE;
    STDMETHOD_(IFrameAllocator*, GetFrameAllocator)(THIS) PURE;
};
#undef INTERFACE

/* The one export of tarn_sdk.dll: the process's client factory, without a
 * reference; every call returns the same pointer. */
typedef ITarnClientFactory* (STDMETHODCALLTYPE* PFN_GetTarnClientFactory)(void);

#endif /* TARN_CLIENT_H */
