// One audio channel of a server connection (ITarnAudioChannel): an engine
// node with the channel's state record, its sound frame decoder and the two
// frame notifiers. The host's operations never change the class library's
// module state.
//
// Threads: OnAudioPacket runs on the control socket thread (the decoder is
// used there only); host calls on the host's thread; the record locks itself.
#pragma once

#include <tarn/audio.h>
#include <tarn/frames.h>

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/audio/audio_channel_status.h"
#include "engine/media/sound_frame_decoder.h"
#include "runtime/notify/notify_callback_ex.h"

class CAppcCoreAudio;
class CAppcCoreConnection;

class CAppcCoreAudioChannel : public CAppObjectExT<CAppcCoreAudioChannel, ITarnAudioChannel> {
public:
    // parent and connection may be null (tests of one channel); env gives
    // the frame allocator of the decoder and of the parts.
    CAppcCoreAudioChannel(int index, CAppcCoreAudio* parent, CAppcCoreConnection* connection, CAppEnvironment* env);
    ~CAppcCoreAudioChannel();

    // Primary table: Start answers 1, Stop 0.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParentNode() { return GetParent(); }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    // ITarnAudioChannel.
    int STDMETHODCALLTYPE GetIndex() override { return m_index; }
    ITarnServer* STDMETHODCALLTYPE GetServer() override;
    void STDMETHODCALLTYPE GetName(BSTR* out) override;
    int STDMETHODCALLTYPE IsPresent() override { return m_status->GetPresent(); }
    int STDMETHODCALLTYPE GetStatusA() override { return m_status->GetStatusA(); }
    int STDMETHODCALLTYPE GetStatusB() override { return m_status->GetStatusB(); }
    int STDMETHODCALLTYPE IsInUse() override { return m_status->GetUseCount() > 0 ? 1 : 0; }
    INotifyCallbackEx* STDMETHODCALLTYPE GetStateNotifier() override;
    int STDMETHODCALLTYPE Enable() override;
    int STDMETHODCALLTYPE Disable() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetFrameNotifier() override { return &m_frameNotifier; }
    INotifyCallbackEx* STDMETHODCALLTYPE GetDecodedFrameNotifier() override { return &m_decodedNotifier; }

    // This channel's part of a multi-channel sound packet (type 65): the
    // frame notifier fires with the part, then the decoded-frame notifier
    // with its PCM when it decodes. Nothing happens without a part.
    void OnAudioPacket(IFrame* packet);

    CAudioChannelStatus* GetStatus() { return m_status; }

private:
    int m_index;
    CAppEnvironment* m_env;              // borrowed
    CAudioChannelStatus* m_status;       // owned
    CAppcCoreAudio* m_parent;            // borrowed
    CAppcCoreConnection* m_connection;   // borrowed
    CNotifyCallbackEx m_decodedNotifier; // fired with PCM frames (x1)
    CNotifyCallbackEx m_frameNotifier;   // fired with compressed parts (x1)
    CSoundFrameDecoder m_decoder;
};
