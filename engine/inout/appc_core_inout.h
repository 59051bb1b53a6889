// A server connection's 32 alarm inputs and 32 switchable outputs: the
// engine node (child of the connection state) that owns them, takes the
// masks the video connection reports and asks the server for their state
// again after each connect.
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

class CAppcCoreConnection;

class CAppcCoreInout : public CAppObjectExT<CAppcCoreInout, IUnknown> {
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

    // Bit i of a mask (1 set, 0 clear) to object i.
    void SetInputPresentMask(DWORD mask);
    void SetOutputPresentMask(DWORD mask);
    void SetInputAlarmMask(DWORD mask);
    void SetOutputOnMask(DWORD mask);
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
