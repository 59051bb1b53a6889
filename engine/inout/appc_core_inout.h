// A server connection's 32 alarm inputs and 32 switchable outputs: the
// engine node (child of the connection state) that owns them, takes what the
// video and control connections report about them (IInoutReports) and asks
// the server for their state again after each connect.
//
// Threads: the masks come from the video socket thread, Resync and Reset run
// on the UI-thread queue (or the thread that connects or disconnects); the
// state records lock themselves, and the structure never changes after
// construction.
#pragma once

#include <windows.h>

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/inout/appc_core_input.h"
#include "engine/inout/appc_core_output.h"
#include "engine/inout/inout_reports.h"

class CAppcCoreConnection;

class CAppcCoreInout : public CAppObjectExT<CAppcCoreInout, IUnknown>, public IInoutReports {
public:
    static const int kInputCount = 32;
    static const int kOutputCount = 32;

    // parent (the connection state, whose interface counts the references)
    // and connection may be null (tests without a connection).
    CAppcCoreInout(CAppObjectEx* parent, IUnknown* parentInterface, CAppcCoreConnection* connection,
                   CAppEnvironment* env);
    ~CAppcCoreInout();

    // Primary table: children started inputs 0..31, outputs 0..31, and
    // stopped in reverse.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override { return m_parent; }
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParentNode() { return m_parent; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetInputCount() { return kInputCount; }
    virtual int STDMETHODCALLTYPE GetOutputCount() { return kOutputCount; }
    // Null outside 0..31.
    virtual CAppcCoreInput* STDMETHODCALLTYPE GetInput(int index);
    virtual CAppcCoreOutput* STDMETHODCALLTYPE GetOutput(int index);

    // IInoutReports (socket threads).
    void SetInputPresentMask(DWORD mask) override;
    void SetOutputPresentMask(DWORD mask) override;
    void SetInputAlarmMask(DWORD mask) override;
    void SetOutputOnMask(DWORD mask) override;
    void SetInputName(int input, const std::string& name) override;
    void SetOutputName(int output, const std::string& name) override;
    void SetInputActive(int input, int active) override;
    void SetInputAlarm(int input, int alarm) override;
    void SetOutputOn(int output, int on) override;
    void SetInputValues(int input, const LONGLONG values[10]) override;
    // On the video queue: {all inputs and outputs, 0}, then every present
    // input, then every present output (dropped while not connected).
    void Resync();
    // Every input's and output's record back to its initial state.
    void Reset();

private:
    void SendResync(BYTE kind, int index);

    CAppEnvironment* m_env;              // borrowed
    CAppObjectExListEx m_children;       // inputs 0..31, then outputs 0..31
    CAppcCoreConnection* m_connection;   // borrowed
    CAppObjectEx* m_parent;              // borrowed
    CAppcCoreInput* m_inputs[kInputCount] = {};
    CAppcCoreOutput* m_outputs[kOutputCount] = {};
};
