#include "engine/wire/app_protocol_handler.h"

#include "engine/wire/wire_messages.h"

CAppProtocolHandler::CAppProtocolHandler(const std::vector<INetProtocol*>& protocols) {
    for (INetProtocol* p : protocols) {
        if (!p)
            continue;
        int first = p->GetFirstCode();
        int last = p->GetLastCode();
        if (last < 1 || first < 1 || last < first) {
            m_catchAll.push_back(p);
        } else {
            // No message above the framing's highest type ever arrives, so a
            // wider range claims nothing more (and cannot grow the table without bound).
            if (last > wire::kMaxMessageType)
                last = wire::kMaxMessageType;
            for (int code = first; code <= last; ++code) {
                if (p->HandlesCode(code)) {
                    if (static_cast<size_t>(code) >= m_byCode.size())
                        m_byCode.resize(static_cast<size_t>(code) + 1, nullptr);
                    m_byCode[code] = p;   // a later protocol replaces an earlier one
                }
            }
        }
        m_all.push_back(p);
    }
}

CAppProtocolHandler::~CAppProtocolHandler() {
    for (INetProtocol* p : m_all)
        p->Release();
}

void CAppProtocolHandler::DeletingDestructor(UINT flags) {
    this->~CAppProtocolHandler();
    if (flags & 1)
        ::operator delete(this);
}

int CAppProtocolHandler::Dispatch(int type, const BYTE* payload, int length) {
    if (type >= 0 && static_cast<size_t>(type) < m_byCode.size() && m_byCode[type])
        return m_byCode[type]->OnMessage(type, payload, length);
    for (INetProtocol* p : m_catchAll)
        p->OnMessage(type, payload, length);
    return 0;
}

void CAppProtocolHandler::Broadcast(const WCHAR* userName, UINT loginValue, UINT protocolVersion) {
    for (INetProtocol* p : m_all)
        p->OnConnectionEvent(userName, loginValue, protocolVersion);
}

int CAppProtocolHandler::AnyBusy() {
    for (INetProtocol* p : m_all) {
        if (p->IsBusy())
            return 1;
    }
    return 0;
}
