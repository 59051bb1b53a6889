// A message socket that protocol plug-ins can send through (INetSocket); the
// base of the control and video connection sockets.
#pragma once

#include "engine/wire/msg_socket.h"
#include "engine/wire/net_socket.h"

class CMsgSocket1 : public CMsgSocket, public INetSocket {
public:
    CMsgSocket1(int closeParameter, UINT closeMessage);

    using CMsgSocket::Send;
    // CMsgSocket::Send, then a flush request.
    void STDMETHODCALLTYPE Send(int type, const void* data, int length) override;
    void STDMETHODCALLTYPE WantSendReady() override;
    int STDMETHODCALLTYPE GetPendingBytes() override;

    INetSocket* GetNetSocket() { return this; }

protected:
    ~CMsgSocket1() = default;
};
