/*
 * Gives the listening thread its port and its event sockets.
 */
#include "engine/events/event_thread.h"

#include "engine/events/appc_core_network_events.h"
#include "engine/events/event_socket.h"

int CEventThread::GetPort() { return m_events->GetSettings()->GetPort(); }

CBaseSocket* CEventThread::CreateSocket(UINT closeMessage) {
    SweepIdleSockets(kIdleSeconds);
    // Numbers can skip: one waiting connection gets 0, the empty accept that ends the round uses
    // up 1, and the next server gets 2.
    return new CEventSocket(m_events, m_nextConnection++, closeMessage);
}

// Every socket of this thread is an event socket.
int CEventThread::ConnectionNumber(CBaseSocket* socket) {
    return static_cast<CEventSocket*>(socket)->ConnectionNumber();
}

void CEventThread::DeleteSocket(CBaseSocket* socket) { delete static_cast<CEventSocket*>(socket); }
