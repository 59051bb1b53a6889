#include "client/client_engine.h"

CAppc* CreateClientEngine(const CClientEnvironment*, IUnknown*) {
    return nullptr;
}

void StartClientEngine(CAppc*) {}

void StopClientEngine(CAppc*) {}

void DeleteClientEngine(CAppc*) {}

int ClientEngineConnectionCount(CAppc*) {
    return 0;
}

CAppcCoreConnection* ClientEngineConnection(CAppc*, int) {
    return nullptr;
}

ITarnServer* ClientEngineServer(CAppcCoreConnection*) {
    return nullptr;
}

ITarnServerEvents* ClientEngineServerEvents(CAppc*) {
    return nullptr;
}
