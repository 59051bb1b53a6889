#include "client/player/tarn_player.h"

#include <tarn/server.h>

#include "client/factory/tarn_client.h"
#include "client/sound/sound_play_simple.h"
#include "engine/server/appc_core_connection.h"

namespace {

// Frame type of decoded 16-bit PCM sound.
const int kPcmFrameType = 49;

}  // namespace

CTarnPlayer::CTarnPlayer(CTarnClient* client, HWND window)
    : m_client(client), m_frameCallback(nullptr, this, &CTarnPlayer::OnFrame) {
    if (m_client)
        m_client->AddRef();
    if (m_client) {
        m_soundChannel = m_client->SoundPlayer().AddChannel(window);
        if (m_soundChannel)
            m_client->SoundPlayer().SetChannelVolume(m_soundChannel, INITIAL_VOLUME);
    }
}

CTarnPlayer::~CTarnPlayer() {
    // Releasing the audio channel counts on the client; the player's own
    // count is 0 by now and must not reach a second delete.
    m_block.deleteOnRelease = FALSE;
    SetSource(-1, -1);
    if (m_client) {
        if (m_soundChannel)
            m_client->SoundPlayer().RemoveChannel(m_soundChannel);
        m_soundChannel = nullptr;
        m_client->Release();
        m_client = nullptr;
    }
}

ITarnClient* STDMETHODCALLTYPE CTarnPlayer::GetClient() {
    return m_client;
}

void STDMETHODCALLTYPE CTarnPlayer::SetSource(LONG server, LONG channel) {
    if (server == m_server && channel == m_camera)
        return;
    if (m_audioChannel) {
        INotifyCallbackEx* frames = m_audioChannel->GetDecodedFrameNotifier();
        // Waits for a delivery in progress; none comes after it.
        if (frames)
            frames->Unregister(&m_frameCallback, nullptr, 0);
    }
    m_server = server;
    m_camera = channel;

    ITarnAudioChannel* found = nullptr;
    CAppcCoreConnection* connection = m_client ? m_client->GetConnection(server) : nullptr;
    ITarnServer* source = connection ? static_cast<ITarnServer*>(connection) : nullptr;
    if (source)
        found = source->GetAudioChannel(channel);
    if (found != m_audioChannel) {
        if (found)
            found->AddRef();
        if (m_audioChannel)
            m_audioChannel->Release();
        m_audioChannel = found;
    }
    if (m_audioChannel) {
        INotifyCallbackEx* frames = m_audioChannel->GetDecodedFrameNotifier();
        // No dispatcher: blocks are submitted on the thread that decoded them.
        if (frames)
            frames->RegisterEx(&m_frameCallback, nullptr, 0, nullptr, TRUE);
    }
}

void STDMETHODCALLTYPE CTarnPlayer::ResetPlayback() {
    if (m_client && m_soundChannel)
        m_client->SoundPlayer().ResetChannel(m_soundChannel);
}

void STDMETHODCALLTYPE CTarnPlayer::SetVolume(LONG volume) {
    m_volume = volume < 0 ? 0 : volume > MAX_VOLUME ? MAX_VOLUME : volume;
    // The buffer's own mapping clamps the value again.
    if (m_client && m_soundChannel)
        m_client->SoundPlayer().SetChannelVolume(m_soundChannel, volume);
}

void CTarnPlayer::OnFrame(IFrame* frame) {
    if (!frame || !m_client || !m_soundChannel)
        return;
    IFrameMeta* meta = frame->GetMeta();
    if (!meta || meta->GetType() != kPcmFrameType)
        return;
    // The description comes from the decoder of server data: the sample
    // count must fit the bytes the frame really holds.
    const int samples = meta->GetValueB();
    const int rate = meta->GetValueC();
    const BYTE* data = frame->GetData();
    if (samples < 1 || rate < 1 || !data || frame->GetSize() < 0 ||
        static_cast<LONGLONG>(frame->GetSize()) < static_cast<LONGLONG>(samples) * 2)
        return;
    m_client->SoundPlayer().SubmitBlock(m_soundChannel, static_cast<UINT>(rate), reinterpret_cast<const short*>(data),
                                        static_cast<UINT>(samples));
}
