// A message-loop thread that listens on a TCP port and owns the connections
// it accepts. Thread messages start and stop listening, report accepts and
// closed connections; everything runs on the thread.
//
// Connections that have been silent for 300 s are dropped only when a new
// connection arrives (CreateSocket of the derived thread sweeps them).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/events/listening_socket.h"
#include "runtime/tasks/base_thread2.h"

class CBaseSocket;

class CListeningThread : public CBaseThread2 {
public:
    // Thread messages.
    static const UINT kListenMessage = 0x8065;
    static const UINT kStopMessage = 0x8066;
    static const UINT kAcceptMessage = 0x8067;   // wParam: the socket error
    static const UINT kClosedMessage = 0x8068;   // wParam: the CBaseSocket that closed
    static const DWORD kIdleSeconds = 300;
    // Accepts in one round before the thread's other messages get a turn.
    static const int kAcceptsPerNotice = 64;

    CListeningThread() = default;
    ~CListeningThread() override;

    // Stop's step, on the thread, before it ends.
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // For tests: the number of accepted connections and whether a listening
    // socket exists. On the thread only.
    int ConnectionCount() const { return static_cast<int>(m_connections.size()); }
    bool HasListeningSocket() const { return m_listening != nullptr; }

protected:
    virtual int GetPort() = 0;
    // A new connection socket (not connected) whose close posts closeMessage.
    virtual CBaseSocket* CreateSocket(UINT closeMessage) = 0;
    virtual void Log(const std::string& text, const std::string& source, int value);
    virtual void OnConnected(CBaseSocket* socket);
    virtual void OnDisconnected(CBaseSocket* socket);
    virtual void OnTimeout(CBaseSocket* socket);
    virtual void OnListenChanged(int listening, int port);
    virtual void OnError(int code);

    void StartListening();
    void StopListening();
    // Accepts every connection waiting in the backlog.
    void OnAcceptMessage(int error);
    void OnSocketClosed(CBaseSocket* socket);
    // Connections whose last activity lies more than `seconds` back (32-bit
    // tick count, unsigned difference) get OnTimeout and are deleted.
    void SweepIdleSockets(DWORD seconds);
    // A connection's number for the log texts.
    virtual int ConnectionNumber(CBaseSocket*) { return 0; }
    // Deletes a connection socket made by CreateSocket.
    virtual void DeleteSocket(CBaseSocket* socket) = 0;

private:
    // One waiting connection into a new socket; false when none was taken.
    bool AcceptOne(bool first);

    CListeningSocket* m_listening = nullptr;   // owned
    std::vector<CBaseSocket*> m_connections;   // owned, in accepting order
};
