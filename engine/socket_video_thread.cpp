#include "engine/socket_video_thread.h"

#include "engine/appc_core_connection_state.h"
#include "engine/socket_base_buffer.h"
#include "engine/socket_threads.h"
#include "engine/socket_video.h"
#include "engine/socket_video_stream.h"
#include "runtime/time_utils.h"

namespace {
const LONGLONG kStreamKeepAliveAfter = 10000000;   // 1 s of silence, 100-ns units
const LONGLONG kStreamReplaceAfter = 50000000;     // 5 s of silence
}

CSocketVideoThread::CSocketVideoThread(const ConnectParams& params, CSocketVideoBuffer* queue,
                                       CAppcCoreConnectionState* state)
    : m_params(params), m_queue(queue), m_state(state),
      m_aliveTimeout(ReadAliveTimeout()) {
    m_bAutoDelete = FALSE;   // StopSocketThread deletes the object
}

CSocketVideoThread::~CSocketVideoThread() = default;

BOOL CSocketVideoThread::InitInstance() {
    m_window.reset(new CNotifyWnd2(this));
    m_window->SetTimer(kSocketTickTimer, kSocketTickMs);
    const DWORD self = GetCurrentThreadId();
    m_queue->SetWakeup(self, kSocketDrainQueue, 0, 0);
    m_queue->Clear();   // what was queued before this thread ran is dropped
    for (int i = 0; i < CAppcCoreConnectionState::kCameraCount; ++i) {
        CSocketVideoBuffer* camera = m_state->GetCameraQueue(i);
        camera->SetWakeup(self, kSocketDrainCamera, static_cast<WPARAM>(i), 0);
        camera->Clear();
    }
    m_socket.reset(new CSocketVideo(m_queue, m_state));
    m_socket->Connect(m_params);
    return TRUE;
}

int CSocketVideoThread::ExitInstance() {
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    for (int i = 0; i < CAppcCoreConnectionState::kCameraCount; ++i) {
        CSocketVideoBuffer* camera = m_state->GetCameraQueue(i);
        camera->SetWakeup(0, 0, 0, 0);
        camera->Clear();
    }
    m_streams.clear();
    m_queue->SetWakeup(0, 0, 0, 0);
    m_queue->Clear();
    m_socket.reset();
    return CWinThread::ExitInstance();
}

BOOL CSocketVideoThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketDrainQueue && message != kSocketDrainCamera && message != kSocketStartStreams)
        return FALSE;
    OnMessage(message, wParam, lParam);
    return TRUE;
}

LRESULT STDMETHODCALLTYPE CSocketVideoThread::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_TIMER:
        Tick();
        break;
    case kSocketDrainQueue:
        if (m_socket) m_socket->DrainSendQueue();
        break;
    case kSocketDrainCamera:
        DrainCamera(wParam);
        break;
    case kSocketStartStreams:
        if (m_streams.empty()) m_streams.resize(CAppcCoreConnectionState::kCameraCount);
        Tick();
        break;
    }
    return 0;
}

void CSocketVideoThread::Tick() {
    if (m_socket) {
        SILENCE_VERDICT verdict = JudgeSilence(GetTickCount(), m_socket->GetSilenceStartTick(), m_aliveTimeout);
        if (verdict.judged) {
            m_state->GetStatus().SetVideoAlive(verdict.alive);
            if (verdict.sendKeepAlive) m_socket->SendKeepAlive();
        }
    }
    StreamUpkeep();
}

void CSocketVideoThread::StreamUpkeep() {
    const LONGLONG now = GetUtcNow();
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const int camera = static_cast<int>(i);
        if (!m_state->IsCameraPresent(camera)) continue;   // an existing stream stays
        std::unique_ptr<CSocketVideoStream>& slot = m_streams[i];
        if (!slot) {
            slot.reset(new CSocketVideoStream(camera, m_state));
            slot->Connect(m_params);
            continue;
        }
        if (!slot->IsActive()) {
            slot.reset();   // the next tick opens a new one
            continue;
        }
        LONGLONG silent = now - slot->GetLastMessageTime();
        if (silent < 0) silent = 0;
        if (silent > kStreamReplaceAfter) {
            slot.reset();
        } else if (silent > kStreamKeepAliveAfter) {
            slot->SendKeepAlive();
        }
    }
}

void CSocketVideoThread::DrainCamera(WPARAM wParam) {
    if (wParam >= m_streams.size()) return;   // messages stay queued
    CSocketVideoStream* stream = m_streams[wParam].get();
    if (stream) stream->DrainCameraQueue();
}
