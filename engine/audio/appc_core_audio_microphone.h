// The microphone of a server connection: an engine node with its state
// record. Nothing in the library sets its flag yet and no interface hands it
// out; it is not in the audio node's child list.
#pragma once

#include "engine/server/app_object_ex.h"
#include "engine/audio/microphone_status.h"

class CAppcCoreAudio;
class CAppcCoreConnection;

class CAppcCoreAudioMicrophone : public CAppObjectExT<CAppcCoreAudioMicrophone, IUnknown> {
public:
    CAppcCoreAudioMicrophone(CAppcCoreAudio* parent, CAppcCoreConnection* connection);
    ~CAppcCoreAudioMicrophone();

    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParentNode() { return GetParent(); }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    CMicrophoneStatus* GetStatus() { return m_status; }

private:
    CAppcCoreAudio* m_parent;            // borrowed
    CMicrophoneStatus* m_status;         // owned
    CAppcCoreConnection* m_connection;   // borrowed
};
