#include "engine/socket_control_thread.h"

#include "engine/appc_core_connection_state.h"
#include "engine/socket_base_buffer.h"
#include "engine/socket_control.h"
#include "engine/socket_threads.h"

CSocketControlThread::CSocketControlThread(const ConnectParams& params, CSocketControlBuffer* queue,
                                           CAppcCoreConnectionState* state)
    : m_params(params), m_queue(queue), m_state(state),
      m_aliveTimeout(ReadAliveTimeout()) {
    m_bAutoDelete = FALSE;   // StopSocketThread deletes the object
}

CSocketControlThread::~CSocketControlThread() = default;

BOOL CSocketControlThread::InitInstance() {
    m_window.reset(new CNotifyWnd2(this));
    m_window->SetTimer(kSocketTickTimer, kSocketTickMs);
    m_queue->SetWakeup(GetCurrentThreadId(), kSocketDrainQueue, 0, 0);
    m_queue->Clear();   // what was queued before this thread ran is dropped
    m_socket.reset(new CSocketControl(m_queue, m_state));
    m_socket->Connect(m_params);
    return TRUE;
}

int CSocketControlThread::ExitInstance() {
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    m_queue->SetWakeup(0, 0, 0, 0);
    m_queue->Clear();
    m_socket.reset();
    return CWinThread::ExitInstance();
}

BOOL CSocketControlThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketDrainQueue) return FALSE;
    OnMessage(message, wParam, lParam);
    return TRUE;
}

LRESULT STDMETHODCALLTYPE CSocketControlThread::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_TIMER) {
        Tick();
    } else if (message == kSocketDrainQueue && m_socket) {
        m_socket->DrainSendQueue();
    }
    return 0;
}

void CSocketControlThread::Tick() {
    if (!m_socket) return;
    SILENCE_VERDICT verdict = JudgeSilence(GetTickCount(), m_socket->GetSilenceStartTick(), m_aliveTimeout);
    if (!verdict.judged) return;
    m_state->GetStatus().SetControlAlive(verdict.alive);
    if (verdict.sendKeepAlive) m_socket->SendKeepAlive();
}
