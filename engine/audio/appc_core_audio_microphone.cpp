/*
 * Ties the microphone's state record to an engine node: the record is created and deleted with the
 * node, while Start and Stop only switch the active flag.
 */
#include "engine/audio/appc_core_audio_microphone.h"

#include "engine/audio/appc_core_audio.h"

CAppcCoreAudioMicrophone::CAppcCoreAudioMicrophone(CAppcCoreAudio* parent, CAppcCoreConnection* connection)
    : CAppObjectExT(parent ? parent->GetInterface() : nullptr),
      m_parent(parent),
      m_status(new CMicrophoneStatus()),
      m_connection(connection) {
    EndConstruction();
}

CAppcCoreAudioMicrophone::~CAppcCoreAudioMicrophone() { delete m_status; }

BOOL CAppcCoreAudioMicrophone::Start() {
    m_active = TRUE;
    return TRUE;
}

// The result equals the new active flag, so FALSE does not signal a failure.
BOOL CAppcCoreAudioMicrophone::Stop() {
    m_active = FALSE;
    return FALSE;
}

CAppObjectEx* CAppcCoreAudioMicrophone::GetParent() { return m_parent; }

HRESULT CAppcCoreAudioMicrophone::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}
