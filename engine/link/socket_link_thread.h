// What the control and video socket threads share: the notify window with
// its 2-s tick, the link's send queue woken by thread message 0x8066, the
// link socket made and connected on the thread, and the tick's keep-alive
// step with the alive verdict from session_timeout_sec.
//
// The thread object is made by the server connection and deleted by
// StopSocketThread (never by itself). Queues and state are borrowed and
// outlive the thread. Everything but the constructor runs on the thread.
#pragma once

#include <windows.h>
#include <memory>

#include "afx/afx_thread.h"
#include "engine/link/connect_params.h"
#include "runtime/notify/notify_wnd2.h"

class CAppcCoreConnectionState;
class CSocketBaseBuffer;
class CSocketLoginLink;

class CSocketLinkThread : public CWinThread, public CNotifyTarget2 {
public:
    ~CSocketLinkThread() override;

    // Seconds, read from the settings file when the object was made.
    int GetAliveTimeout() const { return m_aliveTimeout; }

protected:
    CSocketLinkThread(const ConnectParams& params, CSocketBaseBuffer* queue, CAppcCoreConnectionState* state);

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Thread messages (no window): 0x8066 and those the derived thread takes.
    BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The notify window's timer and every thread message taken.
    LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The link socket of this thread, not yet connected.
    virtual CSocketLoginLink* CreateLink() = 0;
    // The verdict of the tick for this link into the status record.
    virtual void SetLinkAlive(int alive) = 0;
    // After the link's queue is set up, before the link is made.
    virtual void OnStart() {}
    // After the window is gone, before the link's queue and socket go.
    virtual void OnEnd() {}
    // At every tick, after the keep-alive step.
    virtual void OnTick() {}
    // Further thread messages of the derived thread.
    virtual bool TakesThreadMessage(UINT) { return false; }
    virtual void OnThreadCommand(UINT, WPARAM) {}

    void Tick();

    const ConnectParams m_params;
    CAppcCoreConnectionState* const m_state;

private:
    CSocketBaseBuffer* m_queue;
    std::unique_ptr<CNotifyWnd2> m_window;
    std::unique_ptr<CSocketLoginLink> m_link;
    const int m_aliveTimeout;
};
