// One camera's own stream connection in per-camera stream mode: a further
// connection to the server's video port that logs in like the video
// connection, asks for that camera's video and carries only its frames.
// Its failures touch only the camera's stream state, never the server
// connection's state.
//
// Created, kept alive and deleted by the video socket thread's tick, on
// which everything here runs.
#pragma once

#include "engine/link/socket_login_link.h"

class CAppcCoreConnectionState;

class CSocketVideoStream : public CSocketLoginLink {
public:
    // Stream state codes of the camera.
    enum { kStreamNone = 0, kStreamConnecting = 1, kStreamLoggedIn = 2, kStreamFailed = 3 };

    CSocketVideoStream(int camera, CAppcCoreConnectionState* state);
    ~CSocketVideoStream();   // the camera's stream state back to 0

    // Active 1 and stream state 1, then the connect to the video port.
    void Connect(const ConnectParams& params);
    int HandleMessage(int type, const BYTE* payload, int length) override;

    int GetCamera() const { return m_camera; }
    // 0 once the connect failed, the socket closed or the login was refused.
    int IsActive() const { return m_active; }
    // UTC time (100-ns units) of the last message, or of the construction.
    LONGLONG GetLastMessageTime() const { return m_lastMessageTime; }
    // The camera's own queue into this socket, once logged in; until then its
    // messages stay queued.
    void DrainCameraQueue();

protected:
    int HandleLinkMessage(int type, const BYTE* payload, int length) override;
    void ReportFailure(int error) override;
    void OnLinkClosed(int reason) override;

private:
    int OnLoginReply(const BYTE* payload);

    int m_camera;
    int m_active = 0;
    bool m_loggedIn = false;
    LONGLONG m_lastMessageTime;
};
