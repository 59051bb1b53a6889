#include "engine/events/listening_socket.h"

#include "engine/wire/socket_create_lock.h"

BOOL CListeningSocket::Listen(int port, UINT acceptMessage) {
    m_acceptMessage = acceptMessage;
    m_port = port;
    if (port < 0 || port > 65535) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    {
        CSocketCreateGuard hold;
        if (!Create(static_cast<UINT>(port), SOCK_STREAM, kAllEvents, nullptr)) return FALSE;
    }
    // A burst of servers connecting at once overflows a short backlog faster
    // than connections can be taken from it; what does not fit waits for the
    // peer's SYN retransmission (a second or more). The system's own maximum
    // holds every burst the listener can serve.
    return CAsyncSocket::Listen(SOMAXCONN);
}

void CListeningSocket::OnAccept(int error) {
    ::PostThreadMessageA(GetCurrentThreadId(), m_acceptMessage, static_cast<WPARAM>(error), 0);
}
