// The base of every connection socket of the library: receive and send loops
// over the asynchronous socket, the peer's address, traffic counters and the
// close step that tells the owner (optionally by a thread message).
//
// A socket belongs to the thread that created it: every notice, receive,
// send loop and Close runs there.
#pragma once

#include <stdint.h>
#include <string>
#include "afx/async_socket.h"

class CBaseSocket : public CAsyncSocket {
public:
    static const int kReceiveBufferSize = 20000;

    // closeMessage (0 = none) is posted to the closing thread on Close with
    // wParam = this object (CBaseSocket*) and lParam = closeParameter.
    CBaseSocket(int closeParameter, UINT closeMessage);

    // Creates the stream socket on any local port with all six network
    // notices, holding the process-wide SocketCreateLock.
    BOOL CreateStreamSocket();

    // Records the peer of an accepted connection: address text, its IPv4
    // value, the receive tick and the connected-at time.
    virtual void OnConnected();
    // Closes with `reason`: OnClosing, the handle closed, the close message
    // posted. A socket already closed does nothing.
    virtual void Close(int reason);
    virtual void Lock();
    // The first unsent byte and the unsent count, or NULL with 0.
    virtual const BYTE* GetSendData(int* count);
    virtual void ConsumeSent(int n);
    virtual void Unlock();
    virtual BYTE* GetReceiveBuffer(int* size);
    virtual void OnData(const BYTE* buffer, int n);
    virtual void OnClosing(int reason);

    // Closes with `code` unless it is 0 or WSAEWOULDBLOCK; 1 when it closed.
    int CloseOnError(int code);

    bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }
    ULONG PeerAddress() const { return m_peerAddress; }            // network byte order
    const std::string& PeerText() const { return m_peerText; }
    DWORD LastReceiveTick() const { return m_lastReceiveTick; }    // 0 until data arrives
    uint64_t BytesSent() const { return m_bytesSent; }
    uint64_t BytesReceived() const { return m_bytesReceived; }
    int64_t ConnectedAt() const { return m_connectedAt; }          // local time, 100-ns units

protected:
    ~CBaseSocket();

    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

    void SetLastReceiveTick(DWORD tick) { m_lastReceiveTick = tick; }

private:
    // One receive of up to 20000 bytes handed to OnData: the byte count, 0
    // when the peer has closed, or SOCKET_ERROR with the error in *error.
    int ReceiveOnce(int* error);

    int m_closeParameter;
    UINT m_closeMessage;
    ULONG m_peerAddress = 0;
    std::string m_peerText;
    std::string m_peerTextCopy;
    DWORD m_lastReceiveTick = 0;
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    int64_t m_connectedAt = 0;
    BYTE* m_receiveBuffer = nullptr;   // allocated at the first receive
};
