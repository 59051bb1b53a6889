// The engine's core node: the 1-s tick that cleans the frame pool, and the
// per-server status texts ("Connecting ...", "Connected", "Connection has
// expired.", "Error") that it puts on every camera of a server when the
// server's connection state changes. Both run on the UI-thread scheduler.
#pragma once

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/server/callback_proxy.h"
#include "engine/server/timer_proxy.h"

class CAppc;
class CAppcCoreNetwork;
class CAppcCoreVideoCamera;

class CAppcCore : public CAppObjectExT<CAppcCore, IUnknown> {
public:
    static const DWORD kTickMs = 1000;

    // appc may be null (tests of the core alone).
    CAppcCore(CAppc* appc, CAppEnvironment* env);
    ~CAppcCore();

    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppc* STDMETHODCALLTYPE GetAppc() { return m_appc; }
    virtual CAppcCoreNetwork* STDMETHODCALLTYPE GetNetwork() { return m_network; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    // Camera 0..31 of server 0..15 (for the video windows); null outside.
    CAppcCoreVideoCamera* GetCamera(int server, int camera);

    // Every existing camera of that server shows the text as a status frame
    // (code 1, or 0 for an error). 1, also for a server index without a
    // connection.
    int SetStatusText(int server, const wchar_t* text, BOOL isError);

    // Milliseconds between frame-pool clean-ups; 0: never.
    DWORD GetCleanupIntervalMs() const { return m_cleanupIntervalMs; }

private:
    void OnTick();
    void OnConnectionStatus(int server);

    CAppEnvironment* m_env;
    CAppc* m_appc;
    CAppObjectExListEx m_children;   // the network
    DWORD m_lastCleanup = 0;         // GetTickCount of the last clean-up
    DWORD m_cleanupIntervalMs;       // [KELS] frame_pool_cleanup_interval x 1000, read once
    CAppcCoreNetwork* m_network = nullptr;
    CTimerProxy<CAppcCore> m_timer;
    CCallbackProxy<CAppcCore, _not_used_, int, _not_used_, _not_used_, _not_used_> m_statusProxy;
};
