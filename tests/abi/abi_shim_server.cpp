#include "abi_shim_server.h"

#include <new>

#include "engine/server/appc_core_connection.h"

extern "C" void* abi_new_server(int index) {
    CAppcCoreConnection* connection = new (std::nothrow) CAppcCoreConnection(index, nullptr, nullptr);
    return connection ? static_cast<ITarnServer*>(connection->GetInterface()) : nullptr;
}

extern "C" void abi_delete_server(void* server) {
    CAppcCoreConnection* connection = static_cast<CAppcCoreConnection*>(static_cast<ITarnServer*>(server));
    connection->Stop();
    CAppObjectEx::DeleteNode(connection);
}
