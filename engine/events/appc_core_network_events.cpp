/*
 * Runs the server-event side of a network object: child objects, settings, a list of stored events
 * and one event thread. Start brings up the children and the thread, SetEnabled then posts the
 * thread a message to listen or stop, and Stop takes both down. Stored events are read by index,
 * each call building a new COM object from the record.
 */
#include "engine/events/appc_core_network_events.h"

#include "afx/module_state.h"
#include "engine/server/appc_core_network.h"
#include "engine/events/event_thread.h"
#include "engine/events/tarn_server_event.h"
#include "runtime/settings/text_utils.h"

CAppcCoreNetworkEvents::CAppcCoreNetworkEvents(CAppcCoreNetwork* network)
    : CAppObjectExT(network ? network->GetInterface() : nullptr), m_network(network) {
    EndConstruction();
}

CAppcCoreNetworkEvents::~CAppcCoreNetworkEvents() {
    // The thread was given a pointer to this object, so it must end before the members go away.
    // After an earlier Stop, m_thread is null and that step is skipped.
    Stop();
    m_children.RemoveAll();
}

BOOL CAppcCoreNetworkEvents::Start() {
    BOOL result = StartContainer(m_children);
    // A second Start keeps the running thread. The result covers the children only; a thread that
    // could not be created shows as EventThreadId 0.
    if (!m_thread) {
        // Runs its message loop and does not listen until enabled.
        CEventThread* thread = new CEventThread(this);
        if (thread->CreateThread())
            m_thread = thread;
        else
            delete thread;
    }
    return result;
}

BOOL CAppcCoreNetworkEvents::Stop() {
    BOOL result = StopContainer(m_children);
    if (m_thread) {
        // Ends the loop; the thread's exit closes the listener and the
        // connections on the thread; Stop waits and deletes the object.
        m_thread->Stop();
        m_thread = nullptr;
    }
    return result;
}

CAppObjectEx* CAppcCoreNetworkEvents::GetParent() { return m_network; }

HRESULT CAppcCoreNetworkEvents::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnServerEvents, iid, out);
}

BOOL CAppcCoreNetworkEvents::SetListening(BOOL on) {
    if (!m_thread) return FALSE;
    // Posting returns at once, so TRUE means the message was queued, not that the listener has
    // already changed state.
    return m_thread->PostThreadMessage(on ? CListeningThread::kListenMessage : CListeningThread::kStopMessage, 0, 0);
}

BOOL CAppcCoreNetworkEvents::SetEnabled(BOOL on) {
    // The setting is stored even when no thread runs; the call then returns FALSE.
    m_settings.SetEnabled(on);
    return SetListening(on);
}

void CAppcCoreNetworkEvents::SetIdentity(const WCHAR* identity) { m_settings.SetIdentity(NarrowString(identity)); }

void CAppcCoreNetworkEvents::GetIdentity(BSTR* out) { PutWidenedBstr(out, m_settings.GetIdentity()); }

void CAppcCoreNetworkEvents::Clear() {
    CModuleStateGuard state;
    m_events.Clear();
}

int CAppcCoreNetworkEvents::GetEvent(int index, ITarnServerEvent** out) {
    CModuleStateGuard state;
    CServerEventRecord record;
    // A failed lookup returns 0 and leaves *out untouched.
    if (!m_events.Get(index, &record)) return 0;
    ITarnServerEvent* event = nullptr;
    QueryNewObject(&event, new CTarnServerEvent(record), IID_ITarnServerEvent);
    // Without an out pointer nobody can take over the new object, so its reference is dropped and
    // the call returns 0 even for a valid index.
    if (!out) {
        if (event) event->Release();
        return 0;
    }
    *out = event;
    return 1;
}

INotifyCallbackEx* CAppcCoreNetworkEvents::GetEventAddedNotifier() {
    return m_events.AddedNotifier().GetCallbackExNotifier();
}

INotifyCallbackEx* CAppcCoreNetworkEvents::GetClearedNotifier() {
    return m_events.ClearedNotifier().GetCallbackExNotifier();
}

DWORD CAppcCoreNetworkEvents::EventThreadId() const { return m_thread ? m_thread->m_nThreadID : 0; }
