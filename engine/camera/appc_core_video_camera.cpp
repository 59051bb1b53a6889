#include "engine/camera/appc_core_video_camera.h"

#include <afx/module_state.h>

#include "engine/camera/appc_core_video.h"
#include "engine/wire/wire_catalogue.h"
#include "engine/wire/wire_messages.h"

namespace {
IUnknown* OuterOf(CAppcCoreVideo* video) { return video ? video->GetInterface() : nullptr; }
ITaskScheduler* UiScheduler(CAppEnvironment* env) { return env ? env->uiScheduler : nullptr; }
ITaskQueue* WorkerPool(CAppEnvironment* env) { return env ? env->workerPool : nullptr; }
IFrameAllocator* FrameAllocator(CAppEnvironment* env) { return env ? env->frameAllocator : nullptr; }

// A camera message with the camera index in its first word and every other
// byte 0.
template <class Layout>
Layout CameraWords(int camera) {
    Layout message;
    memset(&message, 0, sizeof(message));
    message.camera.Set(static_cast<uint32_t>(camera));
    return message;
}
}

int StreamLevelToValue(int level) {
    switch (level) {
    case 0: return 50;
    case 1: return 12;
    case 2: return 6;
    case 3: return 3;
    default: return 1;
    }
}

int StreamValueToLevel(int value) {
    if (value > 12)
        return 0;
    if (value >= 7)
        return 1;
    if (value >= 4)
        return 2;
    if (value == 3)
        return 3;
    return 4;
}

CAppcCoreVideoCamera::CAppcCoreVideoCamera(int index, CAppcCoreVideo* video, ICoreConnection* connection,
                                           CAppEnvironment* env)
    : CAppObjectExT(OuterOf(video)),
      m_index(index),
      m_env(env),
      m_connection(connection),
      m_video(video),
      m_debounceTimer(UiScheduler(env), this, &CAppcCoreVideoCamera::OnDebounceTimer),
      m_modeProxy(UiScheduler(env), this, &CAppcCoreVideoCamera::OnViewModeChanged),
      m_sizeProxy(UiScheduler(env), this, &CAppcCoreVideoCamera::OnViewSizeChanged),
      m_flagBProxy(UiScheduler(env), this, &CAppcCoreVideoCamera::OnViewFlagBChanged),
      m_streamStateProxy(UiScheduler(env), this, &CAppcCoreVideoCamera::OnStreamStateChanged),
      m_domeState(new CDomeState()),
      m_domeControl(new CDomeControl(this, m_domeState.get())),
      m_state(new CCameraState()),
      m_settings(new CCameraSettings(this)) {
    CVideoProcessTarget target = {index, &m_frameNotify, &m_decodedFrameNotify, &m_frameBuffer};
    m_intake.reset(new CVideoProcess(target, WorkerPool(env), FrameAllocator(env)));
    CCameraStateView& view = GetView();
    m_ownView = view.AddView();
    view.SetFlagB(m_ownView, FALSE);
    view.SetFlagA(m_ownView, FALSE);
    view.SetSize(m_ownView, 0, 0);
    m_debouncePending = 0;
    EndConstruction();
}

CAppcCoreVideoCamera::~CAppcCoreVideoCamera() {
    GetView().RemoveView(m_ownView);
    // The intake first: it waits for a frame task of its own still running
    // on a worker thread, which uses the notifiers and the frame buffer.
    m_intake.reset();
    m_settings.reset();
    m_state.reset();
    m_domeControl.reset();
    m_domeState.reset();
    // Calls still waiting for a camera that was not stopped go with it.
    for (HandlerProxy* proxy : {&m_modeProxy, &m_sizeProxy, &m_flagBProxy, &m_streamStateProxy})
        proxy->Cancel();
    m_modeProxy.ReleaseDispatcher();
    m_sizeProxy.ReleaseDispatcher();
    m_flagBProxy.ReleaseDispatcher();
    m_streamStateProxy.ReleaseDispatcher();
}

BOOL CAppcCoreVideoCamera::Start() {
    m_intake->CancelQueued();
    ITaskScheduler* ui = UiScheduler(m_env);
    CCameraStateView& view = GetView();
    view.ModeNotifier().CallbackEx().RegisterEx(&m_modeProxy, nullptr, 0, ui, TRUE);
    view.SizeNotifier().CallbackEx().RegisterEx(&m_sizeProxy, nullptr, 0, ui, TRUE);
    view.FlagBNotifier().CallbackEx().RegisterEx(&m_flagBProxy, nullptr, 0, ui, TRUE);
    m_state->Stream().StreamStateNotifier().CallbackEx().RegisterEx(&m_streamStateProxy, nullptr, 0, ui, TRUE);
    m_debounceTimer.Arm(kDebounceMs);
    m_active = TRUE;
    return TRUE;
}

BOOL CAppcCoreVideoCamera::Stop() {
    CCameraStateView& view = GetView();
    m_state->Stream().StreamStateNotifier().CallbackEx().Unregister(&m_streamStateProxy, nullptr, 0);
    view.FlagBNotifier().CallbackEx().Unregister(&m_flagBProxy, nullptr, 0);
    view.SizeNotifier().CallbackEx().Unregister(&m_sizeProxy, nullptr, 0);
    view.ModeNotifier().CallbackEx().Unregister(&m_modeProxy, nullptr, 0);
    m_intake->ClearQueue();
    m_active = FALSE;
    return TRUE;
}

CAppObjectEx* CAppcCoreVideoCamera::GetParent() {
    return m_video;
}

HRESULT CAppcCoreVideoCamera::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_ITarnVideoChannel, iid, out);
}

ITarnServer* STDMETHODCALLTYPE CAppcCoreVideoCamera::GetServer() {
    return m_connection ? m_connection->GetServer() : nullptr;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::GetName(BSTR* out) {
    CModuleStateGuard guard;
    static_cast<ICameraSettings*>(m_settings.get())->GetName(out);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStatusA() {
    CModuleStateGuard guard;
    return m_state->GetStatusA();
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStatusB() {
    CModuleStateGuard guard;
    return m_state->GetStatusB();
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStatusC() {
    CModuleStateGuard guard;
    return m_state->GetStatusC();
}

BOOL STDMETHODCALLTYPE CAppcCoreVideoCamera::IsPresent() {
    CModuleStateGuard guard;
    return m_state->IsPresent();
}

INotifyCallbackEx* STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStateNotifier() {
    CModuleStateGuard guard;
    return m_state->AnyChangeNotifier().GetCallbackExNotifier();
}

CStreamParams CAppcCoreVideoCamera::ReadStream(UINT stream) {
    CStreamParams record;
    m_settings->Streams().GetParams(stream, record);
    return record;
}

void CAppcCoreVideoCamera::WriteStream(UINT stream, void (CStreamParams::*setter)(int), int value) {
    CStreamParams record;
    m_settings->Streams().GetParams(stream, record);
    (record.*setter)(value);
    m_settings->Streams().SetParams(stream, record);
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamSize(UINT stream, int code) {
    WriteStream(stream, &CStreamParams::SetSizeCode, code);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamSize(UINT stream) {
    return ReadStream(stream).sizeCode;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamValue2(UINT stream, int value) {
    WriteStream(stream, &CStreamParams::SetValue2, value);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamValue2(UINT stream) {
    return ReadStream(stream).value2;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamValue4(UINT stream, int value) {
    WriteStream(stream, &CStreamParams::SetValue4, value);
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamValue5(UINT stream, int value) {
    WriteStream(stream, &CStreamParams::SetValue5, value);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamValue4(UINT stream) {
    return ReadStream(stream).value4;
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamValue5(UINT stream) {
    return ReadStream(stream).value5;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamValue3(UINT stream, int value) {
    WriteStream(stream, &CStreamParams::SetValue3, value);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamValue3(UINT stream) {
    return ReadStream(stream).value3;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetStreamLevel(UINT stream, int level) {
    WriteStream(stream, &CStreamParams::SetLevel, level);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStreamLevel(UINT stream) {
    return ReadStream(stream).level;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::ApplySettings() {
    SendStreamParams(ReadStream(static_cast<UINT>(GetView().GetMode())));
}

ITarnPTZ* STDMETHODCALLTYPE CAppcCoreVideoCamera::GetPTZ() {
    CModuleStateGuard guard;
    return m_domeControl ? m_domeControl->Ptz() : nullptr;
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SendCameraCommand(int value) {
    CModuleStateGuard guard;
    if (!m_connection || !wire::IsSendAllowed(wire::kLinkControl, wire::control::CameraCommand, ProtocolVersion()))
        return;
    wire::control::MsgCameraCommand message;
    memset(&message, 0, sizeof(message));
    message.one.Set(1);
    message.camera.Set(static_cast<uint32_t>(m_index));
    message.value.Set(static_cast<uint32_t>(value));
    m_connection->SendControl(wire::control::CameraCommand, &message, sizeof(message));
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetStatusD() {
    CModuleStateGuard guard;
    return m_state->GetStatusD();
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetLevelA(int level) {
    CModuleStateGuard guard;
    m_settings->SetLevelA(level);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetLevelA() {
    CModuleStateGuard guard;
    return static_cast<CDisplaySettings*>(m_settings.get())->GetLevelA();
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetFlags(DWORD flags) {
    CModuleStateGuard guard;
    m_settings->SetFlags(flags);
}

DWORD STDMETHODCALLTYPE CAppcCoreVideoCamera::GetFlags() {
    CModuleStateGuard guard;
    return static_cast<CDisplaySettings*>(m_settings.get())->GetFlags();
}

void STDMETHODCALLTYPE CAppcCoreVideoCamera::SetValueC(int value) {
    CModuleStateGuard guard;
    m_settings->SetValueC(value);
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::GetValueC() {
    CModuleStateGuard guard;
    return m_settings->GetValueC();
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::Enable() {
    int count = m_state->IncUse();
    if (count == 1) {
        GetView().SetFlagB(m_ownView, TRUE);
        GetView().SetFlagA(m_ownView, TRUE);
    }
    return count;
}

int STDMETHODCALLTYPE CAppcCoreVideoCamera::Disable() {
    int count = m_state->DecUse();
    if (count == 0) {
        GetView().SetFlagB(m_ownView, FALSE);
        GetView().SetFlagA(m_ownView, FALSE);
    }
    return count;
}

BOOL STDMETHODCALLTYPE CAppcCoreVideoCamera::GetFrame(IFrame** out) {
    return m_frameBuffer.GetFrame(out);
}

int CAppcCoreVideoCamera::ProtocolVersion() {
    return m_connection ? m_connection->GetProtocolVersion() : 0;
}

bool CAppcCoreVideoCamera::VideoAllowed(int type) {
    return wire::IsSendAllowed(wire::kLinkVideo, type, static_cast<uint32_t>(ProtocolVersion()));
}

void CAppcCoreVideoCamera::SendStreamParams(const CStreamParams& record) {
    SendStreamValues(record.value4, record.value5);
    SendValue3(record.value3);
    SendValue2(record.value2);
    SendSizeCode(record.sizeCode);
    SendLevelValue(StreamLevelToValue(record.level));
}

void CAppcCoreVideoCamera::SendStreamValues(int value4, int value5) {
    if (!m_connection)
        return;
    if (VideoAllowed(wire::video::StreamValues)) {
        auto message = CameraWords<wire::video::MsgStreamValues>(m_index);
        message.value4.Set(static_cast<uint32_t>(value4));
        message.value5.Set(static_cast<uint32_t>(value5));
        SendCameraMessage(wire::video::StreamValues, &message, sizeof(message));
    } else if (VideoAllowed(wire::video::StreamValuesV1)) {
        const uint32_t pv = static_cast<uint32_t>(ProtocolVersion());
        auto message = CameraWords<wire::video::MsgStreamValuesV1>(m_index);
        message.camera.Set(wire::StreamValuesV1Camera(static_cast<uint32_t>(m_index), pv));
        message.value4.Set(static_cast<uint32_t>(value4));
        message.value5.Set(static_cast<uint32_t>(value5));
        SendCameraMessage(wire::video::StreamValuesV1, &message, sizeof(message));
    }
    m_state->Stream().SetValue4(value4);
    m_state->Stream().SetValue5(value5);
}

template <class Layout>
bool CAppcCoreVideoCamera::SendCameraWord(int type, LeU32 Layout::*field, int value) {
    if (!m_connection || !VideoAllowed(type))
        return false;
    auto message = CameraWords<Layout>(m_index);
    (message.*field).Set(static_cast<uint32_t>(value));
    SendCameraMessage(type, &message, sizeof(message));
    return true;
}

void CAppcCoreVideoCamera::SendValue3(int value) {
    using wire::video::MsgStreamValue3;
    if (SendCameraWord(wire::video::StreamValue3, &MsgStreamValue3::value3, value))
        m_state->Stream().SetValue3(value);
}

void CAppcCoreVideoCamera::SendValue2(int value) {
    using wire::video::MsgStreamValue2;
    if (SendCameraWord(wire::video::StreamValue2, &MsgStreamValue2::value2, value))
        m_state->Stream().SetValue2(value);
}

void CAppcCoreVideoCamera::SendSize(int width, int height) {
    if (!m_connection || !VideoAllowed(wire::video::StreamSize))
        return;
    auto message = CameraWords<wire::video::MsgStreamSize>(m_index);
    message.width.Set(static_cast<uint32_t>(width));
    message.height.Set(static_cast<uint32_t>(height));
    SendCameraMessage(wire::video::StreamSize, &message, sizeof(message));
    m_state->Stream().SetSize(width, height);
}

void CAppcCoreVideoCamera::SendLevelValue(int value) {
    using wire::video::MsgStreamLevel;
    if (SendCameraWord(wire::video::StreamLevel, &MsgStreamLevel::level, value))
        m_state->Stream().SetLevel(StreamValueToLevel(value));
}

void CAppcCoreVideoCamera::SendActive(int flag) {
    using wire::video::MsgCameraActive;
    if (SendCameraWord(wire::video::CameraActive, &MsgCameraActive::active, flag))
        m_state->SetActive(flag, TRUE);
}

void CAppcCoreVideoCamera::SendSizeCode(int code) {
    if (!m_connection)
        return;
    StreamSize size;
    if (code == 1) {
        SIZE views = GetView().GetSize();
        size = {views.cx, views.cy};
    } else {
        size = StreamSizeFromCode(code);   // code 0 and unknown codes: no limit
    }
    SendSize(size.width, size.height);
    m_state->Stream().SetSizeCode(code);
}

void CAppcCoreVideoCamera::SendCameraMessage(int type, const void* data, int length) {
    if (!m_connection)
        return;
    if (m_connection->GetModeFlags() & ICoreConnection::kStreamModeFlag)
        m_connection->SendStream(m_index, type, data, length);
    else
        m_connection->SendVideo(type, data, length);
}

void CAppcCoreVideoCamera::Resync() {
    if (!m_connection)
        return;
    wire::video::MsgResync resync = {wire::video::kResyncCamera, static_cast<BYTE>(m_index)};
    m_connection->SendVideo(wire::video::Resync, &resync, sizeof(resync));
    if (!wire::IsSendAllowed(wire::kLinkControl, wire::control::CameraRefresh, ProtocolVersion()))
        return;
    for (uint32_t kind : {2u, 1u}) {
        auto refresh = CameraWords<wire::control::MsgCameraRefresh>(m_index);
        refresh.kind.Set(kind);
        m_connection->SendControl(wire::control::CameraRefresh, &refresh, sizeof(refresh));
    }
}

void CAppcCoreVideoCamera::ResyncIfPresent() {
    if (m_state->IsPresent())
        Resync();
}

void CAppcCoreVideoCamera::SendPtz(const PtzCommand& command) {
    if (!m_connection)
        return;
    m_domeState->AddPending();
    wire::control::MsgPtzCommand message;
    message.camera.Set(static_cast<uint16_t>(m_index));
    message.command.Set(static_cast<uint16_t>(command.code));
    for (int i = 0; i < 6; ++i)
        message.values[i].Set(command.parameters[i]);
    m_connection->SendControl(wire::control::PtzCommand, &message, sizeof(message));
}

void CAppcCoreVideoCamera::Reset() {
    m_intake->Reset();
    m_state->Reset();
    m_domeControl->Reset();
    m_settings->Reset();
    m_frameBuffer.Clear();
}

void CAppcCoreVideoCamera::OnViewModeChanged() {
    CStreamParams record = ReadStream(static_cast<UINT>(GetView().GetMode()));
    CStreamParams current;
    m_state->Stream().CopyRecord(current);
    if (record.Differs(current))
        SendStreamParams(record);
}

void CAppcCoreVideoCamera::OnViewSizeChanged() {
    if (m_debouncePending)
        return;   // absorbed by the call already armed
    m_debounceTimer.Arm(kDebounceMs);
    m_debouncePending = 1;
}

void CAppcCoreVideoCamera::OnDebounceTimer() {
    if (m_state->Stream().GetSizeCode() == 1) {
        SIZE views = GetView().GetSize();
        SendSize(views.cx, views.cy);
    }
    m_debouncePending = 0;
}

void CAppcCoreVideoCamera::OnViewFlagBChanged() {
    if (ProtocolVersion() > 22) {
        if (m_state->IsPresent())
            SendActive(GetView().GetFlagB());
    } else if (m_video) {
        m_video->SendLegacyActiveMask();
    }
    if (m_video)
        m_video->UpdateArchiveCameraMask();
}

void CAppcCoreVideoCamera::OnStreamStateChanged() {
    if (m_state->Stream().GetStreamStateCode() != CCameraStreamState::kConnected || !m_state->IsPresent())
        return;
    ApplySettings();
    OnViewFlagBChanged();
}
