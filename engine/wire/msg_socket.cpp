/*
 * Moves framed messages between callers and a socket. Send appends to the send queue under m_lock,
 * and the socket's thread writes it out through GetSendData and ConsumeSent after a posted event
 * or a direct SendNow. OnData appends incoming bytes to the receive queue, and ParseMessages hands
 * each complete message to HandleMessage. The two flags under the lock tie cross-thread requests
 * to the notify window's callbacks.
 */
#include "engine/wire/msg_socket.h"

#include "afx/scoped_lock.h"
#include "engine/wire/wire_messages.h"

CMsgSocket::CMsgSocket(int closeParameter, UINT closeMessage)
    : CBaseSocket(closeParameter, closeMessage),
      m_ownerThreadId(GetCurrentThreadId()),
      m_notify(this),
      m_sendQueue(CByteQueue::kSocketQueue),
      m_receiveQueue(CByteQueue::kSocketQueue) {
    m_notify.Create();
}

CMsgSocket::~CMsgSocket() = default;

BOOL CMsgSocket::Send(int type, const void* data1, int length1, const void* data2, int length2) {
    int length = 0;
    bool queued;
    {
        CScopedCs guard(m_lock.Get());
        queued = m_sendQueue.AppendMessage(type, data1, length1, data2, length2);
        if (queued) {
            // A negative part length counts as 0, so lengths 10 and -1 are reported as 10.
            length = (length1 > 0 ? length1 : 0) + (length2 > 0 ? length2 : 0);
            m_lastQueuedType = type;
            m_lastQueuedLength = length;
        }
    }
    if (queued)
        OnQueued(type, length);
    return queued ? TRUE : FALSE;
}

void CMsgSocket::SendNow(int type, const void* data, int length) {
    Send(type, data, length, nullptr, 0);
    // Runs even when the queue refused the message, so earlier queued bytes still get their turn.
    OnSend(0);
}

void CMsgSocket::RequestFlush() {
    CScopedCs guard(m_lock.Get());
    if (m_flushPosted == 0) {
        m_flushPosted = 1;
        m_notify.PostEvent(0, 0);
    }
}

void CMsgSocket::WantSendReady() {
    CScopedCs guard(m_lock.Get());
    m_wantSendReady = 1;
    // A queue that is already short may see no further ConsumeSent, so the notice has to be posted
    // here.
    if (m_sendQueue.Count() <= m_sendReadyLevel)
        m_notify.PostSendReady();
}

int CMsgSocket::GetPendingBytes() {
    CScopedCs guard(m_lock.Get());
    return m_sendQueue.Count();
}

int CMsgSocket::CheckHeader(int, int) { return 0; }

void CMsgSocket::OnCanSend() {}
void CMsgSocket::OnQueued(int, int) {}

void CMsgSocket::Lock() {
    EnterCriticalSection(m_lock.Get());
}

void CMsgSocket::Unlock() {
    LeaveCriticalSection(m_lock.Get());
}

const BYTE* CMsgSocket::GetSendData(int* count) {
    CScopedCs guard(m_lock.Get());
    int n = m_sendQueue.Count();
    if (count)
        *count = n;
    // The pointer outlives this guard. A caller keeps it valid by holding Lock until it has
    // finished with the bytes; the critical section lets the same thread enter again.
    return n > 0 ? m_sendQueue.Front() : nullptr;
}

void CMsgSocket::ConsumeSent(int n) {
    CScopedCs guard(m_lock.Get());
    m_sendQueue.Consume(n);
    if (m_wantSendReady && m_sendQueue.Count() <= m_sendReadyLevel)
        m_notify.PostSendReady();
}

void CMsgSocket::OnData(const BYTE* buffer, int n) {
    if (!m_receiveQueue.Append(buffer, n)) {
        CloseOnError(ERROR_NOT_ENOUGH_MEMORY);   // bytes that cannot be kept would corrupt the stream
        return;
    }
    CloseOnError(ParseMessages());
}

int CMsgSocket::ParseMessages() {
    for (;;) {
        int available = m_receiveQueue.Count();
        if (available < wire::kFrameHeaderSize)
            return 0;
        const BYTE* front = m_receiveQueue.Front();
        int32_t type = ReadLeI32(front);
        int32_t length = ReadLeI32(front + 4);
        if (length < 0 || length > wire::kMaxMessageLength)
            return ERROR_BAD_COMMAND;   // 22
        if (type < 0 || type > wire::kMaxMessageType)
            return ERROR_BAD_COMMAND;
        // Nothing is consumed while a payload is incomplete, so CheckHeader can see the same
        // header again on each later OnData.
        if (int refused = CheckHeader(type, length))
            return refused;
        if (available - wire::kFrameHeaderSize < length)
            return 0;   // not complete yet; nothing consumed
        // Remembered so that only a close made by this handler stops the loop.
        bool wasOpen = IsOpen();
        int result = HandleMessage(type, front + wire::kFrameHeaderSize, length);
        if (result != 0)
            return result;
        // Consumed only after the handler returns, because its payload pointer points into the
        // queue.
        m_receiveQueue.Consume(length + wire::kFrameHeaderSize);
        if (wasOpen && !IsOpen())
            return 0;   // the handler closed the socket: the rest belongs to no connection
    }
}

void STDMETHODCALLTYPE CMsgSocket::OnTimer() {}

void STDMETHODCALLTYPE CMsgSocket::OnSendReady() {
    {
        CScopedCs guard(m_lock.Get());
        // Cleared before OnCanSend, so a new WantSendReady made inside it is kept.
        m_wantSendReady = 0;
    }
    OnCanSend();
}

void STDMETHODCALLTYPE CMsgSocket::OnEvent(WPARAM, LPARAM) {
    {
        CScopedCs guard(m_lock.Get());
        // Cleared before the send loop, so a RequestFlush arriving during it posts another event
        // instead of being lost.
        m_flushPosted = 0;
    }
    OnSend(0);
}
