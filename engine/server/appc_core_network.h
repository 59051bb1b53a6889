// The engine node that holds a client's 16 server connections and its
// server-event listener: the listener starts first and stops last;
// connections start 0..15 and stop 15..0.
#pragma once

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"

class CAppcCore;
class CAppcCoreConnection;

class CAppcCoreNetwork : public CAppObjectExT<CAppcCoreNetwork, IUnknown> {
public:
    static const int kConnectionCount = 16;

    // core may be null (tests of the network alone).
    CAppcCoreNetwork(CAppcCore* core, CAppEnvironment* env);
    ~CAppcCoreNetwork();

    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppcCore* STDMETHODCALLTYPE GetCore() { return m_core; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetConnectionCount() { return kConnectionCount; }
    // Null outside 0..15.
    virtual CAppcCoreConnection* STDMETHODCALLTYPE GetConnection(int index);
    // The server-event listener node (CAppcCoreNetworkEvents, or what the
    // engine seams put in its place).
    virtual CAppObjectEx* STDMETHODCALLTYPE GetEvents() { return m_events; }

private:
    CAppEnvironment* m_env;
    CAppcCore* m_core;
    CAppObjectExListEx m_children;   // events, then connections 0..15
    CAppcCoreConnection* m_connections[kConnectionCount] = {};
    CAppObjectEx* m_events = nullptr;
};
