/*
 * Trims the frame allocator from a one-second timer and puts a status text on a server's cameras
 * when its connection state changes. Start registers one shared proxy with each existing
 * connection's state notifier and gives the slot index as the callback value, which is how
 * OnConnectionStatus knows the server. That handler reads the current state and passes a text
 * through SetStatusText to the connection's parts. Stop takes the registrations back before it
 * stops the children.
 */
#include "engine/server/appc_core.h"

#include "engine/server/appc.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core_network.h"
#include "runtime/settings/settings.h"

namespace {

IUnknown* OuterOf(CAppc* appc) { return appc ? appc->GetInterface() : nullptr; }
ITaskScheduler* UiScheduler(CAppEnvironment* env) { return env ? env->uiScheduler : nullptr; }

DWORD ReadCleanupIntervalMs() {
    const int seconds = GetKelsInt(settings::kFramePoolCleanupInterval, 10);
    // A setting of 10 gives 10000 ms. Zero or a negative number gives 0, which OnTick reads as no
    // clean-up, so a negative value never turns into a huge DWORD.
    return seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 0;
}

}  // namespace

CAppcCore::CAppcCore(CAppc* appc, CAppEnvironment* env)
    : CAppObjectExT(OuterOf(appc)),
      m_env(env),
      m_appc(appc),
      m_cleanupIntervalMs(ReadCleanupIntervalMs()),
      m_timer(UiScheduler(env), this, &CAppcCore::OnTick),
      m_statusProxy(UiScheduler(env), this, &CAppcCore::OnConnectionStatus) {
    m_network = new CAppcCoreNetwork(this, env);
    m_children.Add(m_network);
    EndConstruction();
}

CAppcCore::~CAppcCore() {
    // The list lets go of the network before it is deleted, so it never holds a pointer to a freed
    // node.
    m_children.RemoveAll();
    CAppObjectEx::DeleteNode(m_network);
    m_network = nullptr;
    m_statusProxy.Cancel();   // calls still waiting when deleted without Stop
    m_statusProxy.ReleaseDispatcher();
}

BOOL CAppcCore::Start() {
    BOOL result = m_children.StartAll();
    m_timer.Arm(kTickMs);
    ITaskScheduler* ui = UiScheduler(m_env);
    for (int i = 0; i < m_network->GetConnectionCount(); ++i) {
        CAppcCoreConnection* connection = m_network->GetConnection(i);
        if (!connection) continue;
        // The index is part of the registration: Stop must pass the same value to Unregister to
        // name the same entry.
        connection->GetStatus().StateNotifier().GetCallbackExNotifier()->RegisterEx(
            &m_statusProxy, nullptr, static_cast<LONGLONG>(i), ui, TRUE);
    }
    m_active = TRUE;
    return result;
}

BOOL CAppcCore::Stop() {
    // Cleared before the timer is cancelled, because OnTick arms the timer again only while this
    // is set.
    m_active = FALSE;
    m_timer.Cancel();
    for (int i = 0; i < m_network->GetConnectionCount(); ++i) {
        CAppcCoreConnection* connection = m_network->GetConnection(i);
        if (!connection) continue;
        connection->GetStatus().StateNotifier().GetCallbackExNotifier()->Unregister(
            &m_statusProxy, nullptr, static_cast<LONGLONG>(i));
    }
    return m_children.StopAll();
}

CAppObjectEx* CAppcCore::GetParent() { return m_appc; }

HRESULT CAppcCore::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

void CAppcCore::OnTick() {
    // The unsigned difference stays right when GetTickCount wraps: from 0xFFFFFF00 to 0x00000100
    // it gives 512 ms.
    const DWORD now = GetTickCount();
    // The last clean-up starts at 0, so the first tick cleans at once.
    if (m_cleanupIntervalMs != 0 && now - m_lastCleanup > m_cleanupIntervalMs) {
        if (m_env && m_env->frameAllocator) m_env->frameAllocator->Cleanup();
        m_lastCleanup = now;
    }
    if (m_active) m_timer.Arm(kTickMs);
}

void CAppcCore::OnConnectionStatus(int server) {
    CAppcCoreConnection* connection = m_network->GetConnection(server);
    if (!connection) return;
    // The state when this call runs, not the one the event carried.
    CConnectionStatus& status = connection->GetStatus();
    switch (status.GetState()) {
    case CConnectionStatus::kConnecting:
        SetStatusText(server, L"Connecting ...", FALSE);
        break;
    case CConnectionStatus::kConnected:
        SetStatusText(server, L"Connected", FALSE);
        break;
    case CConnectionStatus::kFailed:
        SetStatusText(server, status.GetError() == 1931 ? L"Connection has expired." : L"Error", TRUE);
        break;
    // Any other state, idle included, leaves the cameras' last text as it is.
    default:
        break;
    }
}

CAppcCoreVideoCamera* CAppcCore::GetCamera(int server, int camera) {
    CAppcCoreConnection* connection = m_network->GetConnection(server);
    if (!connection || camera < 0 || camera >= connection->GetParts().GetCameraCount()) return nullptr;
    return connection->GetParts().GetCamera(camera);
}

int CAppcCore::SetStatusText(int server, const wchar_t* text, BOOL isError) {
    CAppcCoreConnection* connection = m_network->GetConnection(server);
    if (!connection) return 1;
    CAppcConnectionParts& parts = connection->GetParts();
    // Walks all camera slots but posts only to those that exist; the error flag is turned round
    // here, so TRUE becomes code 0 and FALSE code 1.
    for (int i = 0; i < parts.GetCameraCount(); ++i)
        if (parts.HasCamera(i)) parts.PostCameraStatusText(i, isError ? 0 : 1, text);
    return 1;
}
