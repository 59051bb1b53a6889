/*
 * Runs one server link on its own thread: start-up makes the notify window, hooks up the send
 * queue and connects, and shutdown undoes this. Window messages and thread messages meet in
 * OnMessage, which ticks, drains the queue or passes a command to the derived class.
 */
#include "engine/link/socket_link_thread.h"

#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/link/socket_login_link.h"
#include "engine/link/socket_threads.h"

CSocketLinkThread::CSocketLinkThread(const ConnectParams& params, CSocketBaseBuffer* queue,
                                     CAppcCoreConnectionState* state)
    : m_params(params), m_state(state), m_queue(queue), m_aliveTimeout(ReadAliveTimeout()) {
    m_bAutoDelete = FALSE;   // StopSocketThread deletes the object
}

CSocketLinkThread::~CSocketLinkThread() = default;

BOOL CSocketLinkThread::InitInstance() {
    m_window.reset(new CNotifyWnd2(this));
    m_window->SetTimer(kSocketTickTimer, kSocketTickMs);
    // Set before the clear, so that a message queued after the clear already posts its wake-up.
    m_queue->SetWakeup(GetCurrentThreadId(), kSocketDrainQueue, 0, 0);
    m_queue->Clear();   // what was queued before this thread ran is dropped
    OnStart();
    m_link.reset(CreateLink());
    m_link->Connect(m_params);
    return TRUE;
}

int CSocketLinkThread::ExitInstance() {
    if (m_window) {
        m_window->DestroyWindow();   // its timer with it
        m_window.reset();
    }
    OnEnd();
    // Wake-ups stop before the queue is emptied, so later messages post no drain request to the
    // ending thread.
    m_queue->SetWakeup(0, 0, 0, 0);
    m_queue->Clear();
    m_link.reset();
    return CWinThread::ExitInstance();
}

BOOL CSocketLinkThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketDrainQueue && !TakesThreadMessage(message)) return FALSE;
    OnMessage(message, wParam, lParam);
    return TRUE;
}

LRESULT STDMETHODCALLTYPE CSocketLinkThread::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_TIMER) {
        Tick();   // whatever the timer's id
    } else if (message == kSocketDrainQueue) {
        if (m_link) m_link->DrainSendQueue();
    } else if (TakesThreadMessage(message)) {
        OnThreadCommand(message, wParam);
    }
    return 0;
}

void CSocketLinkThread::Tick() {
    if (m_link) {
        // With a timeout of 10, 3 s of silence is alive and sends a keep-alive; 11 s is not alive
        // but still sends one. The link is not closed here.
        SILENCE_VERDICT verdict = JudgeSilence(GetTickCount(), m_link->GetSilenceStartTick(), m_aliveTimeout);
        if (verdict.judged) {
            SetLinkAlive(verdict.alive);
            if (verdict.sendKeepAlive) m_link->SendKeepAlive();
        }
    }
    OnTick();
}
