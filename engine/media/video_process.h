// CVideoProcess: one camera's video intake. Live frames (message 14, video
// socket thread), archive frames (archive timer thread) and status texts (UI
// thread) become frames, pass the key-frame gate and queue on the camera's
// serial task sequence (limit 8) on the worker pool. There, one at a time per
// camera, each frame is announced to the frame subscribers, decoded, stored
// in the camera's frame buffer and announced again as a decoded picture
// (NULL when decoding failed).
//
// Locks: m_lock guards the payload header and the gate; the three producing
// threads take it to build, gate and post a frame, and Reset and
// CloseFrameGate take it too. It is never held while decoding: frame tasks
// take no lock of the intake.
#pragma once

#include <tarn/frames.h>
#include <tarn/tasks.h>

#include "engine/wire/frame_header.h"
#include "engine/media/video_frame_decoder.h"
#include <afx/afx_sync.h>
#include "runtime/frames/frame_gate.h"
#include "runtime/notify/notify_callback_ex.h"
#include "runtime/app/object_block.h"

class CSimpleFrameBuffer2;
class CTaskSequence;

// The parts of the owning camera that the intake feeds (borrowed; the camera
// outlives its intake).
struct CVideoProcessTarget {
    int channel;                          // the camera's index, written into every frame
    CNotifyCallbackEx* frameNotify;       // every received frame, as it arrived
    CNotifyCallbackEx* decodedNotify;     // every decoded picture, or NULL after a failure
    CSimpleFrameBuffer2* frameBuffer;     // the newest decoded picture
};

class CVideoProcess {
public:
    // Calls waiting per camera before posts are refused (one more is taken).
    static const UINT kQueueLimit = 8;

    // workerPool and allocator are borrowed from the engine's services.
    CVideoProcess(const CVideoProcessTarget& target, ITaskQueue* workerPool, IFrameAllocator* allocator);
    // Clears the queue and waits for a frame task of this intake that is
    // running on a worker thread; never call it from a frame subscriber.
    virtual ~CVideoProcess();
    CVideoProcess(const CVideoProcess&) = delete;
    CVideoProcess& operator=(const CVideoProcess&) = delete;

    // The payload of a message 14: flags u16 at +15 (bit 4: a frame follows),
    // video payload length u32 at +17, video payload from +21.
    void OnLiveFrame(const BYTE* payload, int length);
    // An archived video payload of the given frame kind (1, 2, 3 or 5; any
    // other kind is dropped).
    void OnArchiveFrame(LONGLONG time, const BYTE* data, int length, BYTE kind);
    // A text frame "[ text ]" (type 4 for a non-zero code, else 3), never
    // refused; the gate closes behind it.
    void PostStatusText(int code, const char* text);
    // The following dependent frames wait for an independent one.
    void CloseFrameGate();
    // Drops the queued frames and closes the gate; the plug-in decoder is
    // freed in turn after a frame task that already runs.
    void Reset();
    // Drops every queued frame task of this intake.
    void CancelQueued();
    // Withdraws the sequence's pending run and empties its queue; then the
    // plug-in decoder is freed as Reset does.
    void ClearQueue();

    CVideoFrameDecoder& FrameDecoder() { return m_decoder; }
    // Frame tasks queued or running (for tests and diagnostics).
    LONG PendingTasks() const { return m_callback.RefCount(); }
    // Decoder releases queued or running (for tests and diagnostics).
    LONG PendingReleases() const { return m_releaseCallback.RefCount(); }

private:
    // The call each queued frame carries; it runs OnFrameTask (or, for the
    // release callback, frees the plug-in decoder). Counted by the queued and
    // running calls, which is what the teardown waits on. The release has a
    // callback of its own, so that dropping the queued frames keeps it.
    class CFrameCallback : public CUnknownObject<CFrameCallback, ICallbackEx> {
    public:
        static REFIID Iid() { return IID_ICallbackEx; }
        CFrameCallback(CVideoProcess* owner, bool release) : m_owner(owner), m_release(release) {}
        LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                                      DWORD a8) override;

    private:
        CVideoProcess* m_owner;
        bool m_release;
    };

    // Queues the decoder's release behind what the sequence runs now.
    void QueueDecoderRelease();

    // Under m_lock: a frame from a video payload (header parsed), or NULL.
    IFrame* BuildFrame(LONGLONG time, int type, int valueA, const BYTE* data, int length);
    // Under m_lock: gate and post; takes over the frame's reference.
    void QueueFrame(IFrame* frame);
    // On a worker thread, one at a time per camera.
    void OnFrameTask(IUnknown* context);

    int m_channel;
    ITaskQueue* m_pool;              // borrowed
    IFrameAllocator* m_allocator;    // borrowed
    CFrameGate m_gate;               // m_lock
    CTaskSequence* m_sequence;       // one reference; runs on the pool may hold more
    CVideoFrameDecoder m_decoder;    // frame tasks only
    CNotifyCallbackEx* m_frameNotify;
    CNotifyCallbackEx* m_decodedNotify;
    CSimpleFrameBuffer2* m_frameBuffer;
    CFrameHeader m_header;           // m_lock
    CFrameCallback m_callback;
    CFrameCallback m_releaseCallback;
    CCriticalSection m_lock;
};
