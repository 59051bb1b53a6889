/*
 * Supplies the two parts of the socket thread that differ for control: which link it creates, and
 * which status flag gets the tick's alive verdict. The base class owns the link returned here.
 */
#include "engine/link/socket_control_thread.h"

#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/link/socket_control.h"

CSocketControlThread::CSocketControlThread(const ConnectParams& params, CSocketControlBuffer* queue,
                                           CAppcCoreConnectionState* state)
    : CSocketLinkThread(params, queue, state), m_queue(queue) {}

CSocketLoginLink* CSocketControlThread::CreateLink() {
    return new CSocketControl(m_queue, m_state);
}

void CSocketControlThread::SetLinkAlive(int alive) {
    m_state->GetStatus().SetControlAlive(alive);
}
