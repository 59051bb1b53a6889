/*
 * Supplies the video link to the base thread and, after a kSocketStartStreams message, keeps a
 * stream connection for each present camera. m_streams doubles as the mode switch: while it is
 * empty, both the upkeep and the camera drains do nothing. The camera queues wake this thread with
 * their index, which selects the stream to drain, while the tick opens, checks and drops streams.
 */
#include "engine/link/socket_video_thread.h"

#include "engine/camera/camera_reports.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/link/socket_threads.h"
#include "engine/link/socket_video.h"
#include "engine/link/socket_video_stream.h"
#include "runtime/settings/time_utils.h"

namespace {
const LONGLONG kStreamKeepAliveAfter = 10000000;   // 1 s of silence, 100-ns units
const LONGLONG kStreamReplaceAfter = 50000000;     // 5 s of silence
}

CSocketVideoThread::CSocketVideoThread(const ConnectParams& params, CSocketVideoBuffer* queue,
                                       CAppcCoreConnectionState* state)
    : CSocketLinkThread(params, queue, state), m_queue(queue) {}

CSocketVideoThread::~CSocketVideoThread() = default;

CSocketLoginLink* CSocketVideoThread::CreateLink() {
    return new CSocketVideo(m_queue, m_state);
}

void CSocketVideoThread::SetLinkAlive(int alive) {
    m_state->GetStatus().SetVideoAlive(alive);
}

void CSocketVideoThread::OnStart() {
    for (int i = 0; i < CAppcCoreConnectionState::kCameraCount; ++i) {
        CSocketVideoBuffer* camera = m_state->GetCameraQueue(i);
        // The camera index travels as wParam and comes back in OnThreadCommand as the slot number.
        camera->SetWakeup(GetCurrentThreadId(), kSocketDrainCamera, static_cast<WPARAM>(i), 0);
        camera->Clear();
    }
}

void CSocketVideoThread::OnEnd() {
    for (int i = 0; i < CAppcCoreConnectionState::kCameraCount; ++i) {
        CSocketVideoBuffer* camera = m_state->GetCameraQueue(i);
        // Takes this thread's id out of the queue before the thread ends, since Windows may give
        // the id to another thread.
        camera->SetWakeup(0, 0, 0, 0);
        camera->Clear();
    }
    // Destroys the streams on their own thread; each destructor puts its camera's stream state
    // back to 0.
    m_streams.clear();
}

void CSocketVideoThread::OnTick() {
    StreamUpkeep();
}

bool CSocketVideoThread::TakesThreadMessage(UINT message) {
    return message == kSocketDrainCamera || message == kSocketStartStreams;
}

void CSocketVideoThread::OnThreadCommand(UINT message, WPARAM wParam) {
    if (message == kSocketStartStreams) {
        // A repeated start finds the slots in place and keeps the running streams. The tick that
        // follows saves waiting for the next interval.
        if (m_streams.empty()) m_streams.resize(CAppcCoreConnectionState::kCameraCount);
        Tick();
    } else if (message == kSocketDrainCamera) {
        // Without a slot or a stream socket the messages stay queued.
        if (wParam < m_streams.size() && m_streams[wParam]) m_streams[wParam]->DrainCameraQueue();
    }
}

void CSocketVideoThread::StreamUpkeep() {
    const LONGLONG now = GetUtcNow();
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const int camera = static_cast<int>(i);
        if (!m_state->CameraReports().IsCameraPresent(camera)) continue;   // an existing stream stays
        std::unique_ptr<CSocketVideoStream>& slot = m_streams[i];
        if (!slot) {
            // The silence clock starts at construction, so a connection that never gets an answer
            // runs into the 5 s limit too.
            slot.reset(new CSocketVideoStream(camera, m_state));
            slot->Connect(m_params);
            continue;
        }
        if (!slot->IsActive()) {
            slot.reset();   // the next tick opens a new one
            continue;
        }
        LONGLONG silent = now - slot->GetLastMessageTime();
        // Setting the system clock back can make the difference negative; that counts as no
        // silence.
        if (silent < 0) silent = 0;
        // 3 s of silence (30000000) sends a keep-alive, 6 s (60000000) empties the slot, and the
        // following tick connects anew. Exactly 5 s still gets a keep-alive.
        if (silent > kStreamReplaceAfter) {
            slot.reset();
        } else if (silent > kStreamKeepAliveAfter) {
            slot->SendKeepAlive();
        }
    }
}
