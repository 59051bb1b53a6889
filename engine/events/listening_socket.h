// The listening socket of a listening thread: bound to a port on all local
// addresses; each accept notice becomes a thread message (wParam = the
// socket error) to the thread that owns it.
#pragma once

#include "afx/async_socket.h"

class CListeningSocket : public CAsyncSocket {
public:
    CListeningSocket() = default;
    ~CListeningSocket() = default;

    // Creates the stream socket on `port` (all addresses, all network
    // notices) and listens with a backlog of 5; accept notices go out as
    // `acceptMessage`. FALSE with the socket error in WSAGetLastError.
    BOOL Listen(int port, UINT acceptMessage);
    int GetPort() const { return m_port; }

protected:
    void OnAccept(int error) override;

private:
    UINT m_acceptMessage = 0;
    int m_port = 0;
};
