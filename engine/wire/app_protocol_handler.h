// One socket's protocol dispatcher: the protocols its registry's factories
// made for it, by claimed message code and as catch-all listeners. Used only
// on its socket's thread; no lock.
#pragma once

#include <vector>
#include "engine/wire/net_protocol.h"

class CAppProtocolHandler {
public:
    // Builds the dispatcher from the protocols in creation order (NULL
    // entries skipped); the dispatcher owns them.
    explicit CAppProtocolHandler(const std::vector<INetProtocol*>& protocols);
    CAppProtocolHandler(const CAppProtocolHandler&) = delete;
    CAppProtocolHandler& operator=(const CAppProtocolHandler&) = delete;

    // The protocol that claimed `type` decides (its result is returned);
    // otherwise every catch-all protocol sees the message and 0 is returned.
    int Dispatch(int type, const BYTE* payload, int length);
    // Every protocol, in creation order, hears of a completed login.
    void Broadcast(const WCHAR* userName, UINT loginValue, UINT protocolVersion);
    // 1 when any protocol still has data to send.
    int AnyBusy();

    // Releases every protocol, then frees the object when bit 0 of flags is set.
    virtual void DeletingDestructor(UINT flags);

private:
    ~CAppProtocolHandler();

    std::vector<INetProtocol*> m_byCode;     // indexed by message code; NULL = unclaimed
    std::vector<INetProtocol*> m_catchAll;   // protocols without a valid code range
    std::vector<INetProtocol*> m_all;        // creation order; owned
};
