// What a protocol plug-in sends through: the framed-message side of a
// connection socket. Every operation may be called from any thread.
#pragma once

#include <windows.h>

class INetSocket {
public:
    // Queues one framed message and wakes the socket's thread to send it.
    virtual void STDMETHODCALLTYPE Send(int type, const void* data, int length) = 0;
    // Asks for one send-ready notice once the send queue is short again.
    virtual void STDMETHODCALLTYPE WantSendReady() = 0;
    // Bytes queued and not yet written to the socket.
    virtual int STDMETHODCALLTYPE GetPendingBytes() = 0;
};
