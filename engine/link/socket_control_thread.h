// The control socket thread of a server: owns the control connection, drains
// the control send queue into it and runs the 2-s keep-alive tick.
//
// Created and started by the server connection, stopped with
// StopSocketThread. The queue and the connection state are borrowed and
// outlive the thread.
#pragma once

#include "engine/link/socket_link_thread.h"

class CSocketControlBuffer;

class CSocketControlThread : public CSocketLinkThread {
public:
    CSocketControlThread(const ConnectParams& params, CSocketControlBuffer* queue,
                         CAppcCoreConnectionState* state);

protected:
    CSocketLoginLink* CreateLink() override;
    void SetLinkAlive(int alive) override;

private:
    CSocketControlBuffer* m_queue;
};
