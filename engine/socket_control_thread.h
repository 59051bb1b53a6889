// The control socket thread of a server: owns the control connection, drains
// the control send queue into it and runs the 2-s keep-alive tick.
//
// Created and started by the server connection, stopped with
// StopSocketThread. The queue and the connection state are borrowed and
// outlive the thread.
#pragma once

#include <windows.h>
#include <memory>

#include "afx/afx_thread.h"
#include "engine/connect_params.h"
#include "runtime/notify_wnd2.h"

class CAppcCoreConnectionState;
class CSocketControl;
class CSocketControlBuffer;

class CSocketControlThread : public CWinThread, public CNotifyTarget2 {
public:
    CSocketControlThread(const ConnectParams& params, CSocketControlBuffer* queue,
                         CAppcCoreConnectionState* state);
    ~CSocketControlThread() override;

    int GetAliveTimeout() const { return m_aliveTimeout; }

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Tick();

    ConnectParams m_params;
    std::unique_ptr<CNotifyWnd2> m_window;   // made and destroyed on this thread
    std::unique_ptr<CSocketControl> m_socket;
    CSocketControlBuffer* m_queue;
    CAppcCoreConnectionState* m_state;
    int m_aliveTimeout;                       // seconds, from the settings file
};
