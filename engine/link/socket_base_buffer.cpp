/*
 * Holds outgoing messages until a socket thread sends them. QueueMessage appends a message and
 * posts a wake-up to the thread named in SetWakeup; DrainQueue then passes the queued messages to
 * the socket in order. One lock guards the queue, the wake-up target and the values kept beside
 * them.
 */
#include "engine/link/socket_base_buffer.h"

#include "engine/wire/msg_socket.h"
#include "engine/wire/wire_fields.h"

CSocketBaseBuffer::CSocketBaseBuffer() : m_queue(CByteQueue::kSendBufferQueue) {}

void CSocketBaseBuffer::SetWakeup(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    CCriticalSectionLock hold(m_lock);
    // The four values change under one lock hold, so a wake-up never mixes old and new ones. While
    // the thread or message is 0, messages are still queued but nobody is woken.
    m_wakeThread = threadId;
    m_wakeMessage = message;
    m_wakeWParam = wParam;
    m_wakeLParam = lParam;
}

void CSocketBaseBuffer::Clear() {
    CCriticalSectionLock hold(m_lock);
    m_queue.Clear();
}

void CSocketBaseBuffer::QueueMessage(int type, const void* data1, int length1, const void* data2, int length2) {
    // A null pointer or negative length turns that part into an empty one instead of rejecting the
    // message.
    if (!data1 || length1 < 0) length1 = 0;
    if (!data2 || length2 < 0) length2 = 0;
    CCriticalSectionLock hold(m_lock);
    // At the cap the message is dropped whole, silently, and wakes nobody. A
    // wake-up that the thread's full message queue refuses loses nothing: the
    // next drain takes every whole message queued by then.
    if (!m_queue.AppendMessage(type, data1, length1, data2, length2)) return;
    if (m_wakeThread != 0 && m_wakeMessage != 0)
        PostThreadMessageA(m_wakeThread, m_wakeMessage, m_wakeWParam, m_wakeLParam);
}

void CSocketBaseBuffer::Queue(int type, const void* data, int length) {
    QueueMessage(type, data, length, nullptr, 0);
}

void CSocketBaseBuffer::DrainQueue(CMsgSocket* socket) {
    CCriticalSectionLock hold(m_lock);
    // A record is a 4-byte type, a 4-byte length and the payload, so 20 payload bytes occupy 28.
    // Fewer than 8 bytes can't hold a header.
    while (m_queue.Count() >= 8) {
        const BYTE* front = m_queue.Front();
        // Lengths were written by AppendMessage from non-negative ints.
        const int type = ReadLeI32(front);
        const int length = ReadLeI32(front + 4);
        // Subtracting 8 from the count avoids the overflow that adding 8 to a huge length could
        // cause. A record that is not whole stays in the queue.
        if (length < 0 || m_queue.Count() - 8 < length) break;
        // The payload is sent straight from the queue's memory, so Consume must come afterwards.
        // The lock stays held meanwhile, which keeps other threads from altering that memory but
        // makes them wait for the send.
        socket->SendNow(type, front + 8, length);
        m_queue.Consume(length + 8);
    }
}

void CSocketBaseBuffer::SetProtocolVersion(int version) {
    CCriticalSectionLock hold(m_lock);
    m_protocolVersion = version;
}

int CSocketBaseBuffer::GetProtocolVersion() {
    CCriticalSectionLock hold(m_lock);
    return m_protocolVersion;
}

void CSocketBaseBuffer::SetMediaReader(CArchMediaReader20* reader) {
    CCriticalSectionLock hold(m_lock);
    m_mediaReader = reader;
}

CArchMediaReader20* CSocketBaseBuffer::GetMediaReader() {
    // The lock covers reading the pointer, not the caller's later use of the reader.
    CCriticalSectionLock hold(m_lock);
    return m_mediaReader;
}

int CSocketBaseBuffer::GetQueuedBytes() {
    CCriticalSectionLock hold(m_lock);
    // Counts the 8-byte headers as well as the payloads.
    return m_queue.Count();
}

void CSocketVideoBuffer::SetMapReader(CArchMapReader2* reader) {
    CCriticalSectionLock hold(m_lock);
    m_mapReader = reader;
}

CArchMapReader2* CSocketVideoBuffer::GetMapReader() {
    CCriticalSectionLock hold(m_lock);
    return m_mapReader;
}
