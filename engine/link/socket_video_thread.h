// The video socket thread of a server: owns the video connection and, in
// per-camera stream mode, one stream connection per present camera; drains
// the video queue and the cameras' own queues into them and runs the 2-s
// tick (keep-alive of the video link, upkeep of the stream connections).
//
// Created and started by the server connection, stopped with
// StopSocketThread. The queues and the connection state are borrowed.
#pragma once

#include <memory>
#include <vector>

#include "engine/link/socket_link_thread.h"

class CSocketVideoBuffer;
class CSocketVideoStream;

class CSocketVideoThread : public CSocketLinkThread {
public:
    CSocketVideoThread(const ConnectParams& params, CSocketVideoBuffer* queue,
                       CAppcCoreConnectionState* state);
    ~CSocketVideoThread() override;

protected:
    CSocketLoginLink* CreateLink() override;
    void SetLinkAlive(int alive) override;
    void OnStart() override;
    void OnEnd() override;
    void OnTick() override;
    bool TakesThreadMessage(UINT message) override;
    void OnThreadCommand(UINT message, WPARAM wParam) override;

private:
    void StreamUpkeep();

    CSocketVideoBuffer* m_queue;
    // One slot per camera once stream mode has started (empty before); a
    // slot is empty while its camera has no stream connection.
    std::vector<std::unique_ptr<CSocketVideoStream>> m_streams;
};
