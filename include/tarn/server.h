/* One recording server of a client (ITarnServer): connect and disconnect,
 * the stored connection parameters, the connection state with its notifier,
 * and the server's cameras, inputs, outputs, audio channels and archive.
 *
 * Texts cross as BSTRs: the caller keeps the ones it passes and frees the
 * ones it is given (SysFreeString). Reference counts of a server go to the
 * client that owns it; the server is never freed by Release, and the objects
 * its getters hand out are borrowed (no reference is added).
 */
#ifndef TARN_SERVER_H
#define TARN_SERVER_H

#include "tarn_com.h"
#include "notify.h"

/* {C48B8E60-ABB7-4E86-8399-8E5EBE926EFA} */
DEFINE_GUID(IID_ITarnServer, 0xC48B8E60, 0xABB7, 0x4E86, 0x83, 0x99, 0x8E, 0x5E, 0xBE, 0x92, 0x6E, 0xFA);

#ifdef __cplusplus
struct ITarnClient;
struct ITarnArchBrowser;
struct ITarnVideoChannel;
struct ITarnInput;
struct ITarnOutput;
struct ITarnAudioChannel;
#else
typedef struct ITarnClient ITarnClient;
typedef struct ITarnArchBrowser ITarnArchBrowser;
typedef struct ITarnVideoChannel ITarnVideoChannel;
typedef struct ITarnInput ITarnInput;
typedef struct ITarnOutput ITarnOutput;
typedef struct ITarnAudioChannel ITarnAudioChannel;
#endif

/* Connection states (GetState, and the parameter of state notifications). */
#define TARN_SERVER_IDLE 1
#define TARN_SERVER_CONNECTING 2
#define TARN_SERVER_CONNECTED 3
#define TARN_SERVER_FAILED 4

/* Mode flags of Connect. */
#define TARN_MODE_LOGIN_FLAG 2     /* login flag 0x20 (the default) */
#define TARN_MODE_VIDEO_FLAG 4     /* video login flag 0x80 */
#define TARN_MODE_STREAMS 8        /* one stream connection per camera (and video flag 0x80) */

#undef INTERFACE
#define INTERFACE ITarnServer
DECLARE_INTERFACE_(ITarnServer, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 0..15 */
    STDMETHOD_(int, GetIndex)(THIS) PURE;
    /* The owning client, without a reference. */
    STDMETHOD_(ITarnClient*, GetClient)(THIS) PURE;
    /* Stores the request and starts connecting. Whenever the connection is
     * idle (a link was lost) or failed with an error other than a refused
     * login (1239, 1931), it connects again within 5 s with the stored
     * request; a refused login forgets the request. */
    STDMETHOD_(void, Connect)(THIS_ BSTR host, int port, BSTR user, BSTR password, int modeFlags,
                              int archiveFlag) PURE;
    /* Forgets the request and closes both connections. */
    STDMETHOD_(void, Disconnect)(THIS) PURE;
    /* The stored request's fields; the BSTR getters write nothing for a NULL
     * out pointer. GetPort answers 9000 when nothing is stored. */
    STDMETHOD_(void, GetHost)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, GetPort)(THIS) PURE;
    STDMETHOD_(void, GetUser)(THIS_ BSTR* out) PURE;
    STDMETHOD_(void, GetPassword)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, GetArchiveFlag)(THIS) PURE;
    /* TARN_SERVER_* */
    STDMETHOD_(int, GetState)(THIS) PURE;
    /* Events carry the new state as their parameter (x2). */
    STDMETHOD_(INotifyCallbackEx*, GetStateNotifier)(THIS) PURE;
    STDMETHOD_(void, GetServerName)(THIS_ BSTR* out) PURE;
    /* Seconds left of the time the server grants; never negative. */
    STDMETHOD_(int, GetSecondsLeft)(THIS) PURE;
    STDMETHOD_(ITarnArchBrowser*, GetArchBrowser)(THIS) PURE;
    STDMETHOD_(int, GetVideoChannelCount)(THIS) PURE;
    /* NULL outside 0..count - 1. */
    STDMETHOD_(ITarnVideoChannel*, GetVideoChannel)(THIS_ int index) PURE;
    STDMETHOD_(int, GetInputCount)(THIS) PURE;
    STDMETHOD_(ITarnInput*, GetInput)(THIS_ int index) PURE;
    STDMETHOD_(int, GetOutputCount)(THIS) PURE;
    STDMETHOD_(ITarnOutput*, GetOutput)(THIS_ int index) PURE;
    STDMETHOD_(int, GetAudioChannelCount)(THIS) PURE;
    STDMETHOD_(ITarnAudioChannel*, GetAudioChannel)(THIS_ int index) PURE;
};
#undef INTERFACE

#endif /* TARN_SERVER_H */
