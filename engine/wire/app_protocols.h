// A server connection's registry of protocol factories; each control or video
// socket gets its dispatcher from it when the socket is made.
#pragma once

#include <vector>
#include "afx/scoped_lock.h"
#include "engine/wire/net_protocol.h"

class CAppProtocolHandler;
class INetSocket;

class IAppProtocols {
public:
    // Adds a factory (NULL is ignored); it serves sockets created from now on.
    virtual void STDMETHODCALLTYPE Register(INetProtocolFactory* factory) = 0;
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
};

class CAppProtocols : public IAppProtocols {
public:
    CAppProtocols();
    ~CAppProtocols();   // releases every factory
    CAppProtocols(const CAppProtocols&) = delete;
    CAppProtocols& operator=(const CAppProtocols&) = delete;

    void STDMETHODCALLTYPE Register(INetProtocolFactory* factory) override;
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    // A new dispatcher for `socket`, made from every factory in registration
    // order; the caller owns it. NULL only when memory runs out.
    CAppProtocolHandler* CreateHandler(INetSocket* socket);

private:
    COwnedCs m_lock;                               // guards m_factories
    std::vector<INetProtocolFactory*> m_factories; // owned
};
