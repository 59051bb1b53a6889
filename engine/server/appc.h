// The root of a client's server engine. The client builds it in its
// constructor (which builds the whole tree), starts it once, stops it before
// deleting it. Reference counts of every engine node end at the client.
#pragma once

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"

struct ITarnClient;
class CAppcCore;

class CAppc : public CAppObjectExT<CAppc, IUnknown> {
public:
    // env: the client's services (borrowed); client: the owning client, the
    // outer object of the whole tree (may be null in tests).
    CAppc(CAppEnvironment* env, ITarnClient* client);
    ~CAppc();

    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override { return nullptr; }
    virtual CAppcCore* STDMETHODCALLTYPE GetCore() { return m_core; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    ITarnClient* GetClient() const { return m_client; }
    CAppEnvironment* GetEnvironment() const { return m_env; }

private:
    CAppEnvironment* m_env;
    ITarnClient* m_client;
    CAppcCore* m_core = nullptr;
    CAppObjectExListEx m_children;   // the core
};
