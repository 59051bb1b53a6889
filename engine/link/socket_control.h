// The control connection of a server (the server's port + 1): logs in (plain
// or by MD5 challenge), keeps the control half of the connection state, and
// hands the server's state events, status masks, PTZ data, input values and
// sound packets to the connection's records. It sends only its login
// messages and keep-alives itself; everything else comes through the
// control send queue.
//
// Created, connected and deleted by the control socket thread, on which
// everything here runs.
#pragma once

#include "engine/link/socket_login_link.h"

class CAppcCoreConnectionState;
class CSocketControlBuffer;

class CSocketControl : public CSocketLoginLink {
public:
    CSocketControl(CSocketControlBuffer* queue, CAppcCoreConnectionState* state);
    ~CSocketControl();

protected:
    int HandleLinkMessage(int type, const BYTE* payload, int length) override;

private:
    int OnLoginReply(const BYTE* payload);
    void OnLoginChallenge(const BYTE* payload);
    void OnStateEvent(const BYTE* payload);
    void OnStatusMasks(const BYTE* payload);
    void OnPtzNames(const BYTE* payload, int length);
};
