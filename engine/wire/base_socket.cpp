#include "engine/wire/base_socket.h"

#include <stdlib.h>
#include "engine/wire/socket_create_lock.h"

namespace {
int64_t LocalNow() {
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    return static_cast<int64_t>((static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime);
}
}  // namespace

CBaseSocket::CBaseSocket(int closeParameter, UINT closeMessage)
    : m_closeParameter(closeParameter), m_closeMessage(closeMessage) {}

CBaseSocket::~CBaseSocket() {
    free(m_receiveBuffer);
}

BOOL CBaseSocket::CreateStreamSocket() {
    CSocketCreateGuard guard;
    return Create(0, SOCK_STREAM, kAllEvents, nullptr);
}

void CBaseSocket::OnConnected() {
    std::string text;
    UINT port = 0;
    if (GetPeerName(text, port)) {
        m_peerText = text;
        m_peerAddress = inet_addr(text.c_str());
        m_peerTextCopy = text;
    }
    m_lastReceiveTick = GetTickCount();
    m_connectedAt = LocalNow();
}

void CBaseSocket::Close(int reason) {
    if (m_hSocket == INVALID_SOCKET)
        return;
    OnClosing(reason);
    CAsyncSocket::Close();
    if (m_closeMessage != 0)
        PostThreadMessageA(GetCurrentThreadId(), m_closeMessage, reinterpret_cast<WPARAM>(this),
                           static_cast<LPARAM>(m_closeParameter));
}

int CBaseSocket::CloseOnError(int code) {
    if (code == 0 || code == WSAEWOULDBLOCK)
        return 0;
    Close(code);
    return 1;
}

void CBaseSocket::Lock() {}
const BYTE* CBaseSocket::GetSendData(int* count) {
    if (count)
        *count = 0;
    return nullptr;
}
void CBaseSocket::ConsumeSent(int) {}
void CBaseSocket::Unlock() {}
void CBaseSocket::OnData(const BYTE*, int) {}
void CBaseSocket::OnClosing(int) {}

BYTE* CBaseSocket::GetReceiveBuffer(int* size) {
    if (!m_receiveBuffer)
        m_receiveBuffer = static_cast<BYTE*>(malloc(kReceiveBufferSize));
    if (size)
        *size = m_receiveBuffer ? kReceiveBufferSize : 0;
    return m_receiveBuffer;
}

int CBaseSocket::ReceiveOnce(int* error) {
    *error = 0;
    int size = 0;
    BYTE* buffer = GetReceiveBuffer(&size);
    if (!buffer) {
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    int n = Receive(buffer, size, 0);
    if (n == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return SOCKET_ERROR;
    }
    if (n > 0) {
        OnData(buffer, n);
        m_bytesReceived += static_cast<uint64_t>(n);
    }
    return n;
}

void CBaseSocket::OnReceive(int) {
    m_lastReceiveTick = GetTickCount();
    int error = 0;
    int n = ReceiveOnce(&error);
    if (n == 0) {
        Close(0);   // the peer closed ("socket recv 0")
    } else if (n == SOCKET_ERROR && error != WSAEWOULDBLOCK) {
        Close(error);   // "socket error"
    }
}

void CBaseSocket::OnSend(int) {
    Lock();
    int error = 0;
    while (m_hSocket != INVALID_SOCKET) {
        int count = 0;
        const BYTE* data = GetSendData(&count);
        if (!data || count <= 0)
            break;
        int sent = CAsyncSocket::Send(data, count, 0);
        if (sent == SOCKET_ERROR) {
            error = WSAGetLastError();
            break;
        }
        if (sent <= 0)
            break;
        ConsumeSent(sent);
        m_bytesSent += static_cast<uint64_t>(sent);
    }
    Unlock();
    if (error != 0 && error != WSAEWOULDBLOCK)
        Close(error);   // "socket send error"; WSAEWOULDBLOCK waits for the next send notice
}

void CBaseSocket::OnClose(int error) {
    // The close notice can come while the peer's last bytes are still unread
    // (they arrive with or just before its close): hand them on first, so a
    // server that answers and closes is seen answering, not resetting.
    // A receive that fails for real (a reset) names the reason when the
    // notice itself brought none.
    int receiveError = 0;
    while (m_hSocket != INVALID_SOCKET) {
        int n = ReceiveOnce(&receiveError);
        if (n <= 0) {
            if (n == 0 || receiveError == WSAEWOULDBLOCK)
                receiveError = 0;
            break;
        }
        m_lastReceiveTick = GetTickCount();
    }
    if (error == 0 || error == WSAEWOULDBLOCK)
        error = receiveError;
    Close(error);
}
