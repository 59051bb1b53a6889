#include "afx/async_socket.h"

#include <map>
#include "afx/scoped_lock.h"
#include "afx/this_module.h"

namespace {

const char kSinkClassName[] = "TarnSocketSink";

// Notice messages handed to sockets, one per live socket of a thread. They sit
// in the WM_APP range below the registered-message range.
const UINT kFirstSocketMessage = WM_APP + 0x1000;
const UINT kLastSocketMessage = 0xBFFF;
// Asks the owning thread to destroy an unused window (its last socket closed
// on another thread).
const UINT kDropWindowMessage = WM_APP + 0x0FFF;

}  // namespace

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One per thread that owns sockets: created with its first socket, destroyed
// on that thread when its last socket goes. The map is locked because a socket
// may be closed (and so unregistered) from another thread.
struct SocketThreadWindow {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    COwnedCs lock;
    std::map<UINT, CAsyncSocket*> sockets;   // by notice message; guarded by lock
    UINT nextMessage = kFirstSocketMessage;  // guarded by lock
    long users = 0;                          // registered sockets; guarded by lock

    static std::shared_ptr<SocketThreadWindow> ForThisThread();
    void Release();
    CAsyncSocket* Find(UINT message, SOCKET handle);
};

namespace {
// The calling thread's window; reset when it is destroyed.
thread_local std::shared_ptr<SocketThreadWindow>* t_window = nullptr;

bool RegisterSinkClass(HINSTANCE instance) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = SocketWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kSinkClassName;
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void DestroyThreadWindow(SocketThreadWindow* w) {
    SetWindowLongPtrA(w->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(w->hwnd);
    w->hwnd = nullptr;
    if (t_window) {
        delete t_window;   // drops this thread's hold; the caller holds another
        t_window = nullptr;
    }
}
}  // namespace

std::shared_ptr<SocketThreadWindow> SocketThreadWindow::ForThisThread() {
    if (t_window && *t_window && (*t_window)->hwnd)
        return *t_window;
    HINSTANCE instance = ThisModuleHandle();
    if (!RegisterSinkClass(instance))
        return nullptr;
    std::shared_ptr<SocketThreadWindow> w(new (std::nothrow) SocketThreadWindow);
    if (!w)
        return nullptr;
    w->threadId = GetCurrentThreadId();
    w->hwnd = CreateWindowExA(0, kSinkClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!w->hwnd)
        return nullptr;
    SetWindowLongPtrA(w->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
    delete t_window;
    t_window = new (std::nothrow) std::shared_ptr<SocketThreadWindow>(w);
    if (!t_window) {
        SetWindowLongPtrA(w->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(w->hwnd);
        return nullptr;
    }
    return w;
}

void SocketThreadWindow::Release() {
    bool unused;
    {
        CScopedCs guard(lock.Get());
        unused = --users == 0;
    }
    if (!unused)
        return;
    if (GetCurrentThreadId() == threadId)
        DestroyThreadWindow(this);
    else
        PostMessageA(hwnd, kDropWindowMessage, 0, 0);   // fails harmlessly when the thread is gone
}

CAsyncSocket* SocketThreadWindow::Find(UINT message, SOCKET handle) {
    CScopedCs guard(lock.Get());
    auto it = sockets.find(message);
    if (it != sockets.end() && it->second->m_hSocket == handle)
        return it->second;
    // A notice for an accepted socket that Winsock queued under the listener's
    // message before the socket got its own.
    for (auto& entry : sockets) {
        if (entry.second->m_inheritedMessage == message && entry.second->m_hSocket == handle)
            return entry.second;
    }
    return nullptr;
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = reinterpret_cast<SocketThreadWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (w && message >= kFirstSocketMessage && message <= kLastSocketMessage) {
        CAsyncSocket* socket = w->Find(message, static_cast<SOCKET>(wParam));
        if (socket) {
            try {
                socket->Dispatch(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
            } catch (...) {
                // Nothing may leave a window procedure; the socket's own code throws nothing.
            }
        }
        return 0;   // a notice for a closed or unknown socket is dropped
    }
    if (w && message == kDropWindowMessage) {
        bool unused;
        {
            CScopedCs guard(w->lock.Get());
            unused = w->users == 0;
        }
        if (unused) {
            std::shared_ptr<SocketThreadWindow> keep = t_window ? *t_window : nullptr;
            DestroyThreadWindow(w);
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
    Close();
}

BOOL CAsyncSocket::StartUp() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

BOOL CAsyncSocket::Register(long events) {
    std::shared_ptr<SocketThreadWindow> w = SocketThreadWindow::ForThisThread();
    if (!w) {
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    UINT message = 0;
    {
        CScopedCs guard(w->lock.Get());
        const UINT span = kLastSocketMessage - kFirstSocketMessage + 1;
        for (UINT tries = 0; tries < span && message == 0; ++tries) {
            UINT candidate = w->nextMessage;
            w->nextMessage = candidate == kLastSocketMessage ? kFirstSocketMessage : candidate + 1;
            if (w->sockets.find(candidate) == w->sockets.end())
                message = candidate;
        }
        if (message == 0) {
            WSASetLastError(WSAEMFILE);
            return FALSE;
        }
        w->sockets[message] = this;
        ++w->users;
    }
    // Notices still queued from an earlier socket that had this number belong
    // to nobody now.
    MSG stale;
    while (PeekMessageA(&stale, w->hwnd, message, message, PM_REMOVE)) {
    }
    m_window = w;
    m_message = message;
    if (WSAAsyncSelect(m_hSocket, w->hwnd, message, events) != 0) {
        int error = WSAGetLastError();
        Unregister();
        WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

void CAsyncSocket::Unregister() {
    if (!m_window)
        return;
    std::shared_ptr<SocketThreadWindow> w = std::move(m_window);
    {
        CScopedCs guard(w->lock.Get());
        auto it = w->sockets.find(m_message);
        if (it != w->sockets.end() && it->second == this)
            w->sockets.erase(it);
    }
    m_message = 0;
    m_inheritedMessage = 0;
    w->Release();
}

BOOL CAsyncSocket::AsyncSelect(long events) {
    if (m_hSocket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (!m_window)
        return Register(events);
    return WSAAsyncSelect(m_hSocket, m_window->hwnd, m_message, events) == 0;
}

BOOL CAsyncSocket::Create(UINT port, int type, long events, const char* address) {
    if (m_hSocket != INVALID_SOCKET) {
        WSASetLastError(WSAEISCONN);
        return FALSE;
    }
    SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET)
        return FALSE;
    m_hSocket = s;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && *address) {
        if (inet_pton(AF_INET, address, &local.sin_addr) != 1) {
            Close();
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || !Register(events)) {
        int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* host, UINT port) {
    if (!host || m_hSocket == INVALID_SOCKET) {
        WSASetLastError(host ? WSAENOTSOCK : WSAEINVAL);
        return FALSE;
    }
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET, host, &peer.sin_addr) != 1) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int error = getaddrinfo(host, nullptr, &hints, &found);
        if (error != 0 || !found) {
            WSASetLastError(error ? error : WSAHOST_NOT_FOUND);
            return FALSE;
        }
        peer.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    return connect(m_hSocket, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0;
}

BOOL CAsyncSocket::Listen(int backlog) {
    return listen(m_hSocket, backlog) == 0;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& connected, SOCKADDR* address, int* addressLength) {
    if (connected.m_hSocket != INVALID_SOCKET) {
        WSASetLastError(WSAEISCONN);
        return FALSE;
    }
    SOCKET s = accept(m_hSocket, address, addressLength);
    if (s == INVALID_SOCKET)
        return FALSE;
    connected.m_hSocket = s;
    if (m_window && m_window->threadId == GetCurrentThreadId())
        connected.m_inheritedMessage = m_message;
    if (!connected.Register(kAllEvents)) {
        int error = WSAGetLastError();
        connected.Close();
        WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

int CAsyncSocket::Send(const void* data, int length, int flags) {
    return send(m_hSocket, static_cast<const char*>(data), length, flags);
}

int CAsyncSocket::Receive(void* buffer, int length, int flags) {
    return recv(m_hSocket, static_cast<char*>(buffer), length, flags);
}

BOOL CAsyncSocket::ShutDown(int how) {
    return shutdown(m_hSocket, how) == 0;
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) {
        Unregister();
        return;
    }
    SOCKET s = m_hSocket;
    if (m_window)
        WSAAsyncSelect(s, m_window->hwnd, 0, 0);
    m_hSocket = INVALID_SOCKET;
    closesocket(s);
    Unregister();
}

namespace {
// The IPv4 address text and port that getpeername or getsockname gives.
BOOL AddressOf(int(WSAAPI* query)(SOCKET, sockaddr*, int*), SOCKET s, std::string& address, UINT& port) {
    sockaddr_in a = {};
    int length = sizeof(a);
    char text[INET_ADDRSTRLEN] = {};
    if (query(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        !inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text)))
        return FALSE;
    address = text;
    port = ntohs(a.sin_port);
    return TRUE;
}
}  // namespace

BOOL CAsyncSocket::GetPeerName(std::string& address, UINT& port) const {
    return AddressOf(getpeername, m_hSocket, address, port);
}

BOOL CAsyncSocket::GetSockName(std::string& address, UINT& port) const {
    return AddressOf(getsockname, m_hSocket, address, port);
}

BOOL CAsyncSocket::SetSockOpt(int option, const void* value, int length, int level) {
    return setsockopt(m_hSocket, level, option, static_cast<const char*>(value), length) == 0;
}

BOOL CAsyncSocket::GetSockOpt(int option, void* value, int* length, int level) const {
    return getsockopt(m_hSocket, level, option, static_cast<char*>(value), length) == 0;
}

BOOL CAsyncSocket::IOCtl(long command, DWORD* argument) {
    u_long value = argument ? *argument : 0;
    BOOL ok = ioctlsocket(m_hSocket, command, &value) == 0;
    if (argument)
        *argument = value;
    return ok;
}

void CAsyncSocket::Dispatch(long event, int error) {
    switch (event) {
    case FD_READ: {
        // A read notice can be stale (an earlier receive took the bytes); call
        // only when bytes wait or an error came, as the class library does.
        DWORD pending = 0;
        if (error == 0 && !IOCtl(FIONREAD, &pending))
            error = WSAGetLastError();
        if (pending != 0 || error != 0)
            OnReceive(error);
        break;
    }
    case FD_WRITE: OnSend(error); break;
    case FD_OOB: OnOutOfBandData(error); break;
    case FD_ACCEPT: OnAccept(error); break;
    case FD_CONNECT: OnConnect(error); break;
    case FD_CLOSE: OnClose(error); break;
    default: break;
    }
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
