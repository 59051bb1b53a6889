/*
 * Turns a message from a recording server into a stored record and answers it. HandleMessage
 * checks the header, then the addressee, and only then stores and replies, so a refused message
 * leaves the list untouched.
 */
#include "engine/events/event_socket.h"

#include "engine/events/appc_core_network_events.h"
#include "engine/wire/wire_fields.h"
#include "engine/wire/wire_messages.h"

namespace ev = wire::event;

namespace {
// A NUL-padded text field read up to its first zero byte, never beyond it.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return ReadFieldText(field, static_cast<int>(N), static_cast<int>(N));
}
}  // namespace

CEventSocket::CEventSocket(CAppcCoreNetworkEvents* events, int connectionNumber, UINT closeMessage)
    : CMsgSocket(connectionNumber, closeMessage), m_events(events), m_connectionNumber(connectionNumber) {}

CEventSocket::~CEventSocket() = default;

int CEventSocket::CheckHeader(int type, int length) {
    return type == ev::ServerEvent && length == static_cast<int>(sizeof(ev::MsgServerEvent)) ? 0 : ERROR_BAD_COMMAND;
}

int CEventSocket::HandleMessage(int type, const BYTE* payload, int length) {
    // The length must be proven before the payload is viewed as MsgServerEvent, since a shorter
    // message would be read past its end.
    if (CheckHeader(type, length) != 0) return ERROR_BAD_COMMAND;
    const ev::MsgServerEvent* event = LayoutAt<ev::MsgServerEvent>(payload);
    // Exact 8-bit comparison: an empty identity matches only an empty addressee.
    if (FieldText(event->addressee) != m_events->GetSettings()->GetIdentity())
        return ERROR_BAD_COMMAND;
    CServerEventRecord record;
    record.textA = FieldText(event->textA);
    // Taken from this connection, not from the message, so it names the peer that actually
    // connected.
    record.peerAddress = PeerText();
    record.valueA = static_cast<int>(event->valueA.Get());
    record.textB = FieldText(event->textB);
    record.textC = FieldText(event->textC);
    record.valueB = static_cast<int>(event->valueB.Get());
    record.textD = FieldText(event->textD);
    // Stored before the reply goes out: by the time a server sees the acknowledgement, the event
    // has been added and its notifier fired.
    m_events->GetEventList()->Add(record);
    ev::MsgServerEventAck ack;
    ack.zero.Set(0);
    SendNow(ev::ServerEventAck, &ack, sizeof(ack));
    return 0;
}
