// Asynchronous Winsock socket whose readiness notices arrive as calls on the
// thread that created it.
//
// Each thread that owns sockets has one hidden message-only window. A socket
// asks Winsock (WSAAsyncSelect) to post its network events to that window with
// a message number of its own, unique among the thread's live sockets and not
// reused until the thread has gone through several thousand others. The window
// procedure maps (message, socket handle) back to the object, so a notice that
// was already queued when a socket closed, or that names a handle Winsock has
// since given to a new socket, finds no object and is dropped.
//
// Everything but Send runs on the owning thread; the owner serialises Send
// itself. The calls OnReceive ... OnClose run inside the thread's message loop.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <memory>
#include <string>

struct SocketThreadWindow;   // the owning thread's hidden window and socket map

class CAsyncSocket {
public:
    // The six network events a stream socket of this system asks for.
    static const long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

    CAsyncSocket();
    ~CAsyncSocket();   // closes the socket; not virtual (owners delete the concrete class)
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    SOCKET m_hSocket = INVALID_SOCKET;
    operator SOCKET() const { return m_hSocket; }

    // A non-blocking IPv4 socket bound to address (NULL: any) and port (0: any),
    // registered on the calling thread for `events`. FALSE with the error in
    // GetLastError.
    BOOL Create(UINT port = 0, int type = SOCK_STREAM, long events = kAllEvents,
                const char* address = nullptr);
    // Starts a connect to a dotted address or a host name (resolved here,
    // IPv4 only). A pending connect gives FALSE with WSAEWOULDBLOCK; OnConnect
    // tells the outcome.
    BOOL Connect(const char* host, UINT port);
    BOOL Listen(int backlog = 5);
    // Accepts a pending connection into `connected`, which must be closed; it
    // is registered on the calling thread for the events of this socket.
    BOOL Accept(CAsyncSocket& connected, SOCKADDR* address = nullptr, int* addressLength = nullptr);
    // Bytes written or read, or SOCKET_ERROR with the error in GetLastError.
    int Send(const void* data, int length, int flags = 0);
    int Receive(void* buffer, int length, int flags = 0);
    BOOL ShutDown(int how = SD_SEND);
    // Stops the notices, closes the handle and forgets the registration; a
    // closed socket does nothing.
    void Close();

    BOOL AsyncSelect(long events = kAllEvents);
    BOOL GetPeerName(std::string& address, UINT& port) const;
    BOOL GetSockName(std::string& address, UINT& port) const;
    BOOL SetSockOpt(int option, const void* value, int length, int level = SOL_SOCKET);
    BOOL GetSockOpt(int option, void* value, int* length, int level = SOL_SOCKET) const;
    BOOL IOCtl(long command, DWORD* argument);

    static int GetLastError() { return WSAGetLastError(); }

    // Winsock start-up for programs that do not do their own (version 2.2).
    static BOOL StartUp();

protected:
    // Notices on the owning thread; `error` is the Winsock error that came
    // with the event (0 for none). They do nothing here.
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnOutOfBandData(int error);
    virtual void OnAccept(int error);
    virtual void OnConnect(int error);
    virtual void OnClose(int error);

private:
    friend struct SocketThreadWindow;
    friend LRESULT CALLBACK SocketWindowProc(HWND, UINT, WPARAM, LPARAM);

    BOOL Register(long events);
    void Unregister();
    void Dispatch(long event, int error);

    std::shared_ptr<SocketThreadWindow> m_window;   // set while registered
    UINT m_message = 0;          // this socket's notice message on that window
    UINT m_inheritedMessage = 0; // the listener's message, for notices queued before Accept re-registered us
};
