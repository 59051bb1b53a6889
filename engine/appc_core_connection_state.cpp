#include "engine/appc_core_connection_state.h"

#include <cstring>

#include "engine/appc_connection_record_parts.h"
#include "engine/appc_core_connection.h"
#include "engine/engine_seams.h"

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
    if (!m_parts) m_parts = new CAppcConnectionRecordParts(this);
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

BOOL CAppcCoreConnectionState::Start() {
    BOOL result = m_children.StartAll();
    m_active = TRUE;
    return result;
}

BOOL CAppcCoreConnectionState::Stop() {
    m_active = FALSE;
    return m_children.StopAll();
}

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
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kCameraCount; ++i) m_cameras[i].present = (mask >> i) & 1;
}

int CAppcCoreConnectionState::IsCameraPresent(int camera) {
    if (!IsObjectIndex(camera)) return 0;
    CCriticalSectionLock hold(m_lock);
    return m_cameras[camera].present;
}

void CAppcCoreConnectionState::SetCameraActive(int camera, int active) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].active = active;
}

int CAppcCoreConnectionState::GetCameraActive(int camera) {
    if (!IsObjectIndex(camera)) return 0;
    CCriticalSectionLock hold(m_lock);
    return m_cameras[camera].active;
}

void CAppcCoreConnectionState::SetCameraStreamState(int camera, int code) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].streamState = code;
}

int CAppcCoreConnectionState::GetCameraStreamState(int camera) {
    if (!IsObjectIndex(camera)) return 0;
    CCriticalSectionLock hold(m_lock);
    return m_cameras[camera].streamState;
}

void CAppcCoreConnectionState::SetCameraStatus(int camera, int a, int b, int c) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].statusA = a;
    m_cameras[camera].statusB = b;
    m_cameras[camera].statusC = c;
}

void CAppcCoreConnectionState::SetCameraStatusD(int camera, int d) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].statusD = d;
}

void CAppcCoreConnectionState::OnCameraInfo(int camera, DWORD flags, const std::string& name) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].name = name;
    m_cameras[camera].infoFlags = flags;
    m_cameras[camera].statusD = (flags >> 3) & 1;
}

void CAppcCoreConnectionState::SetDomeValue(int camera, int value) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    m_cameras[camera].domeValue = value;
}

void CAppcCoreConnectionState::OnPtzDone(int camera) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    ++m_cameras[camera].ptzDone;
}

void CAppcCoreConnectionState::OnPtzAvailable(int camera, const BYTE* bits, int length) {
    if (!IsObjectIndex(camera) || !bits) return;
    CCriticalSectionLock hold(m_lock);
    BYTE* out = m_cameras[camera].ptzAvailable;
    const int size = static_cast<int>(sizeof(m_cameras[camera].ptzAvailable));
    std::memset(out, 0, size);
    // Commands 0..141: bit (i mod 8) of byte i / 8.
    for (int code = 0; code < 142 && code / 8 < length; ++code)
        if (bits[code / 8] & (1 << (code % 8))) out[code / 8] |= BYTE(1 << (code % 8));
}

void CAppcCoreConnectionState::OnPtzName(int camera, int code, int /*value*/, const std::wstring& /*name*/) {
    if (!IsObjectIndex(camera) || code < 0 || code > 141) return;
    CCriticalSectionLock hold(m_lock);
    ++m_cameras[camera].ptzNames;
    m_cameras[camera].ptzAvailable[code / 8] |= BYTE(1 << (code % 8));
}

void CAppcCoreConnectionState::OnLiveFrame(int camera, const BYTE* /*payload*/, int length) {
    if (!IsObjectIndex(camera)) return;
    CCriticalSectionLock hold(m_lock);
    ++m_cameras[camera].liveFrames;
    m_cameras[camera].liveBytes += length;
}

void CAppcCoreConnectionState::SetInputPresentMask(DWORD mask) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kInputCount; ++i) m_inputs[i].present = (mask >> i) & 1;
}

void CAppcCoreConnectionState::SetOutputPresentMask(DWORD mask) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kOutputCount; ++i) m_outputs[i].present = (mask >> i) & 1;
}

void CAppcCoreConnectionState::SetInoutStates(DWORD inputAlarmMask, DWORD outputStateMask) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kInputCount; ++i) m_inputs[i].alarm = (inputAlarmMask >> i) & 1;
    for (int i = 0; i < kOutputCount; ++i) m_outputs[i].on = (outputStateMask >> i) & 1;
}

void CAppcCoreConnectionState::SetInputName(int input, const std::string& name) {
    if (!IsObjectIndex(input)) return;
    CCriticalSectionLock hold(m_lock);
    m_inputs[input].name = name;
}

void CAppcCoreConnectionState::SetOutputName(int output, const std::string& name) {
    if (!IsObjectIndex(output)) return;
    CCriticalSectionLock hold(m_lock);
    m_outputs[output].name = name;
}

void CAppcCoreConnectionState::SetInputActive(int input, int active) {
    if (!IsObjectIndex(input)) return;
    CCriticalSectionLock hold(m_lock);
    m_inputs[input].active = active;
}

void CAppcCoreConnectionState::SetInputAlarm(int input, int alarm) {
    if (!IsObjectIndex(input)) return;
    CCriticalSectionLock hold(m_lock);
    m_inputs[input].alarm = alarm;
}

void CAppcCoreConnectionState::SetOutputOn(int output, int on) {
    if (!IsObjectIndex(output)) return;
    CCriticalSectionLock hold(m_lock);
    m_outputs[output].on = on;
}

void CAppcCoreConnectionState::SetInputValues(int input, const LONGLONG values[10]) {
    if (!IsObjectIndex(input)) return;
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < 10; ++i) m_inputs[input].values[i] = values[i];
}

void CAppcCoreConnectionState::SetAudioPresentMask(DWORD mask) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kAudioCount; ++i) m_audio[i].present = (mask >> i) & 1;
}

void CAppcCoreConnectionState::SetAudioName(int channel, const std::string& name) {
    if (!IsObjectIndex(channel)) return;
    CCriticalSectionLock hold(m_lock);
    m_audio[channel].name = name;
}

void CAppcCoreConnectionState::SetAudioStatus(int channel, int a, int b) {
    if (!IsObjectIndex(channel)) return;
    CCriticalSectionLock hold(m_lock);
    m_audio[channel].statusA = a;
    m_audio[channel].statusB = b;
}

void CAppcCoreConnectionState::OnAudioData(const BYTE* /*payload*/, int /*length*/) {
    CCriticalSectionLock hold(m_lock);
    ++m_audioPackets;
}

CAppcCoreConnectionState::CAMERA_RECORD CAppcCoreConnectionState::GetCamera(int camera) {
    if (!IsObjectIndex(camera)) return CAMERA_RECORD();
    CCriticalSectionLock hold(m_lock);
    return m_cameras[camera];
}

CAppcCoreConnectionState::INPUT_RECORD CAppcCoreConnectionState::GetInput(int input) {
    if (!IsObjectIndex(input)) return INPUT_RECORD();
    CCriticalSectionLock hold(m_lock);
    return m_inputs[input];
}

CAppcCoreConnectionState::OUTPUT_RECORD CAppcCoreConnectionState::GetOutput(int output) {
    if (!IsObjectIndex(output)) return OUTPUT_RECORD();
    CCriticalSectionLock hold(m_lock);
    return m_outputs[output];
}

CAppcCoreConnectionState::AUDIO_RECORD CAppcCoreConnectionState::GetAudio(int channel) {
    if (!IsObjectIndex(channel)) return AUDIO_RECORD();
    CCriticalSectionLock hold(m_lock);
    return m_audio[channel];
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
