/*
 * Builds the fixed set of input and output nodes and routes reports from the server into their
 * status records. Mask setters write one state for the whole set, while the single setters go
 * through GetInput or GetOutput and ignore an index out of range. Resync asks the server for the
 * state again, and the answers come back through the same setters. The nodes live as long as this
 * object, so Reset clears their records and not the nodes.
 */
#include "engine/inout/appc_core_inout.h"

#include "engine/server/appc_core_connection.h"
#include "engine/wire/wire_messages.h"

CAppcCoreInout::CAppcCoreInout(CAppObjectEx* parent, IUnknown* parentInterface, CAppcCoreConnection* connection,
                               CAppEnvironment* env)
    : CAppObjectExT(parentInterface), m_env(env), m_connection(connection), m_parent(parent) {
    for (int i = 0; i < kInputCount; ++i) {
        // Each node is kept twice: the array gives access by index, the child list gives the order
        // for Start and Stop.
        m_inputs[i] = new CAppcCoreInput(i, this, connection);
        m_children.Add(m_inputs[i]);
    }
    for (int i = 0; i < kOutputCount; ++i) {
        m_outputs[i] = new CAppcCoreOutput(i, this, connection);
        m_children.Add(m_outputs[i]);
    }
    EndConstruction();
}

CAppcCoreInout::~CAppcCoreInout() {
    // The list is emptied first so that it never points at a deleted node.
    m_children.RemoveAll();
    for (CAppcCoreInput*& input : m_inputs) {
        CAppObjectEx::DeleteNode(input);
        input = nullptr;
    }
    for (CAppcCoreOutput*& output : m_outputs) {
        CAppObjectEx::DeleteNode(output);
        output = nullptr;
    }
}

BOOL CAppcCoreInout::Start() { return StartContainer(m_children); }

BOOL CAppcCoreInout::Stop() { return StopContainer(m_children); }

HRESULT CAppcCoreInout::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

CAppcCoreInput* CAppcCoreInout::GetInput(int index) {
    return index >= 0 && index < kInputCount ? m_inputs[index] : nullptr;
}

CAppcCoreOutput* CAppcCoreInout::GetOutput(int index) {
    return index >= 0 && index < kOutputCount ? m_outputs[index] : nullptr;
}

void CAppcCoreInout::SetInputPresentMask(DWORD mask) {
    // Bit i stands for input i, and a clear bit is written too: mask 5 sets inputs 0 and 2 present
    // and the other 30 absent.
    for (int i = 0; i < kInputCount; ++i) m_inputs[i]->GetStatus()->SetPresent((mask >> i) & 1);
}

void CAppcCoreInout::SetOutputPresentMask(DWORD mask) {
    for (int i = 0; i < kOutputCount; ++i) m_outputs[i]->GetStatus()->SetPresent((mask >> i) & 1);
}

void CAppcCoreInout::SetInputAlarmMask(DWORD mask) {
    // Replaces the alarm state of the whole set, unlike SetInputAlarm, which changes one input.
    for (int i = 0; i < kInputCount; ++i) m_inputs[i]->GetStatus()->SetAlarm((mask >> i) & 1);
}

void CAppcCoreInout::SetOutputOnMask(DWORD mask) {
    for (int i = 0; i < kOutputCount; ++i) m_outputs[i]->GetStatus()->SetOn((mask >> i) & 1);
}

void CAppcCoreInout::SetInputName(int input, const std::string& name) {
    if (CAppcCoreInput* target = GetInput(input)) target->GetStatus()->SetName(name);
}

void CAppcCoreInout::SetOutputName(int output, const std::string& name) {
    if (CAppcCoreOutput* target = GetOutput(output)) target->GetStatus()->SetName(name);
}

void CAppcCoreInout::SetInputActive(int input, int active) {
    if (CAppcCoreInput* target = GetInput(input)) target->GetStatus()->SetActive(active);
}

void CAppcCoreInout::SetInputAlarm(int input, int alarm) {
    if (CAppcCoreInput* target = GetInput(input)) target->GetStatus()->SetAlarm(alarm);
}

void CAppcCoreInout::SetOutputOn(int output, int on) {
    if (CAppcCoreOutput* target = GetOutput(output)) target->GetStatus()->SetOn(on);
}

void CAppcCoreInout::SetInputValues(int input, const LONGLONG values[10]) {
    if (CAppcCoreInput* target = GetInput(input)) target->GetStatus()->SetValues(values);
}

void CAppcCoreInout::SendResync(BYTE kind, int index) {
    wire::video::MsgResync message;
    message.kind = kind;
    message.index = static_cast<BYTE>(index);
    m_connection->SendVideo(wire::video::Resync, &message, sizeof(message));
}

void CAppcCoreInout::Resync() {
    if (!m_connection) return;
    // The general request goes first, then one for each present node. With inputs 0 and 3 and
    // output 1 present, four messages are sent: all, input 0, input 3, output 1.
    SendResync(wire::video::kResyncAllInOut, 0);
    // Presence is read from the records as they stand now; an input reported present after this
    // loop gets no request of its own from this call.
    for (int i = 0; i < kInputCount; ++i)
        if (m_inputs[i]->IsPresent()) SendResync(wire::video::kResyncInput, i);
    for (int i = 0; i < kOutputCount; ++i)
        if (m_outputs[i]->IsPresent()) SendResync(wire::video::kResyncOutput, i);
}

void CAppcCoreInout::Reset() {
    for (CAppcCoreInput* input : m_inputs) input->GetStatus()->Reset();
    for (CAppcCoreOutput* output : m_outputs) output->GetStatus()->Reset();
}
