/*
 * Forwards the connection's audio and inout operations to two nodes that live exactly as long as
 * this object. Channels, inputs and outputs are looked up by index, and an index without an object
 * yields null, false or no action.
 */
#include "engine/server/appc_connection_record_parts.h"

#include "engine/audio/appc_core_audio.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/inout/appc_core_inout.h"

// The state is already used here: its interface, connection and environment getters must work
// before the parts are built. Members initialise in declaration order, which puts inout first.
CAppcConnectionRecordParts::CAppcConnectionRecordParts(CAppcCoreConnectionState* state)
    : m_inout(new CAppcCoreInout(state, state->GetInterface(), state->GetConnection(), state->GetEnvironment())),
      m_audio(new CAppcCoreAudio(state, state->GetInterface(), state->GetConnection(), state->GetEnvironment())) {}

// Deletes in the reverse of the building order, audio before inout.
CAppcConnectionRecordParts::~CAppcConnectionRecordParts() {
    CAppObjectEx::DeleteNode(m_audio);
    CAppObjectEx::DeleteNode(m_inout);
}

CAppObjectEx* CAppcConnectionRecordParts::GetNode(int which) {
    switch (which) {
    case kInout: return m_inout;
    case kAudio: return m_audio;
    // kVideo ends up here too, because this class has no camera node; a derived class that has one
    // must answer it first.
    default: return nullptr;
    }
}

void CAppcConnectionRecordParts::AudioResync() { m_audio->Resync(); }
void CAppcConnectionRecordParts::AudioReset() { m_audio->Reset(); }
void CAppcConnectionRecordParts::SendAudioEnable(int on) { m_audio->SendAudioEnable(on); }
int CAppcConnectionRecordParts::GetAudioChannelCount() { return m_audio->GetChannelCount(); }
bool CAppcConnectionRecordParts::HasAudioChannel(int channel) { return m_audio->GetChannel(channel) != nullptr; }

void CAppcConnectionRecordParts::SetAudioAlive(int channel, int fresh) {
    if (CAppcCoreAudioChannel* c = m_audio->GetChannel(channel)) c->GetStatus()->SetAlive(fresh);
}

ITarnAudioChannel* CAppcConnectionRecordParts::GetAudioChannel(int channel) {
    CAppcCoreAudioChannel* c = m_audio->GetChannel(channel);
    // The check comes first because GetInterface must not be called through a null pointer.
    return c ? c->GetInterface() : nullptr;
}

void CAppcConnectionRecordParts::InoutResync() { m_inout->Resync(); }
void CAppcConnectionRecordParts::InoutReset() { m_inout->Reset(); }
int CAppcConnectionRecordParts::GetInputCount() { return m_inout->GetInputCount(); }

ITarnInput* CAppcConnectionRecordParts::GetInput(int input) {
    CAppcCoreInput* i = m_inout->GetInput(input);
    return i ? i->GetInterface() : nullptr;
}

int CAppcConnectionRecordParts::GetOutputCount() { return m_inout->GetOutputCount(); }

ITarnOutput* CAppcConnectionRecordParts::GetOutput(int output) {
    CAppcCoreOutput* o = m_inout->GetOutput(output);
    return o ? o->GetInterface() : nullptr;
}
