// A growable byte array used as a FIFO: unread bytes start at the read offset;
// consumed bytes stay at the front until more than 100000 of them have piled
// up, so a stream of small messages does not move memory on every message.
//
// Two variants share the layout: the socket queues (cap 20 MiB on the array)
// and the send-buffer queues of the connections (cap 6 MiB). The cap is
// tested against the array's size, consumed front included, before anything
// is appended. Not locked: the owner guards it.
#pragma once

#include <windows.h>

class CByteQueue {
public:
    enum Variant { kSocketQueue, kSendBufferQueue };
    static const int kSocketCap = 20971520;       // 20 MiB
    static const int kSendBufferCap = 6291456;    // 6 MiB
    static const int kCompactThreshold = 100000;

    explicit CByteQueue(Variant variant);
    ~CByteQueue();
    CByteQueue(const CByteQueue&) = delete;
    CByteQueue& operator=(const CByteQueue&) = delete;

    // Appends n bytes; nothing when the array has reached the cap, n is not
    // positive or memory runs out. Returns whether the bytes were appended.
    bool Append(const void* data, int n);
    // Appends one framed message {u32 type, u32 length1 + length2, data1,
    // data2} whole or not at all: the cap is tested once, before the header.
    // A part with a positive length needs its data.
    bool AppendMessage(int type, const void* data1, int length1, const void* data2, int length2);
    // Drops n unread bytes from the front (clamped to 0..count, so the unread
    // range can never leave the array), then compacts past the threshold.
    void Consume(int n);
    void Clear();

    const BYTE* Front() const { return m_data + m_readOffset; }
    BYTE* Front() { return m_data + m_readOffset; }
    int Count() const { return m_count; }
    int ReadOffset() const { return m_readOffset; }
    int ArraySize() const { return m_size; }
    int Cap() const { return m_cap; }

private:
    bool Reserve(int size);
    bool HasRoom() const { return m_size < m_cap; }

    // The array: data, size (bytes in use, consumed front included), allocation.
    BYTE* m_data = nullptr;
    int m_size = 0;
    int m_allocated = 0;
    int m_readOffset = 0;   // bytes already consumed at the front
    int m_count = 0;        // unread bytes
    int m_threshold = kCompactThreshold;
    int m_cap;
};
