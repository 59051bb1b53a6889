// One alarm input of a server connection (ITarnInput): an engine node that
// owns the input's state record. The host's operations read the record;
// they never change the class library's module state.
#pragma once

#include <tarn/inout.h>

#include "engine/server/app_object_ex.h"
#include "engine/inout/input_status.h"

class CAppcCoreConnection;
class CAppcCoreInout;

class CAppcCoreInput : public CAppObjectExT<CAppcCoreInput, ITarnInput> {
public:
    // parent and connection may be null (tests of one input).
    CAppcCoreInput(int index, CAppcCoreInout* parent, CAppcCoreConnection* connection);
    ~CAppcCoreInput() = default;

    // Primary table.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetObjectIndex() { return m_index; }
    virtual CInputStatus* STDMETHODCALLTYPE GetStatus() { return &m_status; }

    // ITarnInput.
    int STDMETHODCALLTYPE GetIndex() override { return m_index; }
    ITarnServer* STDMETHODCALLTYPE GetServer() override;
    void STDMETHODCALLTYPE GetName(BSTR* out) override;
    int STDMETHODCALLTYPE GetAlarm() override { return m_status.GetAlarm(); }
    int STDMETHODCALLTYPE IsActive() override { return m_status.GetActive(); }
    int STDMETHODCALLTYPE IsPresent() override { return m_status.GetPresent(); }
    INotifyCallbackEx* STDMETHODCALLTYPE GetAlarmNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetActiveNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetStateNotifier() override;

private:
    CAppcCoreConnection* m_connection;   // borrowed
    CAppcCoreInout* m_parent;            // borrowed
    CInputStatus m_status;
    int m_index;
};
