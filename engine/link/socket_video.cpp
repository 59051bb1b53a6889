/*
 * Handles the server's video connection: login, camera frames, names, input and output states, and
 * archive replies. HandleLinkMessage gets messages whose size the base class has checked and
 * passes their contents to the records of the connection state, or to the archive readers
 * registered on the video queue. An accepted login sets the presence masks before the link is
 * marked logged in and the queue is drained. A non-zero return closes the link, so out-of-range
 * indexes in name and camera info messages end the connection.
 */
#include "engine/link/socket_video.h"

#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "engine/audio/audio_reports.h"
#include "engine/camera/camera_reports.h"
#include "engine/inout/inout_reports.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/wire/wire_catalogue.h"
#include "engine/wire/wire_messages.h"

namespace vid = wire::video;

namespace {
// Offset 0 uses the configured port itself. The true makes AnswerChallenge take its flags from
// VideoLoginFlags.
const CSocketLoginLink::LINK_KIND kVideoLink = {
    0, vid::LoginRequest, sizeof(vid::MsgLoginRequest), vid::LoginResponse,
    vid::KeepAlive, sizeof(vid::MsgKeepAlive), true, wire::kLinkVideo};
// Differs from the video link only in the size table for received messages, so both log in the
// same way.
const CSocketLoginLink::LINK_KIND kStreamLink = {
    0, vid::LoginRequest, sizeof(vid::MsgLoginRequest), vid::LoginResponse,
    vid::KeepAlive, sizeof(vid::MsgKeepAlive), true, wire::kLinkStream};

std::string NameField(const char* field, int size) {
    return ReadFieldText(field, size, wire::kNameFieldChars);
}
}  // namespace

// CSocketLoginLink keeps a reference to its kind, not a copy, so a kind must outlive the links
// made with it; these are namespace-scope constants.
const CSocketLoginLink::LINK_KIND& CSocketVideo::VideoLinkKind() {
    return kVideoLink;
}

const CSocketLoginLink::LINK_KIND& CSocketVideo::StreamLinkKind() {
    return kStreamLink;
}

// The queue is held twice: the base class drains it, while m_videoQueue keeps the derived type
// needed for GetMapReader.
CSocketVideo::CSocketVideo(CSocketVideoBuffer* queue, CAppcCoreConnectionState* state)
    : CSocketLoginLink(kVideoLink, queue, state, true), m_videoQueue(queue) {}

CSocketVideo::~CSocketVideo() = default;

int CSocketVideo::HandleLinkMessage(int type, const BYTE* payload, int length) {
    switch (type) {
    case vid::LoginReply:
        return OnLoginReply(payload);
    case vid::LoginChallenge:
        AnswerChallenge(payload);
        return 0;
    case vid::VideoFrame: {
        const int camera = LayoutAt<vid::MsgVideoFrameHead>(payload)->camera;
        // A frame for a bad camera index is dropped and the link stays open, unlike the name
        // messages below, which fail it.
        if (CAppcCoreConnectionState::IsObjectIndex(camera))
            m_state->CameraReports().OnLiveFrame(camera, payload, length);
        return 0;
    }
    case vid::CameraInfo:
        return OnCameraInfo(payload);
    case vid::InoutState: {
        const vid::MsgInoutState* message = LayoutAt<vid::MsgInoutState>(payload);
        IInoutReports& inout = m_state->InoutReports();
        inout.SetInputAlarmMask(message->inputAlarmMask.Get());
        inout.SetOutputOnMask(message->outputStateMask.Get());
        return 0;
    }
    case vid::InputName: {
        const vid::MsgInputName* message = LayoutAt<vid::MsgInputName>(payload);
        if (!CAppcCoreConnectionState::IsObjectIndex(message->input)) return ERROR_BAD_COMMAND;
        m_state->InoutReports().SetInputName(message->input, NameField(message->name, sizeof(message->name)));
        return 0;
    }
    case vid::OutputName: {
        const vid::MsgOutputName* message = LayoutAt<vid::MsgOutputName>(payload);
        if (!CAppcCoreConnectionState::IsObjectIndex(message->output)) return ERROR_BAD_COMMAND;
        m_state->InoutReports().SetOutputName(message->output, NameField(message->name, sizeof(message->name)));
        return 0;
    }
    case vid::AudioName: {
        const vid::MsgAudioName* message = LayoutAt<vid::MsgAudioName>(payload);
        const uint32_t channel = message->channel.Get();
        if (!CAppcCoreConnectionState::IsObjectIndex(channel)) return ERROR_BAD_COMMAND;
        m_state->AudioReports().SetChannelName(static_cast<int>(channel),
                                               NameField(message->name, sizeof(message->name)));
        return 0;
    }
    case vid::SessionTime:
        m_state->GetStatus().SetTimeLimit(static_cast<int>(LayoutAt<vid::MsgSessionTime>(payload)->seconds.Get()));
        return 0;
    // Archive replies go to the reader registered on the video queue, which
    // is fetched under the queue's lock and called after it is released;
    // none registered: ignored. The readers never close the link.
    case vid::ArchMapReply:
        if (CArchMapReader2* reader = m_videoQueue->GetMapReader()) reader->OnMapReply(payload, length);
        return 0;
    case vid::ArchSeekReply:
        if (CArchMediaReader20* reader = m_videoQueue->GetMediaReader()) reader->OnSeekReply(payload, length);
        return 0;
    case vid::ArchFrame:
        if (CArchMediaReader20* reader = m_videoQueue->GetMediaReader()) reader->OnFrame(payload, length);
        return 0;
    default:
        return 0;
    }
}

// Runs for each login reply. With credentials pending, LoginReplyStep sends them and leaves
// accepted false, so nothing below happens until the reply that accepts the login.
int CSocketVideo::OnLoginReply(const BYTE* payload) {
    const vid::MsgLoginReply* reply = LayoutAt<vid::MsgLoginReply>(payload);
    bool accepted = false;
    int error = LoginReplyStep(reply->result.Get(), &accepted);
    if (!accepted) return error;

    const uint32_t version = reply->protocolVersion.Get();
    IInoutReports& inout = m_state->InoutReports();
    // An archive connection takes its cameras from the archive mask and reports no inputs, outputs
    // or audio channels, whatever the reply says about them.
    if (Params().archiveFlag) {
        m_state->CameraReports().SetPresentMask(reply->archiveCameraMask.Get());
        inout.SetInputPresentMask(0);
        inout.SetOutputPresentMask(0);
        m_state->AudioReports().SetPresentMask(0);
    } else {
        m_state->CameraReports().SetPresentMask(reply->liveCameraMask.Get());
        inout.SetInputPresentMask(reply->inputMask.Get());
        inout.SetOutputPresentMask(reply->outputMask.Get());
        // The audio mask depends on the protocol version as well as on the reply, so it is worked
        // out by a helper.
        m_state->AudioReports().SetPresentMask(wire::LoginReplyAudioMask(*reply, version));
    }
    CConnectionStatus& status = m_state->GetStatus();
    status.SetServerName(NameField(reply->serverName, sizeof(reply->serverName)));
    status.SetLoginValues(static_cast<int>(reply->loginValue.Get()), static_cast<int>(version));
    Queue()->SetProtocolVersion(static_cast<int>(version));
    status.SetLoggedIn(CConnectionStatus::kVideoLink);
    BroadcastLogin(reply->loginValue.Get(), version);
    if (Params().archiveFlag) {
        // Goes out through SendNow ahead of the drain below, so the mode precedes the requests
        // queued during the connect.
        vid::MsgArchiveMode mode = {1};
        SendNow(vid::ArchiveMode, &mode, sizeof(mode));
    }
    DrainSendQueue();   // messages queued while the link was connecting
    return 0;
}

int CSocketVideo::OnCameraInfo(const BYTE* payload) {
    const vid::MsgCameraInfo* info = LayoutAt<vid::MsgCameraInfo>(payload);
    // Tested before the index reaches the camera records; ERROR_BAD_COMMAND is non-zero and so
    // closes the link.
    if (!CAppcCoreConnectionState::IsObjectIndex(info->camera)) return ERROR_BAD_COMMAND;
    m_state->CameraReports().OnCameraInfo(info->camera, info->flags.Get(), NameField(info->name, sizeof(info->name)));
    return 0;
}
