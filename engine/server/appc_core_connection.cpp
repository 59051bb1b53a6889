/*
 * Keeps one server slot connected by building and tearing down a pair of socket threads around a
 * shared connection state. ConnectWith starts the threads, their reports change the status record,
 * and its notifiers bring OnStateChanged and OnAliveChanged to the UI scheduler. ConnectionTick
 * starts the stored request again while the state is failed or idle, until Disconnect or a refused
 * login clears it. In a teardown the archive closes first, then the threads stop, and only then is
 * the state reset. Calls that can't run where they were made wait in a queue that RunDeferredCalls
 * empties one at a time.
 */
#include "engine/server/appc_core_connection.h"

#include <cstdio>
#include <cstdlib>

#include "afx/module_state.h"
#include "engine/server/appc.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_network.h"
#include "engine/link/socket_control_thread.h"
#include "engine/link/socket_threads.h"
#include "engine/link/socket_video_thread.h"
#include "engine/wire/wire_messages.h"
#include "runtime/settings/text_utils.h"

namespace {

// Refused logins after which the server is not tried again until a new Connect.
const int kErrorLoginTimeRestriction = 1239;   // ERROR_LOGIN_TIME_RESTRICTION
const int kErrorContextExpired = 1931;         // ERROR_CONTEXT_EXPIRED

// Asked by both the tick and the alive handler, so the two agree on which failures end the
// retries.
bool IsRefusedLogin(int error) { return error == kErrorLoginTimeRestriction || error == kErrorContextExpired; }

// A BSTR (NULL reads as empty) in the thread's ANSI code page.
std::string NarrowBstr(BSTR text) {
    if (!text) return std::string();
    const int units = static_cast<int>(SysStringLen(text));
    if (units == 0) return std::string();
    // The first call only measures. Because the length is given explicitly, the byte count has no
    // terminator in it and characters after an embedded null are converted too. A failed
    // measurement returns an empty string, the same as empty input.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, units, &out[0], bytes, nullptr, nullptr);
    return out;
}

IUnknown* OuterOf(CAppcCoreNetwork* network) { return network ? network->GetInterface() : nullptr; }

std::wstring ConnectionName(int index) {
    wchar_t name[32];
    // Pads to three digits, so index 7 becomes "connection007".
    swprintf(name, 32, L"connection%03d", index);
    return name;
}

ITaskScheduler* UiScheduler(CAppEnvironment* env) { return env ? env->uiScheduler : nullptr; }

}  // namespace

CAppcCoreConnection::CAppcCoreConnection(int index, CAppcCoreNetwork* network, CAppEnvironment* env)
    : CAppObjectExT(OuterOf(network)),
      m_index(index),
      m_name(ConnectionName(index)),
      m_env(env),
      m_network(network),
      m_state(this, env),
      m_timer(UiScheduler(env), this, &CAppcCoreConnection::ConnectionTick),
      m_aliveProxy(UiScheduler(env), this, &CAppcCoreConnection::OnAliveChanged),
      m_stateProxy(UiScheduler(env), this, &CAppcCoreConnection::OnStateChanged),
      m_deferredProxy(UiScheduler(env), this, &CAppcCoreConnection::RunDeferredCalls),
      m_archive(this) {
    // The state is a member of this object, so the destructor only takes it off the list and
    // doesn't delete it.
    m_children.Add(&m_state);
    EndConstruction();
}

CAppcCoreConnection::~CAppcCoreConnection() {
    m_children.RemoveAll();
    {
        // Stop has normally ended the threads; a connection deleted while
        // started still must not leave a thread over freed queues.
        CCriticalSectionLock hold(m_lock);
        StopSocketThreads();
    }
    // Likewise its subscriptions and waiting calls: the proxies go before
    // the status record and its notifiers.
    CConnectionStatus& status = GetStatus();
    status.StateNotifier().GetCallbackExNotifier()->Unregister(&m_stateProxy, nullptr, 0);
    status.AliveNotifier().GetCallbackExNotifier()->Unregister(&m_aliveProxy, nullptr, 0);
    m_stateProxy.Cancel();
    m_aliveProxy.Cancel();
    m_deferredProxy.Cancel();
    m_aliveProxy.ReleaseDispatcher();
    m_stateProxy.ReleaseDispatcher();
    m_deferredProxy.ReleaseDispatcher();
}

BOOL CAppcCoreConnection::Start() {
    // The connection state is started before the subscriptions and the timer, so the handlers they
    // call find it running.
    m_children.StartAll();
    ITaskScheduler* ui = UiScheduler(m_env);
    CConnectionStatus& status = GetStatus();
    status.AliveNotifier().GetCallbackExNotifier()->RegisterEx(&m_aliveProxy, nullptr, 0, ui, TRUE);
    status.StateNotifier().GetCallbackExNotifier()->RegisterEx(&m_stateProxy, nullptr, 0, ui, TRUE);
    m_timer.Arm(kTickMs);
    GetParts().ArchiveBind();
    m_active = TRUE;
    return TRUE;
}

BOOL CAppcCoreConnection::Stop() {
    m_active = FALSE;
    {
        CCriticalSectionLock hold(m_lock);
        // Called directly and not through Disconnect, which may only queue the work; the queue is
        // emptied just below, so a queued disconnect would be lost.
        DisconnectLocked();
    }
    m_timer.Cancel();
    {
        CCriticalSectionLock hold(m_deferredLock);
        // Emptied before the proxy is cancelled: a RunDeferredCalls that still gets in finds
        // nothing and returns.
        m_deferred.clear();
    }
    m_deferredProxy.Cancel();
    CConnectionStatus& status = GetStatus();
    status.StateNotifier().GetCallbackExNotifier()->Unregister(&m_stateProxy, nullptr, 0);
    status.AliveNotifier().GetCallbackExNotifier()->Unregister(&m_aliveProxy, nullptr, 0);
    m_children.StopAll();
    return TRUE;
}

CAppObjectEx* CAppcCoreConnection::GetParent() { return m_network; }

HRESULT CAppcCoreConnection::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnServer, iid, out);
}

ITarnClient* CAppcCoreConnection::GetClient() {
    // Each link up to the client may be null when a connection or core is built alone, and the
    // answer is then null.
    if (!m_network || !m_network->GetCore() || !m_network->GetCore()->GetAppc()) return nullptr;
    return m_network->GetCore()->GetAppc()->GetClient();
}

// ---- Connect and Disconnect ----

void CAppcCoreConnection::Connect(BSTR host, int port, BSTR user, BSTR password, int modeFlags, int archiveFlag) {
    CModuleStateGuard moduleState;
    ConnectParams params;
    params.archiveFlag = archiveFlag;
    params.user = NarrowBstr(user);
    params.password = NarrowBstr(password);
    params.host = NarrowBstr(host);
    params.portText = IntToString(port);
    params.option = 0;
    params.modeFlags = modeFlags;
    // User "ann", host "cam1" and port 80 give "ann@cam1:80", with " (arch)" added for an archive
    // connection.
    params.displayName = params.user + "@" + params.host + ":" + params.portText;
    if (archiveFlag) params.displayName += " (arch)";
    // Tested before the lock is taken. Another thread may hold the lock while it waits for this
    // very thread to end, so waiting here would block both. The strings are already converted, so
    // the queued call doesn't depend on the caller's BSTRs.
    if (OnOwnSocketThread()) {
        Defer(DEFERRED_CALL{true, params});
        return;
    }
    StoreAndConnect(params);
}

void CAppcCoreConnection::StoreAndConnect(const ConnectParams& params) {
    CCriticalSectionLock hold(m_lock);
    // A critical section lets its own thread in again, so the lock can't stop a nested call; the
    // depth counter is what shows it.
    if (m_changing) {
        // Called back from inside a connect or disconnect of this thread
        // (a notification without a dispatcher): run it after this one.
        Defer(DEFERRED_CALL{true, params});
        return;
    }
    ConnectWith(params, 0);
    // Stored even if a thread could not be made, since ConnectWith returns nothing and the tick
    // needs the request to try again.
    m_loginRequest.Store(params, 0, this);
}

void CAppcCoreConnection::Disconnect() {
    CModuleStateGuard moduleState;
    if (OnOwnSocketThread()) {
        Defer(DEFERRED_CALL{false, ConnectParams()});
        return;
    }
    CCriticalSectionLock hold(m_lock);
    if (m_changing) {
        Defer(DEFERRED_CALL{false, ConnectParams()});
        return;
    }
    DisconnectLocked();
}

void CAppcCoreConnection::DisconnectLocked() {
    CChangeScope changing(m_changing);
    // Without this the next tick would find an idle state with a request still stored and connect
    // again.
    m_loginRequest.Clear();
    GetParts().ArchiveCloseIfOpen();
    // The threads work on m_state and the queues through pointers, so they must have ended before
    // the reset below.
    StopSocketThreads();
    m_state.Reset();
}

// The caller holds m_lock. It begins with a full teardown, so it works from any state, including
// with threads of an earlier attempt still running.
void CAppcCoreConnection::ConnectWith(const ConnectParams& params, int word) {
    CChangeScope changing(m_changing);
    GetParts().ArchiveCloseIfOpen();
    StopSocketThreads();
    m_state.Reset();
    CConnectionStatus& status = GetStatus();
    status.SetConnectParams(params, word);
    // Set before the new threads exist, so it can't overwrite a result that one of them reports.
    status.SetConnecting();
    // Cleared between the old threads' end and the new ones' start, so messages left from the last
    // session don't go out on the new link.
    m_videoQueue.Clear();
    m_controlQueue.Clear();
    m_videoThread = new CSocketVideoThread(params, &m_videoQueue, &m_state);
    m_controlThread = new CSocketControlThread(params, &m_controlQueue, &m_state);
    // Both are made suspended and their ids stored before either runs, so a
    // callback on either thread already knows it is one of this server's.
    CreateSuspended(m_videoThread, &m_videoThreadId);
    CreateSuspended(m_controlThread, &m_controlThreadId);
    // The pointer is null when CreateSuspended failed; it has then deleted the thread object and
    // recorded the error.
    if (m_videoThread) m_videoThread->ResumeThread();
    if (m_controlThread) m_controlThread->ResumeThread();
}

// Takes the pointer by reference so that a failure can null the member itself, which keeps later
// stops off the deleted object.
template <class Thread>
void CAppcCoreConnection::CreateSuspended(Thread*& thread, volatile LONG* id) {
    if (thread->CreateThread(CREATE_SUSPENDED)) {
        InterlockedExchange(id, static_cast<LONG>(thread->m_nThreadID));
        return;
    }
    // A thread that cannot be made fails the attempt (the tick tries again).
    const DWORD error = GetLastError();
    delete thread;
    thread = nullptr;
    GetStatus().SetFailed(error ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY);
}

void CAppcCoreConnection::StopSocketThreads() {
    InterlockedExchange(&m_videoThreadId, 0);
    // On a first connect both pointers are still null, so StopSocketThread has to accept null.
    // Nulling them afterwards lets the destructor come through here again after Stop.
    StopSocketThread(m_videoThread);
    m_videoThread = nullptr;
    InterlockedExchange(&m_controlThreadId, 0);
    StopSocketThread(m_controlThread);
    m_controlThread = nullptr;
}

bool CAppcCoreConnection::OnOwnSocketThread() const {
    // Compares ids without the lock, since a caller on one of these threads must not wait for it.
    // A stored 0 matches nobody, because no running thread has id 0.
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    return self == m_videoThreadId || self == m_controlThreadId ||
           static_cast<DWORD>(self) == m_archive.Browser().GetTimerThreadId();
}

void CAppcCoreConnection::Defer(DEFERRED_CALL call) {
    {
        CCriticalSectionLock hold(m_deferredLock);
        m_deferred.push_back(std::move(call));
    }
    // One post for each queued call, matching RunDeferredCalls, which takes one call per run.
    if (ITaskScheduler* ui = UiScheduler(m_env)) ui->Post(nullptr, 0, &m_deferredProxy, TRUE);
}

void CAppcCoreConnection::RunDeferredCalls() {
    DEFERRED_CALL call;
    {
        // Held only while the front call is taken out. StoreAndConnect and Disconnect take m_lock
        // and may then call Defer, which takes m_deferredLock; keeping this lock across them would
        // reverse that order and could deadlock. Taking from the front keeps the callers' order: a
        // Disconnect followed by a Connect ends with a connection attempt.
        CCriticalSectionLock hold(m_deferredLock);
        if (m_deferred.empty()) return;
        call = std::move(m_deferred.front());
        m_deferred.pop_front();
    }
    CModuleStateGuard moduleState;
    if (call.connect) {
        // The parameters were converted when the call was queued, so this skips Connect and goes
        // straight to the locked part.
        StoreAndConnect(call.params);
    } else {
        Disconnect();
    }
}

// ---- The stored parameters ----

void CAppcCoreConnection::GetHost(BSTR* out) {
    CModuleStateGuard moduleState;
    if (out) PutWidenedBstr(out, GetStatus().GetConnectParams().host);
}

int CAppcCoreConnection::GetPort() {
    CModuleStateGuard moduleState;
    // The port is stored as text; before any connect has filled it in, atoi of an empty string
    // gives 0.
    return atoi(GetStatus().GetConnectParams().portText.c_str());
}

void CAppcCoreConnection::GetUser(BSTR* out) {
    CModuleStateGuard moduleState;
    if (out) PutWidenedBstr(out, GetStatus().GetConnectParams().user);
}

void CAppcCoreConnection::GetPassword(BSTR* out) {
    CModuleStateGuard moduleState;
    if (out) PutWidenedBstr(out, GetStatus().GetConnectParams().password);
}

int CAppcCoreConnection::GetArchiveFlag() {
    CModuleStateGuard moduleState;
    return GetStatus().GetConnectParams().archiveFlag;
}

int CAppcCoreConnection::GetState() { return GetStatus().GetState(); }

INotifyCallbackEx* CAppcCoreConnection::GetStateNotifier() {
    return GetStatus().StateNotifier().GetCallbackExNotifier();
}

void CAppcCoreConnection::GetServerName(BSTR* out) {
    if (out) PutWidenedBstr(out, GetStatus().GetServerName());
}

int CAppcCoreConnection::GetSecondsLeft() { return GetStatus().GetSecondsLeft(); }

ITarnArchBrowser* CAppcCoreConnection::GetArchBrowser() { return GetParts().GetArchBrowser(); }

int CAppcCoreConnection::GetVideoChannelCount() { return GetParts().GetCameraCount(); }

ITarnVideoChannel* CAppcCoreConnection::GetVideoChannel(int index) {
    // The index is checked here against the current count, so the parts are asked only for indexes
    // in range; the input, output and audio getters below do the same.
    if (index < 0 || index >= GetParts().GetCameraCount()) return nullptr;
    return GetParts().GetVideoChannel(index);
}

int CAppcCoreConnection::GetInputCount() { return GetParts().GetInputCount(); }

ITarnInput* CAppcCoreConnection::GetInput(int index) {
    if (index < 0 || index >= GetParts().GetInputCount()) return nullptr;
    return GetParts().GetInput(index);
}

int CAppcCoreConnection::GetOutputCount() { return GetParts().GetOutputCount(); }

ITarnOutput* CAppcCoreConnection::GetOutput(int index) {
    if (index < 0 || index >= GetParts().GetOutputCount()) return nullptr;
    return GetParts().GetOutput(index);
}

int CAppcCoreConnection::GetAudioChannelCount() { return GetParts().GetAudioChannelCount(); }

ITarnAudioChannel* CAppcCoreConnection::GetAudioChannel(int index) {
    if (index < 0 || index >= GetParts().GetAudioChannelCount()) return nullptr;
    return GetParts().GetAudioChannel(index);
}

// ---- Sending ----

void CAppcCoreConnection::SendVideo(int type, const void* data, int length) {
    // Anything sent while not connected is dropped and not kept for the next session.
    if (GetStatus().IsConnected()) m_videoQueue.Queue(type, data, length);
}

void CAppcCoreConnection::SendControl(int type, const void* data, int length) {
    if (GetStatus().IsConnected()) m_controlQueue.Queue(type, data, length);
}

// ---- UI-thread handlers ----

void CAppcCoreConnection::ConnectionTick() {
    {
        CCriticalSectionLock hold(m_lock);
        CConnectionStatus& status = GetStatus();
        // A request counts as stored when it has a connection pointer; one with an empty host is
        // kept but not tried again.
        if (m_loginRequest.GetConnection() && !m_loginRequest.GetParams().host.empty()) {
            const int state = status.GetState();
            const int error = status.GetError();
            if (state == CConnectionStatus::kFailed && IsRefusedLogin(error)) {
                m_loginRequest.Clear();
            } else if (state == CConnectionStatus::kFailed || state == CConnectionStatus::kIdle) {
                const ConnectParams params = m_loginRequest.GetParams();
                ConnectWith(params, m_loginRequest.GetWord());
            }
        }
        if (status.IsConnected()) {
            // Status masks arrive on the control link several times a
            // second; none for 6 s marks the server's data stale.
            const DWORD age = GetTickCount() - status.GetLastStatusTick();
            // An age of 5999 ms is still fresh and 6000 ms is stale. The age is looked at only
            // once per 5-s tick, so the cameras may learn of it up to about 5 s later.
            const int fresh = age < kDataWatchdogMs ? 1 : 0;
            CAppcConnectionParts& parts = GetParts();
            for (int i = 0; i < parts.GetCameraCount(); ++i)
                if (parts.HasCamera(i)) parts.SetCameraDataFlag(i, fresh);
            for (int i = 0; i < parts.GetAudioChannelCount(); ++i)
                if (parts.HasAudioChannel(i)) parts.SetAudioAlive(i, fresh);
        }
    }
    // The timer fires once per Arm, so each tick asks for the next, unless Stop has cleared
    // m_active.
    if (m_active) m_timer.Arm(kTickMs);
}

void CAppcCoreConnection::OnAliveChanged() {
    CCriticalSectionLock hold(m_lock);
    // Closing the archive or resetting the state may call the host back on this thread; the mark
    // makes a Connect or Disconnect from there wait its turn.
    CChangeScope changing(m_changing);
    CConnectionStatus& status = GetStatus();
    // With both links alive there is nothing to clean up; the rest is for a lost link.
    if (status.IsBothAlive()) return;
    if (status.GetState() == CConnectionStatus::kFailed && IsRefusedLogin(status.GetError())) {
        // A refused login's closed link: the attempt is over for good. The
        // record keeps the refusal (state 4, its error and the attempt's
        // parameters), whatever the alive timeout; a reset would read as a
        // lost link and so connect again.
        m_loginRequest.Clear();
        GetParts().ArchiveCloseIfOpen();
        StopSocketThreads();
        return;
    }
    GetParts().ArchiveCloseIfOpen();
    StopSocketThreads();
    m_state.Reset();   // the request stays stored: the next tick connects again
}

void CAppcCoreConnection::OnStateChanged() {
    // Reads the state as it is now, so two quick changes may both be handled as the later one.
    // Connecting needs no step here.
    switch (GetStatus().GetState()) {
    case CConnectionStatus::kIdle:
        GetParts().ArchiveCloseIfOpen();
        SetCameraStreamState(0);
        break;
    case CConnectionStatus::kConnected:
        SetCameraStreamState(2);
        OnConnectedStartup();
        break;
    case CConnectionStatus::kFailed:
        GetParts().ArchiveCloseIfOpen();
        SetCameraStreamState(3);
        break;
    default:
        break;
    }
}

void CAppcCoreConnection::SetCameraStreamState(int code) {
    // In per-camera stream mode the stream connections set each camera's code.
    if (GetStatus().GetConnectParams().IsStreamMode()) return;
    CAppcConnectionParts& parts = GetParts();
    for (int i = 0; i < parts.GetCameraCount(); ++i) {
        if (!parts.HasCamera(i)) continue;
        // Code 0 goes to every existing camera, so one that is no longer present is cleared too;
        // the other codes go only to cameras the server reports as present.
        if (code == 0 || parts.IsCameraPresent(i)) parts.SetCameraStreamStateCode(i, code);
    }
}

void CAppcCoreConnection::OnConnectedStartup() {
    CConnectionStatus& status = GetStatus();
    CAppcConnectionParts& parts = GetParts();
    // Comes before the enable messages below, so they follow the resynchronised state.
    m_state.Resync();
    if (status.GetConnectParams().IsStreamMode()) {
        // Copied once, because another thread may set the id to 0 between the test and the post.
        const DWORD videoThread = static_cast<DWORD>(m_videoThreadId);
        if (videoThread) PostThreadMessageW(videoThread, kSocketStartStreams, 0, 0);
    } else {
        parts.SendVideoEnable(1);
    }
    parts.SendAudioEnable(1);
    // Protocol version 10 is the first to get this message; servers with version 9 or lower are
    // started by the enable messages alone.
    if (status.GetProtocolVersion() > 9 && status.IsConnected()) {
        wire::control::MsgControlStart start;
        start.one.Set(1);
        start.zero1.Set(0);
        start.zero2.Set(0);
        m_controlQueue.Queue(wire::control::ControlStart, &start, sizeof(start));
    }
    // Starts the stale-data count at this moment. Otherwise the next tick could measure from an
    // older time and mark the cameras stale before the first status mask arrives.
    status.SetLastStatusTick(GetTickCount());
    // The camera mask is brought up to date before the archive side hears of the connection.
    parts.UpdateArchiveCameraMask();
    parts.ArchiveOnConnected();
}

bool CAppcCoreConnection::HasSocketThreads() {
    CCriticalSectionLock hold(m_lock);
    // True while at least one of the two threads exists, as when only one could be made.
    return m_videoThread || m_controlThread;
}

bool CAppcCoreConnection::HasStoredRequest() {
    CCriticalSectionLock hold(m_lock);
    // Stays true between retries after a lost link; Disconnect or a refused login makes it false.
    return m_loginRequest.GetConnection() != nullptr;
}
