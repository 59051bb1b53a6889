// A client: one server engine with its 16 server connections, the sound
// player that plays their sound, and the creators of the host's facades.
// Engine objects count their references on the client, so any engine
// interface the host holds keeps the client alive.
//
// Every operation runs on the host's thread. The creators, GetServerCount,
// GetConnection, GetServerEvents and GetUiQueue switch to the library's module
// state; GetServer does through GetConnection.
#pragma once

#include <tarn/client.h>

#include "client/sound/sound_play_simple.h"
#include "engine/server/app_environment.h"
#include "runtime/app/object_block.h"

class CAppc;
class CAppcCoreConnection;
class CAppcCoreNetwork;

// The client's table: ITarnClient, then the deleting destructor and the
// engine connection getter ahead of NonDelegatingQueryInterface.
class CTarnClientSlots : public ITarnClient {
public:
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
    virtual CAppcCoreConnection* STDMETHODCALLTYPE GetConnection(LONG index) = 0;
};

class CTarnClient : public CUnknownObject<CTarnClient, CTarnClientSlots> {
public:
    static REFIID Iid() { return IID_ITarnClient; }

    // The services are borrowed: they must outlive the client.
    CTarnClient(IFrameAllocator* frameAllocator, ITaskScheduler* uiQueue, ITaskQueue* workerPool);
    // Stops and deletes the engine, then the sound player ends its thread.
    ~CTarnClient();

    BOOL STDMETHODCALLTYPE CreateVideoView(ITarnVideoView** out, HWND parent, LONG displayType,
                                           HBITMAP icons) override;
    BOOL STDMETHODCALLTYPE CreateArchMapView(ITarnArchMapView** out, LONG server, HWND parent) override;
    BOOL STDMETHODCALLTYPE CreateAudioPlayer(ITarnAudioPlayer** out, HWND window) override;
    BOOL STDMETHODCALLTYPE CreateAviWriter(IAviFrameWriterEx** out) override;
    LONG STDMETHODCALLTYPE GetServerCount() override;
    ITarnServer* STDMETHODCALLTYPE GetServer(LONG index) override;
    ITarnServerEvents* STDMETHODCALLTYPE GetServerEvents() override;
    ITaskScheduler* STDMETHODCALLTYPE GetUiQueue() override;
    LONG STDMETHODCALLTYPE GetRefCount() override { return m_block.refCount; }
    CAppcCoreConnection* STDMETHODCALLTYPE GetConnection(LONG index) override;

    CSoundPlaySimple& SoundPlayer() { return m_soundPlayer; }
    CAppEnvironment& Environment() { return m_environment; }
    CAppc* Engine() const { return m_engine; }

private:
    CAppcCoreNetwork* Network() const;

    CAppc* m_engine = nullptr;          // owned
    CAppEnvironment m_environment;      // read by every engine object
    CSoundPlaySimple m_soundPlayer;
};
