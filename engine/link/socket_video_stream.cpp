/*
 * Carries one camera's stream connection from connect to close and mirrors its progress into the
 * camera reports as a stream state. HandleMessage stamps the arrival time that the upkeep tick
 * reads, and HandleLinkMessage sorts the messages: an accepted login reply leads to the video
 * requests, and frames go straight to the camera reports. Two flags steer the rest: m_loggedIn
 * holds back the camera's send queue, and m_active tells the tick when to drop the object.
 */
#include "engine/link/socket_video_stream.h"

#include "engine/camera/camera_reports.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_video.h"
#include "engine/wire/wire_messages.h"
#include "runtime/settings/time_utils.h"

namespace vid = wire::video;

CSocketVideoStream::CSocketVideoStream(int camera, CAppcCoreConnectionState* state)
    : CSocketLoginLink(CSocketVideo::StreamLinkKind(), state->GetCameraQueue(camera), state, false),
      m_camera(camera), m_lastMessageTime(GetUtcNow()) {}

CSocketVideoStream::~CSocketVideoStream() {
    // Overwrites a failed state as well, so state 3 lasts only until the tick drops this object.
    m_state->CameraReports().SetStreamState(m_camera, kStreamNone);
}

void CSocketVideoStream::Connect(const ConnectParams& params) {
    // Set before the base connect, so that a failure reported during that call keeps its 0 and
    // state 3 instead of being overwritten.
    m_active = 1;
    m_state->CameraReports().SetStreamState(m_camera, kStreamConnecting);
    CSocketLoginLink::Connect(params);
}

void CSocketVideoStream::ReportFailure(int) {
    m_active = 0;
    m_state->CameraReports().SetStreamState(m_camera, kStreamFailed);
}

void CSocketVideoStream::OnLinkClosed(int reason) {
    m_active = 0;
    m_loggedIn = false;
    // Reason 0 ends in state 0, any other reason in state 3.
    m_state->CameraReports().SetStreamState(m_camera, reason != 0 ? kStreamFailed : kStreamNone);
}

int CSocketVideoStream::HandleMessage(int type, const BYTE* payload, int length) {
    // Any message, even one ignored below, shows the link is not silent.
    m_lastMessageTime = GetUtcNow();
    return CSocketLoginLink::HandleMessage(type, payload, length);
}

int CSocketVideoStream::HandleLinkMessage(int type, const BYTE* payload, int length) {
    switch (type) {
    case vid::LoginReply:
        return OnLoginReply(payload);
    case vid::LoginChallenge:
        AnswerChallenge(payload);
        return 0;
    case vid::VideoFrame:
        // The camera byte of the frame is not used: this link has its camera.
        m_state->CameraReports().OnLiveFrame(m_camera, payload, length);
        return 0;
    default:
        return 0;
    }
}

int CSocketVideoStream::OnLoginReply(const BYTE* payload) {
    bool accepted = false;
    int error = LoginReplyStep(LayoutAt<vid::MsgLoginReply>(payload)->result.Get(), &accepted);
    if (!accepted) return error;
    m_loggedIn = true;
    m_state->CameraReports().SetStreamState(m_camera, kStreamLoggedIn);
    vid::MsgVideoEnable enable = {};
    enable.one.Set(1);
    SendNow(vid::VideoEnable, &enable, sizeof(enable));
    vid::MsgCameraActive active = {};
    active.camera.Set(static_cast<uint32_t>(m_camera));
    // Read at login time, so the server gets the camera's flag as it stands now.
    active.active.Set(static_cast<uint32_t>(m_state->CameraReports().GetCameraActive(m_camera)));
    SendNow(vid::CameraActive, &active, sizeof(active));
    DrainCameraQueue();   // what the camera queued while this link logged in
    return 0;
}

void CSocketVideoStream::DrainCameraQueue() {
    // A wakeup that comes before the login does nothing; the drain in OnLoginReply picks those
    // messages up.
    if (m_loggedIn) DrainSendQueue();
}
