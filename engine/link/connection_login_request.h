// The last connect request of a server connection, kept so that the
// connection can connect again by itself. Guarded by the connection's lock.
#pragma once

#include "engine/link/connect_params.h"

class CAppcCoreConnection;

class CConnectionLoginRequest {
public:
    void Store(const ConnectParams& params, int word, CAppcCoreConnection* connection) {
        m_params = params;
        m_word = word;
        m_connection = connection;
    }
    // Parameters back to their defaults; nothing stored.
    void Clear() {
        m_params = ConnectParams();
        m_word = 0;
        m_connection = nullptr;
    }

    // The connection to reconnect; null when nothing is stored.
    CAppcCoreConnection* GetConnection() const { return m_connection; }
    const ConnectParams& GetParams() const { return m_params; }
    int GetWord() const { return m_word; }

private:
    int m_word = 0;   // 0 from every caller
    ConnectParams m_params;
    CAppcCoreConnection* m_connection = nullptr;
};
