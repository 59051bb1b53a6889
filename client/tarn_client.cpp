#include "client/tarn_client.h"

#include "afx/module_state.h"

CTarnClient::CTarnClient(IFrameAllocator* frameAllocator, ITaskScheduler* uiQueue, ITaskQueue* workerPool)
    : m_environment{workerPool, uiQueue, frameAllocator} {
    // m_soundPlayer is built by now, its sound thread suspended until a
    // channel is added.
    CModuleStateGuard moduleState;
    m_engine = CreateClientEngine(&m_environment, this);
    StartClientEngine(m_engine);
}

CTarnClient::~CTarnClient() {
    {
        CModuleStateGuard moduleState;
        StopClientEngine(m_engine);
        DeleteClientEngine(m_engine);
        m_engine = nullptr;
    }
    // m_soundPlayer goes after this body and ends the sound thread.
}

// The facades come with the video window, the archive time map, the audio
// player and the AVI writer; until then each creator hands out NULL.
BOOL STDMETHODCALLTYPE CTarnClient::CreateVideoView(ITarnVideoView** out, HWND, LONG, HBITMAP icons) {
    CModuleStateGuard moduleState;
    if (!out)
        return FALSE;
    *out = nullptr;
    // The bitmap passes into the view's ownership; without a view it goes now.
    if (icons)
        DeleteObject(icons);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CTarnClient::CreateArchMapView(ITarnArchMapView** out, LONG server, HWND) {
    CModuleStateGuard moduleState;
    if (server < 0 || server >= GetServerCount())
        return FALSE;
    if (!out)
        return FALSE;
    *out = nullptr;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CTarnClient::CreateAudioPlayer(ITarnAudioPlayer** out, HWND) {
    CModuleStateGuard moduleState;
    if (!out)
        return FALSE;
    *out = nullptr;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CTarnClient::CreateAviWriter(IAviFrameWriterEx** out) {
    CModuleStateGuard moduleState;
    if (!out)
        return FALSE;
    *out = nullptr;
    return TRUE;
}

LONG STDMETHODCALLTYPE CTarnClient::GetServerCount() {
    CModuleStateGuard moduleState;
    return ClientEngineConnectionCount(m_engine);
}

CAppcCoreConnection* STDMETHODCALLTYPE CTarnClient::GetConnection(LONG index) {
    CModuleStateGuard moduleState;
    return ClientEngineConnection(m_engine, index);
}

ITarnServer* STDMETHODCALLTYPE CTarnClient::GetServer(LONG index) {
    CAppcCoreConnection* connection = GetConnection(index);
    return connection ? ClientEngineServer(connection) : nullptr;
}

ITarnServerEvents* STDMETHODCALLTYPE CTarnClient::GetServerEvents() {
    CModuleStateGuard moduleState;
    return ClientEngineServerEvents(m_engine);
}

ITaskScheduler* STDMETHODCALLTYPE CTarnClient::GetUiQueue() {
    CModuleStateGuard moduleState;
    return m_environment.uiQueue;
}
