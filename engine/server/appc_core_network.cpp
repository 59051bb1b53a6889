#include "engine/server/appc_core_network.h"

#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "engine/events/appc_core_network_events.h"
#include "engine/server/engine_seams.h"

namespace {
IUnknown* OuterOf(CAppcCore* core) { return core ? core->GetInterface() : nullptr; }
}  // namespace

CAppcCoreNetwork::CAppcCoreNetwork(CAppcCore* core, CAppEnvironment* env)
    : CAppObjectExT(OuterOf(core)), m_env(env), m_core(core) {
    const CEngineSeams& seams = GetEngineSeams();
    m_events = seams.createNetworkEvents ? seams.createNetworkEvents(this, env) : new CAppcCoreNetworkEvents(this);
    m_children.Add(m_events);
    for (int i = 0; i < kConnectionCount; ++i) {
        m_connections[i] = new CAppcCoreConnection(i, this, env);
        m_children.Add(m_connections[i]);
    }
    EndConstruction();
}

CAppcCoreNetwork::~CAppcCoreNetwork() {
    m_children.RemoveAll();
    for (CAppcCoreConnection*& connection : m_connections) {
        CAppObjectEx::DeleteNode(connection);
        connection = nullptr;
    }
    CAppObjectEx::DeleteNode(m_events);
    m_events = nullptr;
}

BOOL CAppcCoreNetwork::Start() { return StartContainer(m_children); }

BOOL CAppcCoreNetwork::Stop() { return StopContainer(m_children); }

CAppObjectEx* CAppcCoreNetwork::GetParent() { return m_core; }

HRESULT CAppcCoreNetwork::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

CAppcCoreConnection* CAppcCoreNetwork::GetConnection(int index) {
    return index >= 0 && index < kConnectionCount ? m_connections[index] : nullptr;
}
