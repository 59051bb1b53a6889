/*
 * Handles one channel's sound and its use count. Each shared packet is cut down to this channel's
 * part, which goes to listeners first compressed and then decoded. The use count decides when the
 * server must be told of a change; name, presence and status are read from the record that the
 * audio node fills.
 */
#include "engine/audio/appc_core_audio_channel.h"

#include "engine/audio/appc_core_audio.h"
#include "engine/server/appc_core_connection.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/settings/text_utils.h"

namespace {
IFrameAllocator* AllocatorOf(CAppEnvironment* env) { return env ? env->frameAllocator : nullptr; }
}  // namespace

CAppcCoreAudioChannel::CAppcCoreAudioChannel(int index, CAppcCoreAudio* parent, CAppcCoreConnection* connection,
                                             CAppEnvironment* env)
    : CAppObjectExT(parent ? parent->GetInterface() : nullptr),
      m_index(index),
      m_env(env),
      m_status(new CAudioChannelStatus()),
      m_parent(parent),
      m_connection(connection),
      m_decoder(AllocatorOf(env)) {
    EndConstruction();
}

CAppcCoreAudioChannel::~CAppcCoreAudioChannel() { delete m_status; }

BOOL CAppcCoreAudioChannel::Start() {
    m_active = TRUE;
    return TRUE;
}

BOOL CAppcCoreAudioChannel::Stop() {
    m_active = FALSE;
    return FALSE;
}

CAppObjectEx* CAppcCoreAudioChannel::GetParent() { return m_parent; }

HRESULT CAppcCoreAudioChannel::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnAudioChannel, iid, out);
}

ITarnServer* CAppcCoreAudioChannel::GetServer() { return m_connection ? m_connection->GetInterface() : nullptr; }

void CAppcCoreAudioChannel::GetName(BSTR* out) { PutWidenedBstr(out, m_status->GetName()); }

INotifyCallbackEx* CAppcCoreAudioChannel::GetStateNotifier() {
    return m_status->AnyNotifier().GetCallbackExNotifier();
}

// Only the first use sends a message. The count is raised before the mask is built, so the mask
// already includes this channel. Two Enable calls followed by two Disable calls send on the first
// Enable and the last Disable.
int CAppcCoreAudioChannel::Enable() {
    const int count = m_status->AddUse();
    if (count == 1 && m_parent) m_parent->SendAudioMask(m_parent->GetInUseMask());
    return count;
}

int CAppcCoreAudioChannel::Disable() {
    const int count = m_status->ReleaseUse();
    if (count == 0 && m_parent) m_parent->SendAudioMask(m_parent->GetInUseMask());
    return count;
}

void CAppcCoreAudioChannel::OnAudioPacket(IFrame* packet) {
    IFrame* part = ExtractSubFrame(AllocatorOf(m_env), packet, m_index);
    if (!part) return;
    m_frameNotifier.Fire(part, 0, 0, 0, 0);
    // Without PCM only the decoded notifier stays silent; the part has already been delivered.
    IFrame* pcm = m_decoder.Decode(part);
    if (pcm) {
        m_decodedNotifier.Fire(pcm, 0, 0, 0, 0);
        pcm->Release();
    }
    // Both frames are released here, after their notifiers have returned.
    part->Release();
}
