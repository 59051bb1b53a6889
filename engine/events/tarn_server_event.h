// One server event handed to the host (ITarnServerEvent): wide copies of a
// stored record's texts, immutable after construction, freed by its last
// Release. It does not change the class library's module state.
#pragma once

#include <tarn/events.h>

#include <string>

#include "engine/events/server_event_list.h"
#include "runtime/app/object_block.h"

class CTarnServerEvent : public CUnknownObject<CTarnServerEvent, ITarnServerEvent> {
public:
    static REFIID Iid() { return IID_ITarnServerEvent; }

    // Texts converted from the ANSI code page.
    explicit CTarnServerEvent(const CServerEventRecord& record);

    const WCHAR* STDMETHODCALLTYPE GetTextA() override { return m_textA.c_str(); }
    const WCHAR* STDMETHODCALLTYPE GetPeerAddress() override { return m_peerAddress.c_str(); }
    const WCHAR* STDMETHODCALLTYPE GetTextD() override { return m_textD.c_str(); }
    const WCHAR* STDMETHODCALLTYPE GetTextC() override { return m_textC.c_str(); }
    const WCHAR* STDMETHODCALLTYPE GetTextB() override { return m_textB.c_str(); }
    int STDMETHODCALLTYPE GetValueB() override { return m_valueB; }
    int STDMETHODCALLTYPE GetValueA() override { return m_valueA; }

private:
    std::wstring m_textA;
    std::wstring m_peerAddress;
    int m_valueA;
    std::wstring m_textB;
    std::wstring m_textC;
    int m_valueB;
    std::wstring m_textD;
};
