// The archive media reader of a server connection: positions the server's
// archive stream (messages 1000, 1001, 1015), asks for frames (1003) and
// keeps the seek reply (1002) and the arriving frames (1004) until the
// archive player takes them.
//
// Poll side: the connection's archive timer thread. Reply side: the video
// socket thread, through the reader registered on the video send queue.
// Lock order: this reader's lock, then the queue's; the socket thread fetches
// the reader under the queue's lock and calls it after releasing that lock.
// Only frames of the last read request are kept, and a seek or any seek reply
// empties the ring, so no frame of an old position follows a reposition.
#pragma once

#include "engine/archive/arch_media_reader.h"
#include "engine/archive/arch_media_reader21.h"
#include "afx/afx_sync.h"

class CSocketBaseBuffer;

class CArchMediaReader20 : public CArchMediaReader {
public:
    // Media reader modes.
    enum Mode : int32_t { kIdle = 0, kSeeking = 1, kReading = 2, kReadingFlag0 = 3 };
    // Read flags: bit 16 asks for one frame at a time, else 20.
    static const uint32_t kReadOneFrame = 0x10000;
    static const uint32_t kMarkerRefill = 10;

    CArchMediaReader20();
    ~CArchMediaReader20();

    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    void STDMETHODCALLTYPE Enable(BOOL on) override;
    BOOL STDMETHODCALLTYPE IsEnabled() override;
    int STDMETHODCALLTYPE Seek(int64_t time, uint32_t cameraMask, uint32_t* repositionedMask, uint32_t flags,
                               uint32_t extra) override;
    int STDMETHODCALLTYPE ReadFrame(uint32_t* camera, int64_t* time, const BYTE** data, int* length, BYTE* kind,
                                    uint32_t flags) override;
    int64_t STDMETHODCALLTYPE GetNextPosition() override;
    int64_t STDMETHODCALLTYPE GetPosition() override;
    uint32_t STDMETHODCALLTYPE GetValueB() override;
    uint32_t STDMETHODCALLTYPE GetValueA() override;
    BOOL STDMETHODCALLTYPE HasError() override;
    void STDMETHODCALLTYPE ClearError() override;

    // The connection's video send queue, once, before the reader is enabled.
    void SetQueue(CSocketBaseBuffer* queue);

    // Message 1002 (40 bytes): empties the ring; kept only when it answers
    // the seek that was sent and is still unanswered. Returns 0.
    int OnSeekReply(const BYTE* payload, int length);
    // Message 1004 (64 + the length at +56): kept only when it belongs to the
    // last read request. Returns 0.
    int OnFrame(const BYTE* payload, int length);

    // Frames waiting in the ring (tests and diagnostics).
    int GetQueuedFrameCount();

private:
    // Queues a message when the queue is set and the server speaks version
    // 7 or later; otherwise sets m_error.
    void Send(int type, const void* data, int length);
    void SendRead();
    void ClearSeek();

    CCriticalSection m_lock;          // guards everything below
    BOOL m_enabled = FALSE;
    BOOL m_error = FALSE;
    CSocketBaseBuffer* m_queue = nullptr;
    uint32_t m_valueB = 0;
    uint32_t m_valueA = 0;
    int64_t m_nextPosition = 0;
    int64_t m_position = 0;
    CArchMediaReader21 m_ring;
    int32_t m_mode = kIdle;
    uint32_t m_sequence = 0;          // request counter
    struct {
        uint32_t count, flags, sequence;
    } m_read = {};                    // the last message 1003 sent
    struct {
        uint32_t timeLow, timeHigh, cameraMask, flags, sequence, reserved;
    } m_seek = {};                    // the last message 1001 sent
    uint32_t m_seekReply[10] = {};    // the matching message 1002; all zero until it arrives
    BOOL m_seekPending = FALSE;       // m_seek went out and has no completed answer yet
    ArchFrameRecord m_taken;          // the frame ReadFrame handed out last
};
