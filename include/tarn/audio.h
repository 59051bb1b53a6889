/* One audio channel of a recording server (ITarnAudioChannel): its state as
 * the server reports it, the use count that tells the server which channels
 * to send, and the notifiers of its compressed and decoded sound frames.
 *
 * Reference counts go to the client that owns the server; the channel is
 * never freed by Release and the notifiers it hands out are borrowed.
 * Frame notifications carry the frame as their argument object (x1), valid
 * for the call: a subscriber that keeps it takes its own reference.
 */
#ifndef TARN_AUDIO_H
#define TARN_AUDIO_H

#include "tarn_com.h"
#include "notify.h"

/* {221DDF6F-E352-45EC-BB4F-44A212826A1A} */
DEFINE_GUID(IID_ITarnAudioChannel, 0x221DDF6F, 0xE352, 0x45EC, 0xBB, 0x4F, 0x44, 0xA2, 0x12, 0x82, 0x6A, 0x1A);

#ifdef __cplusplus
struct ITarnServer;
#else
typedef struct ITarnServer ITarnServer;
#endif

#undef INTERFACE
#define INTERFACE ITarnAudioChannel
DECLARE_INTERFACE_(ITarnAudioChannel, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 0..31 */
    STDMETHOD_(int, GetIndex)(THIS) PURE;
    /* The owning server, without a reference; NULL without one. */
    STDMETHOD_(ITarnServer*, GetServer)(THIS) PURE;
    /* A new BSTR the caller frees; nothing for a NULL out pointer. */
    STDMETHOD_(void, GetName)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, IsPresent)(THIS) PURE;
    STDMETHOD_(int, GetStatusA)(THIS) PURE;
    STDMETHOD_(int, GetStatusB)(THIS) PURE;
    /* 1 while the use count is above 0. */
    STDMETHOD_(int, IsInUse)(THIS) PURE;
    /* Fires on every change of name, presence or status. */
    STDMETHOD_(INotifyCallbackEx*, GetStateNotifier)(THIS) PURE;
    /* Use count + 1 / - 1, the new count returned; the server is told the
     * channels in use when a count reaches 1 or 0. The count is not clamped. */
    STDMETHOD_(int, Enable)(THIS) PURE;
    STDMETHOD_(int, Disable)(THIS) PURE;
    /* Compressed sound frames (type 33) of this channel. */
    STDMETHOD_(INotifyCallbackEx*, GetFrameNotifier)(THIS) PURE;
    /* 16-bit PCM frames (type 49) decoded from them. */
    STDMETHOD_(INotifyCallbackEx*, GetDecodedFrameNotifier)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_AUDIO_H */
