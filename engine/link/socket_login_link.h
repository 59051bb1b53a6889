// What the three client connections to a server share (control, video and
// per-camera stream): creating the socket, starting the connect, the login
// steps (empty request, credentials, challenge answer, reading the reply's
// result), the protocol plug-ins and the size check ahead of the link's own
// handlers, draining a send queue, keep-alives, and the close handling that
// reports a failure to the connection's status record.
//
// Everything runs on the socket thread that created the socket.
#pragma once

#include <windows.h>

#include "engine/link/connect_params.h"
#include "engine/wire/msg_socket1.h"
#include "engine/wire/wire_catalogue.h"

class CAppProtocolHandler;
class CAppcCoreConnectionState;
class CSocketBaseBuffer;

class CSocketLoginLink : public CMsgSocket1 {
public:
    // Message numbers and sizes of one connection kind.
    struct LINK_KIND {
        int portOffset;         // added to the port text's value
        int loginRequestType;   // empty request and credentials
        int loginRequestSize;   // 60 (control) or 61 (video: with the flags byte)
        int loginResponseType;  // answer to a challenge
        int keepAliveType;
        int keepAliveSize;      // zero bytes
        bool videoFlags;        // flags with 0x80 for mode-flag bits 2 and 3
        wire::LinkKind sizes;   // whose sizes the received messages must have
    };

    // Creates the stream socket (under the process-wide socket creation lock)
    // and, when `withProtocols` is set, this socket's protocol dispatcher from
    // the connection's registry. `queue` (the send queue this link drains)
    // and `state` are borrowed.
    CSocketLoginLink(const LINK_KIND& kind, CSocketBaseBuffer* queue, CAppcCoreConnectionState* state,
                     bool withProtocols);
    virtual ~CSocketLoginLink();

    // The protocol plug-ins first (a non-zero result closes the link with
    // it), then messages of the link's catalogue with their right size go to
    // HandleLinkMessage; anything else is ignored.
    int HandleMessage(int type, const BYTE* payload, int length) override;

    // Starts the asynchronous connect to the host and the link's port. The
    // silence clock of the link starts here. A port outside 1..65534 fails
    // with WSAEINVAL (10022), an empty host with WSAHOST_NOT_FOUND (11001);
    // any other failure but WSAEWOULDBLOCK with its socket error
    // (ReportFailure).
    void Connect(const ConnectParams& params);

    // The connect has completed and the link is not closed.
    bool IsLinkConnected() const { return m_linkConnected; }
    // Tick count from which the link's silence is measured: the last receive,
    // or the connect start before any data.
    DWORD GetSilenceStartTick() const { return LastReceiveTick(); }
    // Sends the keep-alive of this link, only once it is connected.
    void SendKeepAlive();
    // Moves every whole message of the link's send queue into the socket,
    // once it is connected; until then they stay queued.
    void DrainSendQueue();

    // The link is closed with `reason`; then OnLinkClosed tells the owner.
    void Close(int reason) override;
    void OnCanSend() override;

protected:
    void OnConnect(int error) override;

    // A message the link handles, of the right size; the result as for
    // HandleMessage.
    virtual int HandleLinkMessage(int type, const BYTE* payload, int length) = 0;
    // A failure of the link that did not come through Close (connect start
    // and connect completion errors): the connection fails with it.
    virtual void ReportFailure(int error);
    // After Close; `reason` is 0 when the peer closed, which the connection
    // records as WSAECONNRESET (10054).
    virtual void OnLinkClosed(int reason);

    // Login reply with result `result`: a refusal that ends the attempt
    // returns its error; with credentials pending they are sent and 0 is
    // returned; otherwise 0 with *accepted set for result 0, or the error.
    int LoginReplyStep(DWORD result, bool* accepted);
    // Answers a 124-byte login challenge payload (credentials no longer
    // pending). The text is read as at most 47 UTF-16 units.
    void AnswerChallenge(const BYTE* payload);

    const ConnectParams& Params() const { return m_params; }
    CSocketBaseBuffer* Queue() const { return m_queue; }
    // Every protocol plug-in of this socket hears of its completed login.
    void BroadcastLogin(UINT loginValue, UINT protocolVersion);

    CAppcCoreConnectionState* const m_state;

private:
    void SendCredentials();

    const LINK_KIND& m_kind;
    CSocketBaseBuffer* m_queue;
    CAppProtocolHandler* m_handler = nullptr;   // owned; NULL on stream connections
    ConnectParams m_params;
    int m_credentialsPending = 0;   // 1 from the connect until credentials or an answer went
    bool m_linkConnected = false;
};
