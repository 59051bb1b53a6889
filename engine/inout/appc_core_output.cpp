/*
 * Connects the host's calls on one output to the server link and to the output's state record. A
 * switch request leaves as a control message and does not touch the record, while name, flags and
 * notifiers are read from the record. A host that calls SetState therefore reads the old IsOn
 * value until a report has updated the record.
 */
#include "engine/inout/appc_core_output.h"

#include "engine/server/appc_core_connection.h"
#include "engine/inout/appc_core_inout.h"
#include "engine/wire/wire_messages.h"
#include "runtime/settings/text_utils.h"

CAppcCoreOutput::CAppcCoreOutput(int index, CAppcCoreInout* parent, CAppcCoreConnection* connection)
    : CAppObjectExT(parent ? parent->GetInterface() : nullptr),
      m_connection(connection),
      m_parent(parent),
      m_index(index) {
    EndConstruction();
}

BOOL CAppcCoreOutput::Start() {
    m_active = TRUE;
    return TRUE;
}

BOOL CAppcCoreOutput::Stop() {
    m_active = FALSE;
    return TRUE;
}

HRESULT CAppcCoreOutput::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnOutput, iid, out);
}

ITarnServer* CAppcCoreOutput::GetServer() { return m_connection ? m_connection->GetInterface() : nullptr; }

void CAppcCoreOutput::SetState(BYTE on) {
    // Without a connection the request ends here, and the caller gets no sign of it.
    if (!m_connection) return;
    wire::control::MsgSetOutput message;
    // The message carries the index in a single byte, which is ample for the 0..31 that the status
    // masks can address.
    message.output = static_cast<BYTE>(m_index);
    message.state = on;
    // Dropped while not connected; the server's state event sets the flag.
    m_connection->SendControl(wire::control::SetOutput, &message, sizeof(message));
}

void CAppcCoreOutput::GetName(BSTR* out) { PutWidenedBstr(out, m_status.GetName()); }

INotifyCallbackEx* CAppcCoreOutput::GetOnNotifier() { return m_status.OnNotifier().GetCallbackExNotifier(); }

INotifyCallbackEx* CAppcCoreOutput::GetPresentNotifier() {
    return m_status.PresentNotifier().GetCallbackExNotifier();
}
