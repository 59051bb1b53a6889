// Send queues of a server connection: any thread appends framed messages
// under the queue's lock and the queue wakes its socket thread with a thread
// message; the socket thread then moves the messages into its socket.
//
// Lock order: queue, then socket (DrainQueue holds the queue's lock while the
// socket's Send takes the socket's). Nothing takes them the other way round.
#pragma once

#include <windows.h>

#include "engine/wire/byte_queue.h"
#include "afx/afx_sync.h"

class CMsgSocket;
class CArchMediaReader20;
class CArchMapReader2;

class CSocketBaseBuffer {
public:
    CSocketBaseBuffer();
    virtual ~CSocketBaseBuffer() = default;
    CSocketBaseBuffer(const CSocketBaseBuffer&) = delete;
    CSocketBaseBuffer& operator=(const CSocketBaseBuffer&) = delete;

    // The thread message posted after every queued message; a thread id or
    // message of 0 means no wake-up.
    void SetWakeup(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
    // Drops everything queued.
    void Clear();
    // Appends {type, length1 + length2} and both parts (a NULL part or length
    // 0 adds nothing) as one message, or nothing at all once the queue has
    // reached its cap; then posts the wake-up. Negative lengths count as 0.
    void QueueMessage(int type, const void* data1, int length1, const void* data2, int length2);
    // The engine's send operation: one message with one payload part.
    void Queue(int type, const void* data, int length);
    // On the socket's thread: every whole queued message, oldest first, goes
    // out through the socket's SendNow and is consumed.
    void DrainQueue(CMsgSocket* socket);

    void SetProtocolVersion(int version);
    int GetProtocolVersion();
    void SetMediaReader(CArchMediaReader20* reader);
    CArchMediaReader20* GetMediaReader();

    // Bytes waiting in the queue (headers included).
    int GetQueuedBytes();

protected:
    CCriticalSection m_lock;

private:
    DWORD m_wakeThread = 0;
    UINT m_wakeMessage = 0;
    WPARAM m_wakeWParam = 0;
    LPARAM m_wakeLParam = 0;
    int m_protocolVersion = 0;
    CByteQueue m_queue;   // send-buffer variant: 6 MiB cap, clamped consume
    CArchMediaReader20* m_mediaReader = nullptr;
};

// The control connection's queue.
class CSocketControlBuffer : public CSocketBaseBuffer {
};

// The video connection's queue, and each camera's own queue in per-camera
// stream mode.
class CSocketVideoBuffer : public CSocketBaseBuffer {
public:
    void SetMapReader(CArchMapReader2* reader);
    CArchMapReader2* GetMapReader();

private:
    CArchMapReader2* m_mapReader = nullptr;   // guarded by m_lock
};
