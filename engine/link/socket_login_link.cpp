/*
 * Carries a server link from connect to login and then through sending and closing. Connect starts
 * an asynchronous connect; OnConnect sends an empty login request, and the server's next login
 * message decides the path: a challenge is answered by AnswerChallenge, a reply makes
 * LoginReplyStep send the credentials. The pending flag tracks which step is due, and
 * m_linkConnected holds back keep-alives and queued messages until the connect completes. Failures
 * end in the connection's status record.
 */
#include "engine/link/socket_login_link.h"

#include <cstring>

#include "engine/wire/app_protocol_handler.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/login_answer.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/wire/wire_messages.h"
#include "runtime/settings/text_utils.h"

CSocketLoginLink::CSocketLoginLink(const LINK_KIND& kind, CSocketBaseBuffer* queue,
                                   CAppcCoreConnectionState* state, bool withProtocols)
    : CMsgSocket1(0, 0), m_state(state), m_kind(kind), m_queue(queue) {
    CreateStreamSocket();   // a failure shows as the connect's error
    if (withProtocols) m_handler = m_state->GetProtocols().CreateHandler(GetNetSocket());
}

CSocketLoginLink::~CSocketLoginLink() {
    if (m_handler) m_handler->DeletingDestructor(1);   // bit 0: free the memory too
}

// Plug-ins see each message before the size check, and one that returns non-zero stops it from
// reaching the link's own handlers.
int CSocketLoginLink::HandleMessage(int type, const BYTE* payload, int length) {
    if (m_handler) {
        int result = m_handler->Dispatch(type, payload, length);
        if (result != 0) return result;
    }
    // A handled number with another size is ignored, as is every number the
    // link does not handle.
    if (wire::CheckReceived(m_kind.sizes, type, payload, length) != wire::kReceiveOk) return 0;
    return HandleLinkMessage(type, payload, length);
}

void CSocketLoginLink::ReportFailure(int error) {
    m_state->GetStatus().SetFailed(error);
}

void CSocketLoginLink::OnLinkClosed(int reason) {
    m_state->GetStatus().SetFailed(reason != 0 ? reason : WSAECONNRESET);
}

void CSocketLoginLink::BroadcastLogin(UINT loginValue, UINT protocolVersion) {
    if (m_handler) m_handler->Broadcast(WidenString(m_params.user).c_str(), loginValue, protocolVersion);
}

void CSocketLoginLink::Connect(const ConnectParams& params) {
    // Kept as a copy because the login steps read the parameters later, after this call has
    // returned.
    m_params = params;
    // The link's silence counts from here, so a server slower than one tick
    // to accept or to answer is not taken for a dead one.
    SetLastReceiveTick(GetTickCount());
    unsigned port = 0;
    if (!GetLinkPort(m_params, m_kind.portOffset, &port)) {
        ReportFailure(WSAEINVAL);
        return;
    }
    if (m_params.host.empty()) {
        // The resolver would take an empty name for this machine.
        ReportFailure(WSAHOST_NOT_FOUND);
        return;
    }
    // WSAEWOULDBLOCK is the normal result of a non-blocking connect; its outcome arrives in
    // OnConnect.
    if (!CAsyncSocket::Connect(m_params.host.c_str(), port)) {
        int error = GetLastError();
        if (error != WSAEWOULDBLOCK) ReportFailure(error);
    }
}

void CSocketLoginLink::OnConnect(int error) {
    if (error != 0) {
        ReportFailure(error);
        return;
    }
    m_linkConnected = true;
    m_credentialsPending = 1;
    // Sized for the longer video request (61 bytes); a control link sends the first 60.
    BYTE empty[sizeof(wire::video::MsgLoginRequest)] = {};
    SendNow(m_kind.loginRequestType, empty, m_kind.loginRequestSize);
}

void CSocketLoginLink::SendCredentials() {
    m_credentialsPending = 0;
    wire::video::MsgLoginRequest request = {};
    BuildLoginCredentials(m_params, reinterpret_cast<BYTE*>(&request.credentials));
    request.flags = static_cast<BYTE>(VideoLoginFlags(m_params));   // sent on video links only
    SendNow(m_kind.loginRequestType, &request, m_kind.loginRequestSize);
}

void CSocketLoginLink::AnswerChallenge(const BYTE* payload) {
    m_credentialsPending = 0;
    wire::LoginResponseLayout response;
    DWORD flags = m_kind.videoFlags ? VideoLoginFlags(m_params) : ControlLoginFlags(m_params);
    BuildLoginResponse(m_params, ReadChallengeText(payload), flags, reinterpret_cast<BYTE*>(&response));
    SendNow(m_kind.loginResponseType, &response, sizeof(response));
}

// The order of the tests matters: a hard refusal ends the attempt even with credentials pending,
// and a result of 0 to the empty request sends the credentials instead of counting as a login.
int CSocketLoginLink::LoginReplyStep(DWORD result, bool* accepted) {
    *accepted = false;
    if (IsHardLoginRefusal(result)) return LoginResultError(result);
    if (m_credentialsPending) {
        SendCredentials();
        return 0;
    }
    if (result == wire::kLoginAccepted) {
        *accepted = true;
        return 0;
    }
    return LoginResultError(result);
}

void CSocketLoginLink::SendKeepAlive() {
    if (!m_linkConnected) return;
    const BYTE zeros[4] = {};
    SendNow(m_kind.keepAliveType, zeros, m_kind.keepAliveSize);
}

void CSocketLoginLink::DrainSendQueue() {
    if (m_linkConnected) m_queue->DrainQueue(this);
}

void CSocketLoginLink::Close(int reason) {
    // Closing a link that is no longer open does nothing, so OnLinkClosed does not replace the
    // first reason with a later one.
    if (!IsOpen()) return;
    CMsgSocket1::Close(reason);
    m_linkConnected = false;
    OnLinkClosed(reason);
}

void CSocketLoginLink::OnCanSend() {
    // Asks for a further send-ready call while a plug-in is still busy.
    if (m_handler && m_handler->AnyBusy()) WantSendReady();
}
