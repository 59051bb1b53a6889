// One switchable output of a server connection (ITarnOutput): an engine node
// that owns the output's state record. SetState asks the server; the on flag
// changes only when the server reports it. The host's operations never change
// the class library's module state.
#pragma once

#include <tarn/inout.h>

#include "engine/server/app_object_ex.h"
#include "engine/inout/output_status.h"

class CAppcCoreConnection;
class CAppcCoreInout;

class CAppcCoreOutput : public CAppObjectExT<CAppcCoreOutput, ITarnOutput> {
public:
    // parent and connection may be null (tests of one output).
    CAppcCoreOutput(int index, CAppcCoreInout* parent, CAppcCoreConnection* connection);
    ~CAppcCoreOutput() = default;

    // Primary table; GetParent answers null for an output.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override { return nullptr; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetObjectIndex() { return m_index; }
    virtual COutputStatus* STDMETHODCALLTYPE GetStatus() { return &m_status; }

    // ITarnOutput.
    int STDMETHODCALLTYPE GetIndex() override { return m_index; }
    ITarnServer* STDMETHODCALLTYPE GetServer() override;
    void STDMETHODCALLTYPE SetState(BYTE on) override;
    void STDMETHODCALLTYPE GetName(BSTR* out) override;
    int STDMETHODCALLTYPE IsOn() override { return m_status.GetOn(); }
    int STDMETHODCALLTYPE IsPresent() override { return m_status.GetPresent(); }
    INotifyCallbackEx* STDMETHODCALLTYPE GetOnNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetPresentNotifier() override;

private:
    CAppcCoreConnection* m_connection;   // borrowed
    CAppcCoreInout* m_parent;            // borrowed
    COutputStatus m_status;
    int m_index;
};
