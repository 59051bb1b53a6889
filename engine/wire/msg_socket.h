// A socket that carries framed messages: {i32 type, i32 length} little-endian,
// then `length` payload bytes. Outgoing messages are queued whole (any thread)
// and written by the socket's own thread; incoming bytes are parsed in place
// and each whole message goes to HandleMessage.
//
// Lock: m_lock guards both queues and the flags below it; it is never held
// while HandleMessage runs. The receive queue is touched by the socket's
// thread only.
#pragma once

#include "afx/scoped_lock.h"
#include "engine/wire/base_socket.h"
#include "engine/wire/byte_queue.h"
#include "runtime/notify/notify_wnd.h"

class CMsgSocket : public CBaseSocket, public CNotifyTarget {
public:
    static const int kSendReadyLevel = 1000;

    // Creates the notify window on the constructing thread, which owns the socket.
    CMsgSocket(int closeParameter, UINT closeMessage);

    // Queues {type, length1 + length2} and the two parts, whole or not at all
    // (dropped once the send queue holds 20 MiB); sends nothing. Any thread.
    BOOL Send(int type, const void* data1, int length1, const void* data2, int length2);
    // Send, then the send loop at once. Socket thread only.
    void SendNow(int type, const void* data, int length);
    // Wakes the socket's thread to run the send loop; two requests before it
    // runs make one flush. Any thread.
    void RequestFlush();
    // Asks for one OnCanSend once at most 1000 bytes are queued. Any thread.
    void WantSendReady();
    int GetPendingBytes();

    // One whole message; 0 goes on, any other value closes the socket with it.
    virtual int HandleMessage(int type, const BYTE* payload, int length) = 0;
    // A header within the framing limits, as soon as its 8 bytes are in and
    // before the payload is waited for: 0 goes on, any other value closes
    // the socket with it. Everything passes here.
    virtual int CheckHeader(int type, int length);
    // The send-ready notice; nothing here.
    virtual void OnCanSend();
    // After every queued message, outside the lock; nothing here.
    virtual void OnQueued(int type, int length);

    // Parses every whole message in the receive queue: 0 when it waits for
    // more bytes, 22 for a bad header, or the first non-zero handler result
    // (that message stays unconsumed).
    int ParseMessages();

    void Lock() override;
    const BYTE* GetSendData(int* count) override;
    void ConsumeSent(int n) override;
    void Unlock() override;
    void OnData(const BYTE* buffer, int n) override;

    // The notify window's calls, on the socket's thread.
    void STDMETHODCALLTYPE OnTimer() override;
    void STDMETHODCALLTYPE OnSendReady() override;
    void STDMETHODCALLTYPE OnEvent(WPARAM wParam, LPARAM lParam) override;

    int LastQueuedType() const { return m_lastQueuedType; }
    int LastQueuedLength() const { return m_lastQueuedLength; }
    DWORD OwnerThreadId() const { return m_ownerThreadId; }
    HWND NotifyWindow() const { return m_notify.GetSafeHwnd(); }

protected:
    ~CMsgSocket();

private:
    COwnedCs m_lock;
    DWORD m_ownerThreadId;
    LONG m_flushPosted = 0;        // guarded by m_lock
    int m_sendReadyLevel = kSendReadyLevel;
    LONG m_wantSendReady = 0;      // guarded by m_lock
    CNotifyWnd m_notify;
    int m_lastQueuedType = -1;     // guarded by m_lock
    int m_lastQueuedLength = 0;    // guarded by m_lock
    CByteQueue m_sendQueue;        // guarded by m_lock
    CByteQueue m_receiveQueue;     // socket thread only
};
