#include "engine/server/appc.h"

#include "engine/server/appc_core.h"

namespace {
// ITarnClient derives from IUnknown alone, so its table starts with
// IUnknown's and the pointer is the same.
IUnknown* OuterOf(ITarnClient* client) { return reinterpret_cast<IUnknown*>(client); }
}  // namespace

CAppc::CAppc(CAppEnvironment* env, ITarnClient* client)
    : CAppObjectExT(OuterOf(client)), m_env(env), m_client(client) {
    m_core = new CAppcCore(this, env);
    m_children.Add(m_core);
    EndConstruction();
}

CAppc::~CAppc() {
    m_children.RemoveAll();
    CAppObjectEx::DeleteNode(m_core);
    m_core = nullptr;
}

BOOL CAppc::Start() { return StartContainer(m_children); }

BOOL CAppc::Stop() { return StopContainer(m_children); }

HRESULT CAppc::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}
