// The video socket thread of a server: owns the video connection and, in
// per-camera stream mode, one stream connection per present camera; drains
// the video queue and the cameras' own queues into them and runs the 2-s
// tick (keep-alive of the video link, upkeep of the stream connections).
//
// Created and started by the server connection, stopped with
// StopSocketThread. The queues and the connection state are borrowed.
#pragma once

#include <windows.h>
#include <memory>
#include <vector>

#include "afx/afx_thread.h"
#include "engine/connect_params.h"
#include "runtime/notify_wnd2.h"

class CAppcCoreConnectionState;
class CSocketVideo;
class CSocketVideoBuffer;
class CSocketVideoStream;

class CSocketVideoThread : public CWinThread, public CNotifyTarget2 {
public:
    CSocketVideoThread(const ConnectParams& params, CSocketVideoBuffer* queue,
                       CAppcCoreConnectionState* state);
    ~CSocketVideoThread() override;

    int GetAliveTimeout() const { return m_aliveTimeout; }

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT STDMETHODCALLTYPE OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Tick();
    void StreamUpkeep();
    void DrainCamera(WPARAM camera);

    ConnectParams m_params;
    std::unique_ptr<CNotifyWnd2> m_window;   // made and destroyed on this thread
    std::unique_ptr<CSocketVideo> m_socket;
    CSocketVideoBuffer* m_queue;
    CAppcCoreConnectionState* m_state;
    // One slot per camera once stream mode has started (empty before); a
    // slot is empty while its camera has no stream connection.
    std::vector<std::unique_ptr<CSocketVideoStream>> m_streams;
    int m_aliveTimeout;                       // seconds, from the settings file
};
