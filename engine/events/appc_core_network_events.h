// The client's server-event listener (ITarnServerEvents): the network's
// first engine node. It holds the listener settings and the event list and
// runs the event thread from Start to Stop; the thread listens only while
// enabled.
//
// Threads: host calls on the host's thread; listening, accepting, storing
// and the event-added notification on the event thread. Listen and stop
// requests reach the thread as thread messages, so SetEnabled returns
// before the listener has changed. Settings and list lock themselves.
#pragma once

#include <tarn/events.h>

#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/events/event_listener_settings.h"
#include "engine/events/server_event_list.h"

class CAppcCoreNetwork;
class CEventThread;

class CAppcCoreNetworkEvents : public CAppObjectExT<CAppcCoreNetworkEvents, ITarnServerEvents> {
public:
    // network may be null (tests of the listener alone): references are
    // then counted here.
    explicit CAppcCoreNetworkEvents(CAppcCoreNetwork* network);
    ~CAppcCoreNetworkEvents();

    // Primary table. Start starts the event thread (not listening); Stop
    // ends it, which closes the listener and every connection.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParentNode() { return GetParent(); }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    // Posts listen (non-zero) or stop to the event thread; FALSE without one.
    virtual BOOL STDMETHODCALLTYPE SetListening(BOOL on);
    virtual CServerEventList* STDMETHODCALLTYPE GetEventList() { return &m_events; }
    virtual CEventListenerSettings* STDMETHODCALLTYPE GetSettings() { return &m_settings; }

    // ITarnServerEvents.
    BOOL STDMETHODCALLTYPE SetEnabled(BOOL on) override;
    BOOL STDMETHODCALLTYPE GetEnabled() override { return m_settings.GetEnabled(); }
    void STDMETHODCALLTYPE SetPort(int port) override { m_settings.SetPort(port); }
    int STDMETHODCALLTYPE GetPort() override { return m_settings.GetPort(); }
    void STDMETHODCALLTYPE SetIdentity(const WCHAR* identity) override;
    void STDMETHODCALLTYPE GetIdentity(BSTR* out) override;
    void STDMETHODCALLTYPE Clear() override;
    int STDMETHODCALLTYPE GetCount() override { return m_events.GetCount(); }
    int STDMETHODCALLTYPE GetEvent(int index, ITarnServerEvent** out) override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetEventAddedNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetClearedNotifier() override;

    // For tests: the thread's id, 0 while not started.
    DWORD EventThreadId() const;

private:
    CAppcCoreNetwork* m_network;        // borrowed
    CAppObjectExListEx m_children;      // empty
    CEventListenerSettings m_settings;
    CServerEventList m_events;
    CEventThread* m_thread = nullptr;   // owned while started
};
