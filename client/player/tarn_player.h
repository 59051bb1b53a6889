// CTarnPlayer: the host's audio player (ITarnAudioPlayer). It owns one
// channel of its client's sound player, subscribes to the chosen audio
// channel's decoded-frame notifier and feeds every decoded PCM block into
// that channel. It neither connects nor enables anything on the server side.
//
// Threads: SetSource, the volume operations and ResetPlayback run on the
// host's thread; OnFrame on the thread that fires the audio channel's
// decoded-frame notifier (a control socket thread). The sound player's lock
// orders the two; the notifier's lock makes an unregistration wait for a
// delivery in progress. No operation switches the module state.
#pragma once

#include <tarn/audio.h>
#include <tarn/audio_player.h>
#include <tarn/client.h>

#include "engine/server/callback_proxy.h"
#include "runtime/app/object_block.h"

class CTarnClient;
struct CSoundChannel;

class CTarnPlayer : public CUnknownObject<CTarnPlayer, ITarnAudioPlayer> {
public:
    static REFIID Iid() { return IID_ITarnAudioPlayer; }

    enum { INITIAL_VOLUME = 5000, MAX_VOLUME = 10000 };

    // window (may be NULL) gets the player a DirectSound device of its own.
    CTarnPlayer(CTarnClient* client, HWND window);
    // Unsubscribes first, so no block arrives once the sound channel goes.
    ~CTarnPlayer();

    ITarnClient* STDMETHODCALLTYPE GetClient() override;
    void STDMETHODCALLTYPE SetSource(LONG server, LONG channel) override;
    LONG STDMETHODCALLTYPE GetServer() override { return m_server; }
    LONG STDMETHODCALLTYPE GetCamera() override { return m_camera; }
    void STDMETHODCALLTYPE ResetPlayback() override;
    void STDMETHODCALLTYPE SetVolume(LONG volume) override;
    LONG STDMETHODCALLTYPE GetVolume() override { return m_volume; }

    // One decoded-frame notification (the frame is borrowed for the call).
    void OnFrame(IFrame* frame);

    // For tests: the audio channel held (borrowed) and the sound channel.
    ITarnAudioChannel* AudioChannel() const { return m_audioChannel; }
    CSoundChannel* SoundChannel() const { return m_soundChannel; }

private:
    typedef CCallbackProxy<CTarnPlayer, IFrame*, _not_used_, _not_used_, _not_used_, _not_used_> FrameProxy;

    LONG m_server = -1;
    LONG m_camera = -1;                         // the audio channel index, 0..31
    LONG m_volume = INITIAL_VOLUME;             // 0..10000
    CTarnClient* m_client;                      // counted
    ITarnAudioChannel* m_audioChannel = nullptr;   // counted, while a source is set
    CSoundChannel* m_soundChannel = nullptr;    // of the client's sound player
    FrameProxy m_frameCallback;                 // lives here; its Release never frees it
};
