/*
 * Presents one input to the host as an engine node. Its name and notifiers come from m_status, the
 * record that the parent node fills through GetStatus, so a report reaches the host without
 * passing through this code.
 */
#include "engine/inout/appc_core_input.h"

#include "engine/server/appc_core_connection.h"
#include "engine/inout/appc_core_inout.h"
#include "runtime/settings/text_utils.h"

CAppcCoreInput::CAppcCoreInput(int index, CAppcCoreInout* parent, CAppcCoreConnection* connection)
    : CAppObjectExT(parent ? parent->GetInterface() : nullptr),
      m_connection(connection),
      m_parent(parent),
      m_index(index) {
    EndConstruction();
}

BOOL CAppcCoreInput::Start() {
    // Marks the node as started; the input's own active state is kept in the status record and is
    // written by SetInputActive.
    m_active = TRUE;
    return TRUE;
}

BOOL CAppcCoreInput::Stop() {
    m_active = FALSE;
    return TRUE;
}

CAppObjectEx* CAppcCoreInput::GetParent() { return m_parent; }

HRESULT CAppcCoreInput::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnInput, iid, out);
}

// Null when the input was built without a connection.
ITarnServer* CAppcCoreInput::GetServer() { return m_connection ? m_connection->GetInterface() : nullptr; }

void CAppcCoreInput::GetName(BSTR* out) { PutWidenedBstr(out, m_status.GetName()); }

INotifyCallbackEx* CAppcCoreInput::GetAlarmNotifier() { return m_status.AlarmNotifier().GetCallbackExNotifier(); }

INotifyCallbackEx* CAppcCoreInput::GetActiveNotifier() { return m_status.ActiveNotifier().GetCallbackExNotifier(); }

// Uses the record's AnyNotifier, separate from the alarm and active notifiers.
INotifyCallbackEx* CAppcCoreInput::GetStateNotifier() { return m_status.AnyNotifier().GetCallbackExNotifier(); }
