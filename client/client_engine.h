// How the client drives its server engine: build it over the client's
// services with the client as the outer object of its reference counts,
// start it, stop it, delete it, and reach its connections, servers and event
// listener.
//
// The engine tree (root, core, network with 16 connections and their
// cameras, audio channels, inputs, outputs and archive side, event listener)
// is not part of this build yet: CreateClientEngine gives NULL, and every
// other function treats NULL as an engine with no connections and no event
// listener. The client keeps every step in its place around these calls.
#pragma once

#include <tarn/client.h>

class CAppc;                 // the engine root
class CAppcCoreConnection;   // one server connection

// The services every engine object reads; borrowed from the factory.
struct CClientEnvironment {
    ITaskQueue* workerPool;
    ITaskScheduler* uiQueue;
    IFrameAllocator* frameAllocator;
};

CAppc* CreateClientEngine(const CClientEnvironment* environment, IUnknown* outer);
// Start: the event-listener thread starts, not yet listening; nothing connects.
void StartClientEngine(CAppc* engine);
// Stop: connections 15 down to 0 disconnect, then the event listener stops.
void StopClientEngine(CAppc* engine);
// Ends the archive timer threads with the objects.
void DeleteClientEngine(CAppc* engine);

int ClientEngineConnectionCount(CAppc* engine);
// NULL outside 0..count-1.
CAppcCoreConnection* ClientEngineConnection(CAppc* engine, int index);
ITarnServer* ClientEngineServer(CAppcCoreConnection* connection);
ITarnServerEvents* ClientEngineServerEvents(CAppc* engine);
