// One of the 16 server slots of a client (ITarnServer): owns the two socket
// threads of a live connection and their send queues, keeps the last connect
// request to connect again by itself, and turns the status record's changes
// into start-up and clean-up steps.
//
// Threads: host calls on the host's thread; the 5-s tick, the alive and state
// handlers on the environment's UI-thread scheduler; SendVideo and
// SendControl on any thread. Connect, Disconnect, the tick and the alive
// handler take the connection's lock, so two threads never stop or delete a
// socket thread twice. Connect and Disconnect called on one of this
// server's own socket threads (a host callback without a dispatcher runs
// there, under the status record's lock) or on its archive timer thread
// (under the browser's lock) are handed to the UI-thread scheduler:
// stopping a thread from inside itself could never end.
#pragma once

#include <tarn/server.h>

#include <deque>
#include <string>

#include "afx/afx_sync.h"
#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/archive/tarn_arch_browser.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/server/callback_proxy.h"
#include "engine/link/connection_login_request.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/server/timer_proxy.h"

class CAppcCoreNetwork;
class CSocketControlThread;
class CSocketVideoThread;

class CAppcCoreConnection : public CAppObjectExT<CAppcCoreConnection, ITarnServer> {
public:
    static const DWORD kTickMs = 5000;
    static const DWORD kDataWatchdogMs = 6000;

    // network may be null (tests of one connection): references are then
    // counted here.
    CAppcCoreConnection(int index, CAppcCoreNetwork* network, CAppEnvironment* env);
    ~CAppcCoreConnection();

    // Primary table.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppcCoreNetwork* STDMETHODCALLTYPE GetNetwork() { return m_network; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    // ITarnServer.
    int STDMETHODCALLTYPE GetIndex() override { return m_index; }
    ITarnClient* STDMETHODCALLTYPE GetClient() override;
    void STDMETHODCALLTYPE Connect(BSTR host, int port, BSTR user, BSTR password, int modeFlags,
                                   int archiveFlag) override;
    void STDMETHODCALLTYPE Disconnect() override;
    void STDMETHODCALLTYPE GetHost(BSTR* out) override;
    int STDMETHODCALLTYPE GetPort() override;
    void STDMETHODCALLTYPE GetUser(BSTR* out) override;
    void STDMETHODCALLTYPE GetPassword(BSTR* out) override;
    int STDMETHODCALLTYPE GetArchiveFlag() override;
    int STDMETHODCALLTYPE GetState() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetStateNotifier() override;
    void STDMETHODCALLTYPE GetServerName(BSTR* out) override;
    int STDMETHODCALLTYPE GetSecondsLeft() override;
    ITarnArchBrowser* STDMETHODCALLTYPE GetArchBrowser() override;
    int STDMETHODCALLTYPE GetVideoChannelCount() override;
    ITarnVideoChannel* STDMETHODCALLTYPE GetVideoChannel(int index) override;
    int STDMETHODCALLTYPE GetInputCount() override;
    ITarnInput* STDMETHODCALLTYPE GetInput(int index) override;
    int STDMETHODCALLTYPE GetOutputCount() override;
    ITarnOutput* STDMETHODCALLTYPE GetOutput(int index) override;
    int STDMETHODCALLTYPE GetAudioChannelCount() override;
    ITarnAudioChannel* STDMETHODCALLTYPE GetAudioChannel(int index) override;

    // Engine side: queued on the video or control link while connected,
    // otherwise dropped. Any thread.
    void SendVideo(int type, const void* data, int length);
    void SendControl(int type, const void* data, int length);

    CAppcCoreConnectionState& GetConnectionState() { return m_state; }
    CConnectionStatus& GetStatus() { return m_state.GetStatus(); }
    CAppcConnectionParts& GetParts() { return m_state.GetParts(); }
    CSocketVideoBuffer& GetVideoQueue() { return m_videoQueue; }
    CSocketControlBuffer& GetControlQueue() { return m_controlQueue; }
    // The archive side (browser and readers); the connection parts hand it
    // the connection's milestones.
    CTarnArchBrowser& GetArchFacade() { return m_archive; }
    const std::wstring& GetName() const { return m_name; }

    // For tests and diagnostics.
    bool HasSocketThreads();
    bool HasStoredRequest();

private:
    struct DEFERRED_CALL {
        bool connect;   // false: Disconnect
        ConnectParams params;
    };

    // Under m_lock.
    void ConnectWith(const ConnectParams& params, int word);
    void DisconnectLocked();
    void StopSocketThreads();
    void StoreAndConnect(const ConnectParams& params);
    template <class Thread>
    void CreateSuspended(Thread*& thread, volatile LONG* id);

    // On the UI-thread scheduler.
    void ConnectionTick();
    void OnAliveChanged();
    void OnStateChanged();
    void OnConnectedStartup();
    void RunDeferredCalls();

    void SetCameraStreamState(int code);
    bool OnOwnSocketThread() const;
    void Defer(DEFERRED_CALL call);

    // Marks a connect or disconnect in progress (under m_lock, so only the
    // thread that runs it can see the mark).
    class CChangeScope {
    public:
        explicit CChangeScope(int& depth) : m_depth(depth) { ++m_depth; }
        ~CChangeScope() { --m_depth; }
        CChangeScope(const CChangeScope&) = delete;
        CChangeScope& operator=(const CChangeScope&) = delete;

    private:
        int& m_depth;
    };

    typedef CCallbackProxy<CAppcCoreConnection, _not_used_, _not_used_, _not_used_, _not_used_, _not_used_>
        CProxy;

    int m_index;
    std::wstring m_name;               // "connection000" .. "connection015"
    CAppEnvironment* m_env;
    CAppcCoreNetwork* m_network;
    CAppcCoreConnectionState m_state;
    CConnectionLoginRequest m_loginRequest;   // guarded by m_lock
    CAppObjectExListEx m_children;            // the connection state
    CSocketVideoBuffer m_videoQueue;
    CSocketControlBuffer m_controlQueue;
    CSocketVideoThread* m_videoThread = nullptr;       // guarded by m_lock
    CSocketControlThread* m_controlThread = nullptr;   // guarded by m_lock
    // The socket threads' ids (0: none), read without the lock by the
    // own-thread check and the start-streams post.
    volatile LONG m_videoThreadId = 0;
    volatile LONG m_controlThreadId = 0;
    CTimerProxy<CAppcCoreConnection> m_timer;
    CProxy m_aliveProxy;
    CProxy m_stateProxy;
    CProxy m_deferredProxy;
    CCriticalSection m_lock;           // Connect, Disconnect, the tick, the alive handler, Stop
    int m_changing = 0;                // a connect or disconnect is running (guarded by m_lock)
    CCriticalSection m_deferredLock;   // guards m_deferred
    std::deque<DEFERRED_CALL> m_deferred;
    // Last, so it goes first: its timer thread ends while the cameras and
    // the video queue it uses are still there.
    CTarnArchBrowser m_archive;
};
