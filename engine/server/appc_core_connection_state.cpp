#include "engine/server/appc_core_connection_state.h"

#include "engine/server/appc_connection_video_parts.h"
#include "engine/audio/appc_core_audio.h"
#include "engine/inout/appc_core_inout.h"
#include "engine/camera/appc_core_video.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/engine_seams.h"

namespace {
IUnknown* OuterOf(CAppcCoreConnection* connection) {
    return connection ? connection->GetInterface() : nullptr;
}

// Takes the reports that no object exists for (parts without a node).
class CUnclaimedReports final : public ICameraReports, public IInoutReports, public IAudioReports {
public:
    void SetPresentMask(DWORD) override {}
    bool IsCameraPresent(int) override { return false; }
    int GetCameraActive(int) override { return 0; }
    void SetStreamState(int, int) override {}
    bool OnCameraInfo(int, DWORD, const std::string&) override { return false; }
    void OnStatusMasks(DWORD, DWORD, DWORD) override {}
    void OnStatusDEvent(int, int) override {}
    void OnDomeStateEvent(int, int) override {}
    void OnPtzDone(int) override {}
    void OnPtzAvailable(int, const BYTE*, int) override {}
    void OnPtzName(int, int, int, const std::wstring&) override {}
    void OnLiveFrame(int, const BYTE*, int) override {}
    void SetInputPresentMask(DWORD) override {}
    void SetOutputPresentMask(DWORD) override {}
    void SetInputAlarmMask(DWORD) override {}
    void SetOutputOnMask(DWORD) override {}
    void SetInputName(int, const std::string&) override {}
    void SetOutputName(int, const std::string&) override {}
    void SetInputActive(int, int) override {}
    void SetInputAlarm(int, int) override {}
    void SetOutputOn(int, int) override {}
    void SetInputValues(int, const LONGLONG[10]) override {}
    void SetChannelName(int, const std::string&) override {}
    void SetChannelStatus(int, int, int) override {}
    void OnAudioData(const BYTE*, int) override {}
};

CUnclaimedReports& Unclaimed() {
    static CUnclaimedReports reports;
    return reports;
}

ICameraReports* ObjectCameraReports(CAppcConnectionParts* parts) {
    CAppcCoreVideo* node = parts->GetVideoNode();
    return node ? static_cast<ICameraReports*>(node) : &Unclaimed();
}

IInoutReports* ObjectInoutReports(CAppcConnectionParts* parts) {
    CAppcCoreInout* node = parts->GetInoutNode();
    return node ? static_cast<IInoutReports*>(node) : &Unclaimed();
}

IAudioReports* ObjectAudioReports(CAppcConnectionParts* parts) {
    CAppcCoreAudio* node = parts->GetAudioNode();
    return node ? static_cast<IAudioReports*>(node) : &Unclaimed();
}
}  // namespace

CAppcCoreConnectionState::CAppcCoreConnectionState(CAppcCoreConnection* connection, CAppEnvironment* env)
    : CAppObjectExT(OuterOf(connection)), m_env(env), m_connection(connection), m_parts(nullptr) {
    for (auto& queue : m_cameraQueues) queue.reset(new CSocketVideoBuffer());
    const CEngineSeams& seams = GetEngineSeams();
    if (seams.createConnectionParts) m_parts = seams.createConnectionParts(this, connection, env);
    if (!m_parts) m_parts = CAppcConnectionVideoParts::Create(this, connection, env);
    m_children.Add(m_parts->GetNode(CAppcConnectionParts::kInout));
    m_children.Add(m_parts->GetNode(CAppcConnectionParts::kVideo));
    m_children.Add(m_parts->GetNode(CAppcConnectionParts::kAudio));
    SetReports(nullptr, nullptr, nullptr);
    EndConstruction();
}

CAppcCoreConnectionState::~CAppcCoreConnectionState() {
    m_children.RemoveAll();
    // The parts delete the audio, video and inout nodes.
    delete m_parts;
}

BOOL CAppcCoreConnectionState::Start() { return StartContainer(m_children); }

BOOL CAppcCoreConnectionState::Stop() { return StopContainer(m_children); }

CAppObjectEx* CAppcCoreConnectionState::GetParent() { return m_connection; }

HRESULT CAppcCoreConnectionState::NonDelegatingQueryInterface(REFIID iid, void** out) {
    return AnswerNodeQuery(IID_IUnknown, iid, out);
}

CAppObjectEx* CAppcCoreConnectionState::GetInout() { return m_parts->GetNode(CAppcConnectionParts::kInout); }
CAppObjectEx* CAppcCoreConnectionState::GetVideo() { return m_parts->GetNode(CAppcConnectionParts::kVideo); }
CAppObjectEx* CAppcCoreConnectionState::GetAudio() { return m_parts->GetNode(CAppcConnectionParts::kAudio); }

void CAppcCoreConnectionState::Resync() {
    m_parts->VideoResync();
    m_parts->AudioResync();
    m_parts->InoutResync();
}

void CAppcCoreConnectionState::Reset() {
    m_parts->VideoResetAll();
    m_parts->AudioReset();
    m_parts->InoutReset();
    m_status.Reset();
}

CSocketVideoBuffer* CAppcCoreConnectionState::GetCameraQueue(int camera) {
    return IsObjectIndex(camera) ? m_cameraQueues[camera].get() : nullptr;
}

void CAppcCoreConnectionState::SetReports(ICameraReports* cameras, IInoutReports* inout, IAudioReports* audio) {
    m_cameraReports = cameras ? cameras : ObjectCameraReports(m_parts);
    m_inoutReports = inout ? inout : ObjectInoutReports(m_parts);
    m_audioReports = audio ? audio : ObjectAudioReports(m_parts);
}
