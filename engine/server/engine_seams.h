// Factories of the engine objects that other parts of the library provide
// (the server-event listener node of the network, and each connection's
// cameras, audio, inputs/outputs and archive facade). The tree calls them in
// its constructors, at the place the real objects take. A null entry gives
// the default: CAppcCoreNetworkEvents, and CAppcConnectionVideoParts (the
// cameras, audio channels and inputs/outputs; the archive facade as records only).
// Set before a client builds its engine; tests install recording stand-ins.
#pragma once

class CAppObjectEx;
class CAppcConnectionParts;
class CAppcCoreConnection;
class CAppcCoreConnectionState;
class CAppcCoreNetwork;
struct CAppEnvironment;

struct CEngineSeams {
    // The network's first child; deleted by the network through its
    // deleting destructor.
    CAppObjectEx* (*createNetworkEvents)(CAppcCoreNetwork* network, CAppEnvironment* env) = nullptr;
    // Owned (and deleted) by the connection state.
    CAppcConnectionParts* (*createConnectionParts)(CAppcCoreConnectionState* state,
                                                   CAppcCoreConnection* connection,
                                                   CAppEnvironment* env) = nullptr;
};

// Not thread-safe: set while no engine is being built.
void SetEngineSeams(const CEngineSeams& seams);
const CEngineSeams& GetEngineSeams();
