#include "engine/camera/appc_core_video.h"

#include "engine/server/appc_core_connection_state.h"

#include "engine/wire/wire_catalogue.h"
#include "engine/wire/wire_messages.h"
#include "runtime/settings/text_utils.h"

namespace {
IUnknown* OuterOf(CAppcCoreConnectionState* state) { return state ? state->GetInterface() : nullptr; }
}

CAppcCoreVideo::CAppcCoreVideo(CAppcCoreConnectionState* state, ICoreConnection* connection, CAppEnvironment* env)
    : CAppObjectExT(OuterOf(state)), m_parent(state), m_connection(connection), m_env(env) {
    for (int i = 0; i < kCameraCount; ++i) {
        m_cameras[i] = new CAppcCoreVideoCamera(i, this, connection, env);
        m_children.Add(m_cameras[i]);
    }
    EndConstruction();
}

CAppcCoreVideo::~CAppcCoreVideo() {
    m_children.RemoveAll();
    for (CAppcCoreVideoCamera*& camera : m_cameras) {
        CAppObjectEx::DeleteNode(camera);
        camera = nullptr;
    }
}

BOOL CAppcCoreVideo::Start() {
    return StartContainer(m_children);
}

BOOL CAppcCoreVideo::Stop() {
    return StopContainer(m_children);
}

CAppObjectEx* CAppcCoreVideo::GetParent() {
    return m_parent;
}

HRESULT CAppcCoreVideo::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

CAppcCoreVideoCamera* CAppcCoreVideo::GetCamera(int index) {
    return index >= 0 && index < kCameraCount ? m_cameras[index] : nullptr;
}

void CAppcCoreVideo::Resync() {
    for (CAppcCoreVideoCamera* camera : m_cameras)
        camera->ResyncIfPresent();
}

void CAppcCoreVideo::ResetAll() {
    for (CAppcCoreVideoCamera* camera : m_cameras)
        camera->Reset();
}

void CAppcCoreVideo::SetPresentMask(DWORD mask) {
    for (int i = 0; i < kCameraCount; ++i)
        m_cameras[i]->GetState().SetPresent((mask >> i) & 1, TRUE);
}

DWORD CAppcCoreVideo::GetCameraMask() {
    DWORD mask = 0;
    for (int i = 0; i < kCameraCount; ++i)
        if (m_cameras[i]->GetState().IsPresent())
            mask |= 1u << i;
    return mask;
}

void CAppcCoreVideo::SendVideoEnable(int on) {
    if (!m_connection)
        return;
    wire::video::MsgVideoEnable message;
    message.one.Set(static_cast<uint32_t>(on));
    m_connection->SendVideo(wire::video::VideoEnable, &message, sizeof(message));
}

void CAppcCoreVideo::UpdateArchiveCameraMask() {
    DWORD mask = 0;
    for (int i = 0; i < kCameraCount; ++i) {
        CAppcCoreVideoCamera* camera = m_cameras[i];
        if (camera->GetView().GetFlagB() && camera->GetState().IsPresent())
            mask |= 1u << i;
    }
    if (m_connection)
        m_connection->SetArchiveCameraMask(mask);
}

void CAppcCoreVideo::SendLegacyActiveMask() {
    if (!m_connection)
        return;
    const uint32_t pv = static_cast<uint32_t>(m_connection->GetProtocolVersion());
    if (!wire::IsSendAllowed(wire::kLinkVideo, wire::video::CameraActiveMask, pv))
        return;
    DWORD mask = 0;
    for (int i = 0; i < kCameraCount; ++i) {
        int shown = m_cameras[i]->GetView().GetFlagB() ? 1 : 0;
        m_cameras[i]->GetState().SetActive(shown, TRUE);
        if (shown)
            mask |= 1u << i;
    }
    wire::video::MsgCameraActiveMask message;
    message.mask.Set(mask);
    m_connection->SendVideo(wire::video::CameraActiveMask, &message, sizeof(message));
}

bool CAppcCoreVideo::OnCameraInfo(int camera, DWORD flags, const std::string& name) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    if (!target)
        return false;
    target->GetState().SetName(name, TRUE);
    target->GetSettings().SetName(name);
    target->GetDomeControl().SetCameraInfo(flags & 1, (flags >> 1) & 1, (flags >> 2) & 1);
    target->GetState().SetStatusD((flags >> 3) & 1, TRUE);
    return true;
}

void CAppcCoreVideo::OnStatusMasks(DWORD maskA, DWORD maskB, DWORD maskC) {
    for (int i = 0; i < kCameraCount; ++i)
        m_cameras[i]->GetState().SetStatus((maskB >> i) & 1, (maskA >> i) & 1, (maskC >> i) & 1, TRUE);
}

void CAppcCoreVideo::OnDomeStateEvent(int camera, int value) {
    if (CAppcCoreVideoCamera* target = GetCamera(camera))
        target->GetDomeState().SetValue(value);
}

void CAppcCoreVideo::OnStatusDEvent(int camera, int value) {
    if (CAppcCoreVideoCamera* target = GetCamera(camera))
        target->GetState().SetStatusD(value, TRUE);
}

void CAppcCoreVideo::OnPtzDone(int camera) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    if (target && target->GetDomeState().GetPending() > 0) {
        target->GetDomeState().ReleasePending();
        return;
    }
    if (camera != 0)
        return;
    for (CAppcCoreVideoCamera* candidate : m_cameras) {
        if (candidate->GetDomeState().GetPending() > 0) {
            candidate->GetDomeState().ReleasePending();
            return;
        }
    }
}

bool CAppcCoreVideo::IsCameraPresent(int camera) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    return target && target->GetState().IsPresent();
}

int CAppcCoreVideo::GetCameraActive(int camera) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    return target ? target->GetState().GetActive() : 0;
}

void CAppcCoreVideo::SetStreamState(int camera, int code) {
    if (CAppcCoreVideoCamera* target = GetCamera(camera))
        target->GetState().Stream().SetStreamStateCode(code);
}

void CAppcCoreVideo::OnPtzAvailable(int camera, const BYTE* bits, int length) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    if (!target || !bits)
        return;
    for (UINT code = 0; code < PTZ_COMMAND_COUNT; ++code) {
        const bool received = static_cast<int>(code / 8) < length;
        target->GetDomeControl().SetCommandAvailable(code, received && ((bits[code / 8] >> (code % 8)) & 1));
    }
}

void CAppcCoreVideo::OnPtzName(int camera, int code, int value, const std::wstring& name) {
    CAppcCoreVideoCamera* target = GetCamera(camera);
    if (!target || code < 0 || code >= static_cast<int>(PTZ_COMMAND_COUNT))
        return;
    target->GetDomeControl().SetCommandEntry(static_cast<UINT>(code), TRUE, value, NarrowString(name.c_str()));
}

void CAppcCoreVideo::OnLiveFrame(int camera, const BYTE* payload, int length) {
    if (CAppcCoreVideoCamera* target = GetCamera(camera))
        target->GetVideoProcess().OnLiveFrame(payload, length);
}

void CAppcCoreVideo::OnPtzAvailable(const BYTE* payload, int length) {
    if (!payload || length != static_cast<int>(sizeof(wire::control::MsgPtzAvailable)))
        return;
    const auto* message = LayoutAt<wire::control::MsgPtzAvailable>(payload);
    const uint32_t index = message->camera.Get();
    if (index < kCameraCount)
        OnPtzAvailable(static_cast<int>(index), message->bits, static_cast<int>(sizeof(message->bits)));
}

void CAppcCoreVideo::OnPtzNames(const BYTE* payload, int length) {
    if (!payload || length <= 0)
        return;
    const int recordSize = static_cast<int>(sizeof(wire::control::PtzNameRecord));
    for (int at = 0; length - at >= recordSize; at += recordSize) {
        const auto* record = LayoutAt<wire::control::PtzNameRecord>(payload + at);
        const uint32_t index = record->camera.Get();
        const uint32_t code = record->command.Get();
        if (index >= kCameraCount || code >= PTZ_COMMAND_COUNT)
            continue;
        OnPtzName(static_cast<int>(index), static_cast<int>(code), static_cast<int>(record->secondValue.Get()),
                  ReadFieldTextW(record->name, 32, 32));
    }
}
