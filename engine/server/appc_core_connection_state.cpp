#include "engine/server/appc_core_connection_state.h"

#include <cstring>

#include "engine/server/appc_connection_video_parts.h"
#include "engine/audio/appc_core_audio.h"
#include "engine/inout/appc_core_inout.h"
#include "engine/camera/appc_core_video.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/engine_seams.h"
#include "runtime/settings/text_utils.h"

namespace {
IUnknown* OuterOf(CAppcCoreConnection* connection) {
    return connection ? connection->GetInterface() : nullptr;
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

void CAppcCoreConnectionState::SetCameraPresentMask(DWORD mask) {
    {
        CCriticalSectionLock hold(m_lock);
        for (int i = 0; i < kCameraCount; ++i) m_cameras[i].present = (mask >> i) & 1;
    }
    if (CAppcCoreVideo* video = m_parts->GetVideoNode()) video->SetPresentMask(mask);
}

int CAppcCoreConnectionState::IsCameraPresent(int camera) {
    return Read(m_cameras, camera, [](const CAMERA_RECORD& r) { return r.present; });
}

void CAppcCoreConnectionState::SetCameraActive(int camera, int active) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) { r.active = active; });
    if (CAppcCoreVideoCamera* object = Camera(camera)) object->GetState().SetActive(active, TRUE);
}

int CAppcCoreConnectionState::GetCameraActive(int camera) {
    // The camera's own record holds what was last told to the server.
    if (CAppcCoreVideoCamera* object = Camera(camera)) return object->GetState().GetActive();
    return Read(m_cameras, camera, [](const CAMERA_RECORD& r) { return r.active; });
}

void CAppcCoreConnectionState::SetCameraStreamState(int camera, int code) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) { r.streamState = code; });
    if (CAppcCoreVideoCamera* object = Camera(camera)) object->GetState().Stream().SetStreamStateCode(code);
}

int CAppcCoreConnectionState::GetCameraStreamState(int camera) {
    return Read(m_cameras, camera, [](const CAMERA_RECORD& r) { return r.streamState; });
}

void CAppcCoreConnectionState::SetCameraStatus(int camera, int a, int b, int c) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) {
        r.statusA = a;
        r.statusB = b;
        r.statusC = c;
    });
    if (CAppcCoreVideoCamera* object = Camera(camera)) object->GetState().SetStatus(b, a, c, TRUE);
}

void CAppcCoreConnectionState::SetCameraStatusD(int camera, int d) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) { r.statusD = d; });
    if (CAppcCoreVideo* video = m_parts->GetVideoNode()) video->OnStatusDEvent(camera, d);
}

void CAppcCoreConnectionState::OnCameraInfo(int camera, DWORD flags, const std::string& name) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) {
        r.name = name;
        r.infoFlags = flags;
        r.statusD = (flags >> 3) & 1;
    });
    if (CAppcCoreVideo* video = m_parts->GetVideoNode()) video->OnCameraInfo(camera, flags, name);
}

void CAppcCoreConnectionState::SetDomeValue(int camera, int value) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) { r.domeValue = value; });
    if (CAppcCoreVideo* video = m_parts->GetVideoNode()) video->OnDomeStateEvent(camera, value);
}

void CAppcCoreConnectionState::OnPtzDone(int camera) {
    Update(m_cameras, camera, [](CAMERA_RECORD& r) { ++r.ptzDone; });
    if (CAppcCoreVideo* video = m_parts->GetVideoNode()) video->OnPtzDone(camera);
}

void CAppcCoreConnectionState::OnPtzAvailable(int camera, const BYTE* bits, int length) {
    if (!bits) return;
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) {
        std::memset(r.ptzAvailable, 0, sizeof(r.ptzAvailable));
        // Commands 0..141: bit (i mod 8) of byte i / 8.
        for (int code = 0; code < 142 && code / 8 < length; ++code)
            if (bits[code / 8] & (1 << (code % 8))) r.ptzAvailable[code / 8] |= BYTE(1 << (code % 8));
    });
    if (CAppcCoreVideoCamera* object = Camera(camera)) {
        // Codes beyond the bytes received are unavailable.
        for (int code = 0; code < 142; ++code)
            object->GetDomeControl().SetCommandAvailable(
                static_cast<UINT>(code), code / 8 < length && (bits[code / 8] & (1 << (code % 8))) != 0);
    }
}

void CAppcCoreConnectionState::OnPtzName(int camera, int code, int value, const std::wstring& name) {
    if (code < 0 || code > 141) return;
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) {
        ++r.ptzNames;
        r.ptzAvailable[code / 8] |= BYTE(1 << (code % 8));
    });
    if (CAppcCoreVideoCamera* object = Camera(camera))
        object->GetDomeControl().SetCommandEntry(static_cast<UINT>(code), TRUE, value, NarrowString(name.c_str()));
}

void CAppcCoreConnectionState::OnLiveFrame(int camera, const BYTE* payload, int length) {
    Update(m_cameras, camera, [&](CAMERA_RECORD& r) {
        ++r.liveFrames;
        r.liveBytes += length;
    });
    // Outside m_lock: the intake takes its own lock to build and post.
    if (CAppcCoreVideoCamera* object = Camera(camera)) object->GetVideoProcess().OnLiveFrame(payload, length);
}

void CAppcCoreConnectionState::SetInputPresentMask(DWORD mask) {
    {
        CCriticalSectionLock hold(m_lock);
        for (int i = 0; i < kInputCount; ++i) m_inputs[i].present = (mask >> i) & 1;
    }
    if (CAppcCoreInout* inout = m_parts->GetInoutNode()) inout->SetInputPresentMask(mask);
}

void CAppcCoreConnectionState::SetOutputPresentMask(DWORD mask) {
    {
        CCriticalSectionLock hold(m_lock);
        for (int i = 0; i < kOutputCount; ++i) m_outputs[i].present = (mask >> i) & 1;
    }
    if (CAppcCoreInout* inout = m_parts->GetInoutNode()) inout->SetOutputPresentMask(mask);
}

void CAppcCoreConnectionState::SetInoutStates(DWORD inputAlarmMask, DWORD outputStateMask) {
    {
        CCriticalSectionLock hold(m_lock);
        for (int i = 0; i < kInputCount; ++i) m_inputs[i].alarm = (inputAlarmMask >> i) & 1;
        for (int i = 0; i < kOutputCount; ++i) m_outputs[i].on = (outputStateMask >> i) & 1;
    }
    if (CAppcCoreInout* inout = m_parts->GetInoutNode()) {
        inout->SetInputAlarmMask(inputAlarmMask);
        inout->SetOutputOnMask(outputStateMask);
    }
}

void CAppcCoreConnectionState::SetInputName(int input, const std::string& name) {
    Update(m_inputs, input, [&](INPUT_RECORD& r) { r.name = name; });
    if (CInputStatus* status = InputStatus(input)) status->SetName(name);
}

void CAppcCoreConnectionState::SetOutputName(int output, const std::string& name) {
    Update(m_outputs, output, [&](OUTPUT_RECORD& r) { r.name = name; });
    if (COutputStatus* status = OutputStatus(output)) status->SetName(name);
}

void CAppcCoreConnectionState::SetInputActive(int input, int active) {
    Update(m_inputs, input, [&](INPUT_RECORD& r) { r.active = active; });
    if (CInputStatus* status = InputStatus(input)) status->SetActive(active);
}

void CAppcCoreConnectionState::SetInputAlarm(int input, int alarm) {
    Update(m_inputs, input, [&](INPUT_RECORD& r) { r.alarm = alarm; });
    if (CInputStatus* status = InputStatus(input)) status->SetAlarm(alarm);
}

void CAppcCoreConnectionState::SetOutputOn(int output, int on) {
    Update(m_outputs, output, [&](OUTPUT_RECORD& r) { r.on = on; });
    if (COutputStatus* status = OutputStatus(output)) status->SetOn(on);
}

void CAppcCoreConnectionState::SetInputValues(int input, const LONGLONG values[10]) {
    Update(m_inputs, input, [&](INPUT_RECORD& r) {
        for (int i = 0; i < 10; ++i) r.values[i] = values[i];
    });
    if (CInputStatus* status = InputStatus(input)) status->SetValues(values);
}

void CAppcCoreConnectionState::SetAudioPresentMask(DWORD mask) {
    {
        CCriticalSectionLock hold(m_lock);
        for (int i = 0; i < kAudioCount; ++i) m_audio[i].present = (mask >> i) & 1;
    }
    if (CAppcCoreAudio* audio = m_parts->GetAudioNode()) audio->SetPresentMask(mask);
}

void CAppcCoreConnectionState::SetAudioName(int channel, const std::string& name) {
    Update(m_audio, channel, [&](AUDIO_RECORD& r) { r.name = name; });
    if (CAudioChannelStatus* status = AudioStatus(channel)) status->SetName(name);
}

void CAppcCoreConnectionState::SetAudioStatus(int channel, int a, int b) {
    Update(m_audio, channel, [&](AUDIO_RECORD& r) {
        r.statusA = a;
        r.statusB = b;
    });
    if (CAudioChannelStatus* status = AudioStatus(channel)) status->SetStatus(a, b);
}

void CAppcCoreConnectionState::OnAudioData(const BYTE* payload, int length) {
    {
        CCriticalSectionLock hold(m_lock);
        ++m_audioPackets;
    }
    if (CAppcCoreAudio* audio = m_parts->GetAudioNode()) audio->OnAudioData(payload, length);
}

CAppcCoreVideoCamera* CAppcCoreConnectionState::Camera(int camera) {
    CAppcCoreVideo* video = m_parts->GetVideoNode();
    return video ? video->GetCamera(camera) : nullptr;
}

CInputStatus* CAppcCoreConnectionState::InputStatus(int input) {
    CAppcCoreInout* inout = m_parts->GetInoutNode();
    CAppcCoreInput* object = inout ? inout->GetInput(input) : nullptr;
    return object ? object->GetStatus() : nullptr;
}

COutputStatus* CAppcCoreConnectionState::OutputStatus(int output) {
    CAppcCoreInout* inout = m_parts->GetInoutNode();
    CAppcCoreOutput* object = inout ? inout->GetOutput(output) : nullptr;
    return object ? object->GetStatus() : nullptr;
}

CAudioChannelStatus* CAppcCoreConnectionState::AudioStatus(int channel) {
    CAppcCoreAudio* audio = m_parts->GetAudioNode();
    CAppcCoreAudioChannel* object = audio ? audio->GetChannel(channel) : nullptr;
    return object ? object->GetStatus() : nullptr;
}

CAppcCoreConnectionState::CAMERA_RECORD CAppcCoreConnectionState::GetCamera(int camera) {
    return Read(m_cameras, camera, [](const CAMERA_RECORD& r) { return r; });
}

CAppcCoreConnectionState::INPUT_RECORD CAppcCoreConnectionState::GetInput(int input) {
    return Read(m_inputs, input, [](const INPUT_RECORD& r) { return r; });
}

CAppcCoreConnectionState::OUTPUT_RECORD CAppcCoreConnectionState::GetOutput(int output) {
    return Read(m_outputs, output, [](const OUTPUT_RECORD& r) { return r; });
}

CAppcCoreConnectionState::AUDIO_RECORD CAppcCoreConnectionState::GetAudio(int channel) {
    return Read(m_audio, channel, [](const AUDIO_RECORD& r) { return r; });
}

int CAppcCoreConnectionState::GetAudioPackets() {
    CCriticalSectionLock hold(m_lock);
    return m_audioPackets;
}

void CAppcCoreConnectionState::ResetRecords() {
    CCriticalSectionLock hold(m_lock);
    for (auto& r : m_cameras) r = CAMERA_RECORD();
    for (auto& r : m_inputs) r = INPUT_RECORD();
    for (auto& r : m_outputs) r = OUTPUT_RECORD();
    for (auto& r : m_audio) r = AUDIO_RECORD();
    m_audioPackets = 0;
}
