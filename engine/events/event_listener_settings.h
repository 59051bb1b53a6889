// The server-event listener's settings: whether listening is enabled, the
// port (8000 unless set; used at the next listen) and the client's identity
// that events must be addressed to. Each accessor holds the record's lock:
// the host's thread writes, the event thread reads.
#pragma once

#include <string>

#include "afx/afx_sync.h"

class CEventListenerSettings {
public:
    static const int kDefaultPort = 8000;

    CEventListenerSettings() = default;
    CEventListenerSettings(const CEventListenerSettings&) = delete;
    CEventListenerSettings& operator=(const CEventListenerSettings&) = delete;

    void SetEnabled(int enabled);
    int GetEnabled();
    void SetPort(int port);
    int GetPort();
    // 8-bit text in the ANSI code page.
    void SetIdentity(const std::string& identity);
    std::string GetIdentity();

private:
    CCriticalSection m_lock;
    int m_enabled = 0;
    int m_port = kDefaultPort;
    std::string m_identity;
};
