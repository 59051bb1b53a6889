// The client's event-listener thread: listens on the port of the listener
// settings and makes an event socket for each server that connects, after
// dropping connections silent for 300 s. Its log goes nowhere.
#pragma once

#include "engine/events/listening_thread.h"

class CAppcCoreNetworkEvents;

class CEventThread : public CListeningThread {
public:
    explicit CEventThread(CAppcCoreNetworkEvents* events) : m_events(events) {}
    ~CEventThread() override = default;

protected:
    int GetPort() override;
    CBaseSocket* CreateSocket(UINT closeMessage) override;
    void Log(const std::string&, const std::string&, int) override {}
    int ConnectionNumber(CBaseSocket* socket) override;
    void DeleteSocket(CBaseSocket* socket) override;

private:
    int m_nextConnection = 0;
    CAppcCoreNetworkEvents* m_events;   // borrowed
};
