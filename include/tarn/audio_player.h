/* Audio players (ITarnAudioPlayer): each plays the decoded sound of one
 * audio channel of one server through a DirectSound buffer of its own.
 *
 * The player neither connects the server nor enables the channel: sound
 * arrives while the host holds the channel enabled (ITarnAudioChannel's
 * Enable), and every player of a channel plays the same sound. A player set
 * to a server that is not connected yet keeps its source and plays once the
 * server is connected. Volumes are 0..10000 (5000 at first): the buffer's
 * attenuation is 1000 x log10(volume / 10000) hundredths of a decibel, 0
 * mutes. Operations are called on the host's thread.
 */
#ifndef TARN_AUDIO_PLAYER_H
#define TARN_AUDIO_PLAYER_H

#include "tarn_com.h"

/* {6288DF06-6F94-4109-9609-39EC3F7EF4CB} */
DEFINE_GUID(IID_ITarnAudioPlayer, 0x6288DF06, 0x6F94, 0x4109, 0x96, 0x09, 0x39, 0xEC, 0x3F, 0x7E, 0xF4, 0xCB);

#ifdef __cplusplus
struct ITarnClient;
#else
typedef struct ITarnClient ITarnClient;
#endif

#undef INTERFACE
#define INTERFACE ITarnAudioPlayer
DECLARE_INTERFACE_(ITarnAudioPlayer, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    /* The last Release stops playback and releases the client. */
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Borrowed. */
    STDMETHOD_(ITarnClient*, GetClient)(THIS) PURE;
    /* server 0..15, channel 0..31; (-1, -1) detaches the player. An index
     * out of range is kept and plays silence. */
    STDMETHOD_(void, SetSource)(THIS_ LONG server, LONG channel) PURE;
    /* As last set, -1 before any source. */
    STDMETHOD_(LONG, GetServer)(THIS) PURE;
    STDMETHOD_(LONG, GetCamera)(THIS) PURE;
    /* Drops what is queued; playback restarts from silence. */
    STDMETHOD_(void, ResetPlayback)(THIS) PURE;
    /* Clamped to 0..10000. */
    STDMETHOD_(void, SetVolume)(THIS_ LONG volume) PURE;
    STDMETHOD_(LONG, GetVolume)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_AUDIO_PLAYER_H */
