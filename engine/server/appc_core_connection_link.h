// What the cameras need of their server connection, taken from a
// CAppcCoreConnection: its status record's protocol version and stored mode
// flags, its two send queues (messages dropped unless connected) and the
// cameras' own queues in its connection state, which the stream connections
// drain.
#pragma once

#include "engine/server/core_connection.h"

class CAppcCoreConnection;

class CAppcCoreConnectionLink final : public ICoreConnection {
public:
    explicit CAppcCoreConnectionLink(CAppcCoreConnection* connection) : m_connection(connection) {}

    ITarnServer* GetServer() override;
    int GetProtocolVersion() override;
    int GetModeFlags() override;
    void SendVideo(int type, const void* data, int length) override;
    void SendControl(int type, const void* data, int length) override;
    void SendStream(int camera, int type, const void* data, int length) override;
    // To the connection's archive browser (CArchBrowser::SetCameraMask).
    void SetArchiveCameraMask(DWORD mask) override;

private:
    CAppcCoreConnection* m_connection;
};
