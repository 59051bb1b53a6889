// Application protocols that can be plugged into a server's control and video
// connections: a factory makes one protocol object per socket, and the
// protocol sees the socket's messages before the socket's own handling.
// Plain abstract classes without reference counting; slot order as declared.
#pragma once

#include <windows.h>

class INetSocket;

class INetProtocol {
public:
    // A connection event; the only one sent is the login completion, with the
    // user name, the login value (u32 at +4 of the login reply) and the
    // server's protocol version.
    virtual void STDMETHODCALLTYPE OnConnectionEvent(const WCHAR* userName, UINT loginValue,
                                                     UINT protocolVersion) = 0;
    // 0 lets the connection go on; any other value closes it with that reason.
    virtual int STDMETHODCALLTYPE OnMessage(int type, const BYTE* payload, int length) = 0;
    // Non-zero while the protocol still has data to send.
    virtual int STDMETHODCALLTYPE IsBusy() = 0;
    // The range of message codes it may claim.
    virtual int STDMETHODCALLTYPE GetFirstCode() = 0;
    virtual int STDMETHODCALLTYPE GetLastCode() = 0;
    virtual int STDMETHODCALLTYPE HandlesCode(int code) = 0;
    // Never called by the dispatcher.
    virtual void STDMETHODCALLTYPE Reserved() = 0;
    // Called once by the dispatcher's destructor; the protocol frees itself.
    virtual void STDMETHODCALLTYPE Release() = 0;
};

class INetProtocolFactory {
public:
    // A protocol for `socket`, or NULL.
    virtual INetProtocol* STDMETHODCALLTYPE CreateProtocol(INetSocket* socket) = 0;
    // Called once by the registry's destructor.
    virtual void STDMETHODCALLTYPE Release() = 0;
};
