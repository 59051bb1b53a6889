/*
 * Links the channels to the server connection in both directions. An incoming sound payload
 * becomes one frame offered to every channel, while name, presence and status reports go into the
 * channels' status records. Outgoing messages are built from those records, above all the mask of
 * channels in use, and each is dropped when there is no connection or the server's protocol
 * version is too low.
 */
#include "engine/audio/appc_core_audio.h"

#include "engine/server/appc_core_connection.h"
#include "engine/wire/wire_fields.h"
#include "engine/wire/wire_messages.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/settings/time_utils.h"

namespace ctl = wire::control;

CAppcCoreAudio::CAppcCoreAudio(CAppObjectEx* parent, IUnknown* parentInterface, CAppcCoreConnection* connection,
                               CAppEnvironment* env)
    : CAppObjectExT(parentInterface), m_env(env), m_connection(connection), m_parent(parent) {
    m_microphone = new CAppcCoreAudioMicrophone(this, connection);
    for (int i = 0; i < kChannelCount; ++i) {
        m_channels[i] = new CAppcCoreAudioChannel(i, this, connection, env);
        // Added in index order, which sets the order in which the container starts and stops them.
        m_children.Add(m_channels[i]);
    }
    EndConstruction();
}

CAppcCoreAudio::~CAppcCoreAudio() {
    // The list is emptied before the nodes are deleted, so it does not hold pointers to deleted
    // channels.
    m_children.RemoveAll();
    for (CAppcCoreAudioChannel*& channel : m_channels) {
        CAppObjectEx::DeleteNode(channel);
        channel = nullptr;
    }
    CAppObjectEx::DeleteNode(m_microphone);
    m_microphone = nullptr;
}

BOOL CAppcCoreAudio::Start() { return StartContainer(m_children); }

BOOL CAppcCoreAudio::Stop() { return StopContainer(m_children); }

HRESULT CAppcCoreAudio::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

CAppcCoreAudioChannel* CAppcCoreAudio::GetChannel(int index) {
    return index >= 0 && index < kChannelCount ? m_channels[index] : nullptr;
}

void CAppcCoreAudio::OnAudioData(const BYTE* payload, int length) {
    const int head = static_cast<int>(sizeof(ctl::MsgAudioDataHead));
    if (!payload || length < head) return;
    const uint32_t count = ReadLeU32(payload);
    // The count must match exactly: with a 12-byte head, a 112-byte payload needs count 100. A
    // match also proves that the count fits the int cast below.
    if (count != static_cast<uint32_t>(length - head)) return;
    IFrame* packet = CreateFrame(m_env ? m_env->frameAllocator : nullptr, 0, GetLocalNow(), 0,
                                 FRAME_TYPE_SOUND_PACKET, 0, 0, payload + head, static_cast<int>(count), 0, 0, 0, 0);
    if (!packet) return;
    for (CAppcCoreAudioChannel* channel : m_channels) channel->OnAudioPacket(packet);
    // Drops the reference from creation, after the last channel has taken its part.
    packet->Release();
}

void CAppcCoreAudio::SetPresentMask(DWORD mask) {
    // Every channel is written, so a clear bit removes presence: mask 5 marks channels 0 and 2
    // present and the other 30 absent.
    for (int i = 0; i < kChannelCount; ++i) m_channels[i]->GetStatus()->SetPresent((mask >> i) & 1);
}

void CAppcCoreAudio::SetChannelName(int channel, const std::string& name) {
    if (CAppcCoreAudioChannel* target = GetChannel(channel)) target->GetStatus()->SetName(name);
}

void CAppcCoreAudio::SetChannelStatus(int channel, int a, int b) {
    if (CAppcCoreAudioChannel* target = GetChannel(channel)) target->GetStatus()->SetStatus(a, b);
}

DWORD CAppcCoreAudio::GetInUseMask() {
    DWORD mask = 0;
    for (int i = 0; i < kChannelCount; ++i)
        if (m_channels[i]->GetStatus()->GetUseCount() > 0) mask |= 1u << i;
    return mask;
}

// Without a connection the version is 0, which fails every version check here.
int CAppcCoreAudio::ProtocolVersion() { return m_connection ? m_connection->GetStatus().GetProtocolVersion() : 0; }

void CAppcCoreAudio::SendAudioMask(DWORD mask) {
    if (!m_connection || ProtocolVersion() <= 9) return;
    ctl::MsgAudioMask message;
    message.mask.Set(mask);
    message.zero1.Set(0);
    message.zero2.Set(0);
    m_connection->SendControl(ctl::AudioMask, &message, sizeof(message));
}

void CAppcCoreAudio::SendAudioEnable(int on) {
    if (!m_connection || ProtocolVersion() <= 4) return;
    ctl::MsgAudioEnable message;
    message.on.Set(static_cast<uint32_t>(on));
    m_connection->SendControl(ctl::AudioEnable, &message, sizeof(message));
}

// Channels send the mask only when they go into or out of use, so those that stayed in use are
// reported again here.
void CAppcCoreAudio::Resync() {
    if (!m_connection || ProtocolVersion() <= 9) return;
    for (int i = 0; i < kChannelCount; ++i) {
        if (!m_channels[i]->IsPresent()) continue;
        wire::video::MsgResync message;
        message.kind = wire::video::kResyncAudio;
        message.index = static_cast<BYTE>(i);
        m_connection->SendVideo(wire::video::Resync, &message, sizeof(message));
    }
    SendAudioMask(GetInUseMask());
}

void CAppcCoreAudio::Reset() {
    m_microphone->GetStatus()->Reset();
    for (CAppcCoreAudioChannel* channel : m_channels) channel->GetStatus()->Reset();
}
