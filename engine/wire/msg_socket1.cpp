/*
 * Forwards the plug-in interface to CMsgSocket and adds a flush request after each three-argument
 * Send, because queueing alone does not wake the socket's thread.
 */
#include "engine/wire/msg_socket1.h"

CMsgSocket1::CMsgSocket1(int closeParameter, UINT closeMessage) : CMsgSocket(closeParameter, closeMessage) {}

void STDMETHODCALLTYPE CMsgSocket1::Send(int type, const void* data, int length) {
    CMsgSocket::Send(type, data, length, nullptr, 0);
    RequestFlush();
}

void STDMETHODCALLTYPE CMsgSocket1::WantSendReady() {
    CMsgSocket::WantSendReady();
}

int STDMETHODCALLTYPE CMsgSocket1::GetPendingBytes() {
    return CMsgSocket::GetPendingBytes();
}
