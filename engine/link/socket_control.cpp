/*
 * Turns messages from the server's control connection into calls on the camera, input/output and
 * audio records of the connection state. The base class first hands each message to the protocol
 * plug-ins and checks its size, then HandleLinkMessage picks a handler by message number. Login
 * comes first: a challenge is answered, a reply is judged by LoginReplyStep, and an accepted one
 * marks the link logged in and releases the queued messages. Apart from a login error, the
 * handlers return 0, which leaves the link open.
 */
#include "engine/link/socket_control.h"

#include "engine/audio/audio_reports.h"
#include "engine/camera/camera_reports.h"
#include "engine/inout/inout_reports.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/wire/wire_catalogue.h"

namespace ctl = wire::control;

namespace {
// Port offset 1 puts this link one above the configured port, so 8000 gives 8001. The false makes
// AnswerChallenge take its flags from ControlLoginFlags; the last value selects the size table for
// received messages.
const CSocketLoginLink::LINK_KIND kControlLink = {
    1, ctl::LoginRequest, sizeof(ctl::MsgLoginRequest), ctl::LoginResponse,
    ctl::KeepAlive, sizeof(ctl::MsgKeepAlive), false, wire::kLinkControl};
}

CSocketControl::CSocketControl(CSocketControlBuffer* queue, CAppcCoreConnectionState* state)
    : CSocketLoginLink(kControlLink, queue, state, true) {}

CSocketControl::~CSocketControl() = default;

int CSocketControl::HandleLinkMessage(int type, const BYTE* payload, int length) {
    switch (type) {
    case ctl::LoginReply:
        return OnLoginReply(payload);
    case ctl::LoginChallenge:
        OnLoginChallenge(payload);
        break;
    case ctl::StateEvent:
        OnStateEvent(payload);
        break;
    case ctl::PtzDone:
        m_state->CameraReports().OnPtzDone(LayoutAt<ctl::MsgPtzDone>(payload)->camera);
        break;
    case ctl::InputValues: {
        const ctl::MsgInputValues* message = LayoutAt<ctl::MsgInputValues>(payload);
        LONGLONG values[10];
        for (int i = 0; i < 10; ++i) values[i] = message->values[i].Get();
        m_state->InoutReports().SetInputValues(message->input, values);
        break;
    }
    case ctl::AudioData:
        m_state->AudioReports().OnAudioData(payload, length);
        break;
    case ctl::StatusMasks:
        OnStatusMasks(payload);
        break;
    case ctl::PtzAvailable: {
        const ctl::MsgPtzAvailable* message = LayoutAt<ctl::MsgPtzAvailable>(payload);
        const uint32_t camera = message->camera.Get();
        // The index is tested while still unsigned, before the cast to int; a bad one drops the
        // message and keeps the link open.
        if (CAppcCoreConnectionState::IsObjectIndex(camera))
            m_state->CameraReports().OnPtzAvailable(static_cast<int>(camera), message->bits, sizeof(message->bits));
        break;
    }
    case ctl::PtzNames:
        OnPtzNames(payload, length);
        break;
    default:
        break;
    }
    return 0;
}

// A plain login passes here twice. The first reply answers the empty request: credentials are
// pending, so LoginReplyStep sends them and returns 0 with accepted false. The second, with result
// 0, sets accepted and runs the rest. After a challenge the first reply already decides.
int CSocketControl::OnLoginReply(const BYTE* payload) {
    const ctl::MsgLoginReply* reply = LayoutAt<ctl::MsgLoginReply>(payload);
    bool accepted = false;
    int error = LoginReplyStep(reply->result.Get(), &accepted);
    if (!accepted) return error;
    const uint32_t version = reply->protocolVersion.Get();
    m_state->GetStatus().SetLoggedIn(CConnectionStatus::kControlLink);
    Queue()->SetProtocolVersion(static_cast<int>(version));
    BroadcastLogin(reply->loginValue.Get(), version);
    // Messages queued while the link was connecting stayed queued.
    DrainSendQueue();
    return 0;
}

void CSocketControl::OnLoginChallenge(const BYTE* payload) {
    m_state->GetStatus().SetChallengeValue(static_cast<int>(LayoutAt<ctl::MsgLoginChallenge>(payload)->value.Get()));
    AnswerChallenge(payload);
}

void CSocketControl::OnStateEvent(const BYTE* payload) {
    const ctl::MsgStateEvent* event = LayoutAt<ctl::MsgStateEvent>(payload);
    const uint32_t index = event->index.Get();
    if (!CAppcCoreConnectionState::IsObjectIndex(index)) return;
    const int i = static_cast<int>(index);
    ICameraReports& cameras = m_state->CameraReports();
    IInoutReports& inout = m_state->InoutReports();
    switch (event->code.Get()) {
    case ctl::kOutputOn: inout.SetOutputOn(i, 1); break;
    case ctl::kOutputOff: inout.SetOutputOn(i, 0); break;
    case ctl::kInputActiveOn: inout.SetInputActive(i, 1); break;
    case ctl::kInputActiveOff: inout.SetInputActive(i, 0); break;
    case ctl::kDomeOn: cameras.OnDomeStateEvent(i, 1); break;
    case ctl::kDomeOff: cameras.OnDomeStateEvent(i, 0); break;
    case ctl::kCameraFlagDClear: cameras.OnStatusDEvent(i, 0); break;
    case ctl::kCameraFlagDSet: cameras.OnStatusDEvent(i, 1); break;
    case ctl::kInputAlarmOn: inout.SetInputAlarm(i, 1); break;
    case ctl::kInputAlarmOff: inout.SetInputAlarm(i, 0); break;
    default: break;   // 14..17 and any other code
    }
}

void CSocketControl::OnStatusMasks(const BYTE* payload) {
    // An archive connection leaves the live status and the status tick untouched.
    if (Params().archiveFlag) return;
    const ctl::MsgStatusMasks* masks = LayoutAt<ctl::MsgStatusMasks>(payload);
    m_state->CameraReports().OnStatusMasks(masks->cameraStatusA.Get(), masks->cameraStatusB.Get(),
                                           masks->cameraStatusC.Get());
    const uint32_t audioA = masks->audioStatusA.Get(), audioB = masks->audioStatusB.Get();
    IAudioReports& audio = m_state->AudioReports();
    // Bit i of each mask belongs to channel i: audioA = 5 (binary 101) gives channels 0 and 2 a
    // first status of 1 and the others 0.
    for (int i = 0; i < CAppcCoreConnectionState::kAudioCount; ++i)
        audio.SetChannelStatus(i, (audioA >> i) & 1, (audioB >> i) & 1);
    m_state->GetStatus().SetLastStatusTick(GetTickCount());
}

void CSocketControl::OnPtzNames(const BYTE* payload, int length) {
    // The division rounds down, so a partial record at the end is not read and an empty payload
    // gives no names.
    const int count = length / static_cast<int>(sizeof(ctl::PtzNameRecord));
    for (int n = 0; n < count; ++n) {
        const ctl::PtzNameRecord* record = LayoutAt<ctl::PtzNameRecord>(payload + n * sizeof(ctl::PtzNameRecord));
        const uint32_t camera = record->camera.Get();
        const uint32_t code = record->command.Get();
        // One bad record is skipped and the rest are still taken. The code is compared unsigned,
        // so a huge value cannot pass as a negative one.
        if (!CAppcCoreConnectionState::IsObjectIndex(camera) || code >= static_cast<uint32_t>(ctl::kPtzCommandCount))
            continue;
        m_state->CameraReports().OnPtzName(static_cast<int>(camera), static_cast<int>(code),
                           static_cast<int>(record->secondValue.Get()), ReadFieldTextW(record->name, 32, 32));
    }
}
