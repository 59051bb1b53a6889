#include "engine/wire/app_protocols.h"

#include <new>
#include "engine/wire/app_protocol_handler.h"

CAppProtocols::CAppProtocols() = default;

CAppProtocols::~CAppProtocols() {
    for (INetProtocolFactory* f : m_factories)
        f->Release();
}

void STDMETHODCALLTYPE CAppProtocols::Register(INetProtocolFactory* factory) {
    if (!factory)
        return;
    CScopedCs guard(m_lock.Get());
    try {
        m_factories.push_back(factory);
    } catch (...) {
        // Out of memory: the factory is not kept, so it is not ours to release.
    }
}

void STDMETHODCALLTYPE CAppProtocols::DeletingDestructor(UINT flags) {
    this->~CAppProtocols();
    if (flags & 1)
        ::operator delete(this);
}

CAppProtocolHandler* CAppProtocols::CreateHandler(INetSocket* socket) {
    CScopedCs guard(m_lock.Get());
    std::vector<INetProtocol*> protocols;
    try {
        protocols.reserve(m_factories.size());
        for (INetProtocolFactory* f : m_factories)
            protocols.push_back(f->CreateProtocol(socket));
        return new CAppProtocolHandler(protocols);
    } catch (...) {
        for (INetProtocol* p : protocols) {
            if (p)
                p->Release();
        }
        return nullptr;
    }
}
