#include "engine/events/listening_thread.h"

#include <algorithm>

#include "engine/wire/base_socket.h"
#include "runtime/reports/system_message.h"

CListeningThread::~CListeningThread() {
    // ExitInstance has run on the thread; nothing is left unless it never ran.
    delete m_listening;
}

int CListeningThread::ExitInstance() {
    StopListening();
    return CBaseThread2::ExitInstance();
}

BOOL CListeningThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case kListenMessage:
        StartListening();
        return TRUE;
    case kStopMessage:
        StopListening();
        return TRUE;
    case kAcceptMessage:
        OnAcceptMessage(static_cast<int>(wParam));
        return TRUE;
    case kClosedMessage:
        OnSocketClosed(reinterpret_cast<CBaseSocket*>(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void CListeningThread::StartListening() {
    StopListening();
    m_listening = new CListeningSocket();
    const int port = GetPort();
    OnListenChanged(1, port);
    if (!m_listening->Listen(port, kAcceptMessage)) OnError(WSAGetLastError());
    // A failed socket stays until the next stop; it accepts nothing.
}

void CListeningThread::StopListening() {
    if (m_listening) {
        OnListenChanged(0, m_listening->GetPort());
        delete m_listening;
        m_listening = nullptr;
    }
    std::vector<CBaseSocket*> connections;
    connections.swap(m_connections);
    for (CBaseSocket* socket : connections) DeleteSocket(socket);
}

void CListeningThread::OnAcceptMessage(int error) {
    if (error != 0) {
        OnError(error);
        return;
    }
    // One notice may stand for many waiting connections: take them all, so a
    // burst does not sit in the short listen backlog (its overflow waits for
    // the peer's SYN retransmission). A full round yields to the other thread
    // messages and carries on from a notice of its own.
    for (int taken = 0; m_listening; ++taken) {
        if (taken == kAcceptsPerNotice) {
            ::PostThreadMessageA(GetCurrentThreadId(), kAcceptMessage, 0, 0);
            return;
        }
        if (!AcceptOne(taken == 0)) return;
    }
}

bool CListeningThread::AcceptOne(bool first) {
    CBaseSocket* socket = CreateSocket(kClosedMessage);
    if (!socket) return false;
    if (!m_listening->Accept(*socket)) {
        // Nothing more waiting ends the round quietly; the round's first
        // accept reports every failure, as a single accept does.
        const int error = WSAGetLastError();
        if (first || error != WSAEWOULDBLOCK) OnError(error);
        DeleteSocket(socket);
        return false;
    }
    socket->OnConnected();
    m_connections.push_back(socket);
    OnConnected(socket);
    return true;
}

void CListeningThread::OnSocketClosed(CBaseSocket* socket) {
    auto found = std::find(m_connections.begin(), m_connections.end(), socket);
    if (found == m_connections.end()) return;   // already deleted, or not ours
    m_connections.erase(found);
    OnDisconnected(socket);
    DeleteSocket(socket);
}

void CListeningThread::SweepIdleSockets(DWORD seconds) {
    const DWORD now = GetTickCount();
    const DWORD limit = seconds * 1000;
    std::vector<CBaseSocket*> kept;
    std::vector<CBaseSocket*> idle;
    for (CBaseSocket* socket : m_connections)
        (now - socket->LastReceiveTick() > limit ? idle : kept).push_back(socket);
    m_connections.swap(kept);
    for (CBaseSocket* socket : idle) {
        OnTimeout(socket);
        DeleteSocket(socket);
    }
}

void CListeningThread::Log(const std::string&, const std::string&, int) {}

void CListeningThread::OnConnected(CBaseSocket* socket) {
    Log("Connected " + std::to_string(ConnectionNumber(socket)), socket->PeerText(), 0);
}

void CListeningThread::OnDisconnected(CBaseSocket* socket) {
    Log("Disconnected " + std::to_string(ConnectionNumber(socket)), socket->PeerText(), 0);
}

void CListeningThread::OnTimeout(CBaseSocket* socket) {
    Log("Timeout " + std::to_string(ConnectionNumber(socket)), socket->PeerText(), 0);
}

void CListeningThread::OnListenChanged(int listening, int port) {
    Log(std::string(listening ? "Start listening on port " : "Stop listening on port ") + std::to_string(port), "*",
        0);
}

void CListeningThread::OnError(int code) {
    Log("ERROR: " + FormatSystemMessage(static_cast<DWORD>(code)), "*", 0);
}
