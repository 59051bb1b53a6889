// A server connection's 32 audio channels and its microphone: the engine
// node (child of the connection state) that splits the server's sound
// packets among the channels, tells the server which channels are in use,
// enables sound on connect and asks for the channels' state after a
// reconnect. Which of these messages go out depends on the server's
// protocol version: mask and resync above 9, enable above 4.
//
// Threads: OnAudioData on the control socket thread; Enable/Disable on the
// host's thread; Resync, Reset and SendAudioEnable on the UI-thread queue or
// the thread that connects or disconnects. The send queues are safe for any
// thread, and the structure never changes after construction.
#pragma once

#include <windows.h>

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/audio/appc_core_audio_channel.h"
#include "engine/audio/appc_core_audio_microphone.h"
#include "engine/audio/audio_reports.h"

class CAppcCoreConnection;

class CAppcCoreAudio : public CAppObjectExT<CAppcCoreAudio, IUnknown>, public IAudioReports {
public:
    static const int kChannelCount = 32;

    // parent (the connection state, whose interface counts the references)
    // and connection may be null (tests without a connection).
    CAppcCoreAudio(CAppObjectEx* parent, IUnknown* parentInterface, CAppcCoreConnection* connection,
                   CAppEnvironment* env);
    ~CAppcCoreAudio();

    // Primary table: the channels start 0..31 and stop 31..0; the
    // microphone is not in the child list.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override { return m_parent; }
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParentNode() { return m_parent; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetChannelCount() { return kChannelCount; }
    // Null outside 0..31.
    virtual CAppcCoreAudioChannel* STDMETHODCALLTYPE GetChannel(int index);
    virtual CAppcCoreAudioMicrophone* STDMETHODCALLTYPE GetMicrophone() { return m_microphone; }

    // IAudioReports (socket threads). The audio data payload: u32 byte
    // count, 8 bytes not read, then the packet. It becomes one type-65 frame
    // that every channel in index order takes its part of. A payload whose
    // count disagrees with its length, or a failed allocation, is dropped.
    void OnAudioData(const BYTE* payload, int length) override;
    // Bit i of the mask to channel i's present flag.
    void SetPresentMask(DWORD mask) override;
    void SetChannelName(int channel, const std::string& name) override;
    void SetChannelStatus(int channel, int a, int b) override;
    // Bit i set while channel i's use count is above 0.
    DWORD GetInUseMask();
    void SendAudioMask(DWORD mask);
    void SendAudioEnable(int on);
    // Present channels' resync requests on the video queue, then the in-use
    // mask on the control queue.
    void Resync();
    // The microphone's record, then every channel's.
    void Reset();

private:
    int ProtocolVersion();

    CAppEnvironment* m_env;              // borrowed
    CAppObjectExListEx m_children;       // channels 0..31
    CAppcCoreConnection* m_connection;   // borrowed
    CAppObjectEx* m_parent;              // borrowed
    CAppcCoreAudioChannel* m_channels[kChannelCount] = {};
    CAppcCoreAudioMicrophone* m_microphone = nullptr;
};
