// One connection a recording server opened to the client's event port: a
// message socket that accepts only server events (message 1 of 396 bytes)
// addressed to the listener's identity, stores each in the event list and
// acknowledges it. Anything else closes the connection with 22 without an
// answer; a wrong header closes it as soon as its 8 bytes are in, so a peer
// cannot make the client buffer a large payload first.
//
// Made, run and deleted on the event thread.
#pragma once

#include "engine/wire/msg_socket.h"

class CAppcCoreNetworkEvents;

class CEventSocket : public CMsgSocket {
public:
    CEventSocket(CAppcCoreNetworkEvents* events, int connectionNumber, UINT closeMessage);
    ~CEventSocket();

    int HandleMessage(int type, const BYTE* payload, int length) override;
    int CheckHeader(int type, int length) override;

    int ConnectionNumber() const { return m_connectionNumber; }

private:
    CAppcCoreNetworkEvents* m_events;   // borrowed
    int m_connectionNumber;
};
