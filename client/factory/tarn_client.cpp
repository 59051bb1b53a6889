#include "client/factory/tarn_client.h"

#include <new>

#include "afx/module_state.h"
#include "client/archive_map/arch_browser_map_link.h"
#include "client/archive_map/tarn_arch_map_view.h"
#include "client/avi/avi_frame_writer_ex.h"
#include "client/player/tarn_player.h"
#include "client/window/tarn_view.h"
#include "engine/server/appc.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core_network.h"
#include "engine/events/appc_core_network_events.h"

namespace {

// The network's event node is the library's listener unless an engine seam
// put another node there (tests); only the listener has the host interface.
ITarnServerEvents* ServerEventsOf(CAppObjectEx* events) {
    auto* listener = dynamic_cast<CAppcCoreNetworkEvents*>(events);
    return listener ? static_cast<ITarnServerEvents*>(listener) : nullptr;
}

}  // namespace

CTarnClient::CTarnClient(IFrameAllocator* frameAllocator, ITaskScheduler* uiQueue, ITaskQueue* workerPool) {
    // m_soundPlayer is built by now, its sound thread suspended until a
    // channel is added.
    CModuleStateGuard moduleState;
    m_environment.workerPool = workerPool;
    m_environment.uiScheduler = uiQueue;
    m_environment.frameAllocator = frameAllocator;
    // The whole tree: 16 connections with their parts. Its reference counts
    // go to this client.
    m_engine = new (std::nothrow) CAppc(&m_environment, this);
    // The event-listener thread starts, not listening; nothing connects.
    if (m_engine)
        m_engine->Start();
}

CTarnClient::~CTarnClient() {
    // The engine's stop and delete may count references on this client,
    // whose count is 0 now: the object must not be deleted a second time.
    m_block.deleteOnRelease = FALSE;
    {
        CModuleStateGuard moduleState;
        if (m_engine) {
            // Connections 15 down to 0 disconnect, then the event listener stops.
            m_engine->Stop();
            // The archive timer threads end with their objects.
            CAppObjectEx::DeleteNode(m_engine);
            m_engine = nullptr;
        }
    }
    // m_soundPlayer goes after this body and ends the sound thread.
}

CAppcCoreNetwork* CTarnClient::Network() const {
    CAppcCore* core = m_engine ? m_engine->GetCore() : nullptr;
    return core ? core->GetNetwork() : nullptr;
}

BOOL STDMETHODCALLTYPE CTarnClient::CreateVideoView(ITarnVideoView** out, HWND parent, LONG displayType,
                                                    HBITMAP icons) {
    CModuleStateGuard moduleState;
    CAppcCore* core = m_engine ? m_engine->GetCore() : nullptr;
    return CreateAndHandOver(out, IID_ITarnVideoView, [&]() -> CTarnView* {
        // The bitmap is the view's from here on, also when no view comes of it.
        CTarnView* view = new (std::nothrow) CTarnView(this, core, parent, displayType, icons);
        if (!view) {
            if (icons)
                DeleteObject(icons);
            return nullptr;
        }
        // A window that could not be made (the parent is not a window): no view.
        if (!view->HasWindow()) {
            view->DeletingDestructor(DELETE_FREE_MEMORY);
            return nullptr;
        }
        return view;
    });
}

// The view works on the archive browser of the server's connection, made
// and used on the thread of the UI queue.
BOOL STDMETHODCALLTYPE CTarnClient::CreateArchMapView(ITarnArchMapView** out, LONG server, HWND parent) {
    CModuleStateGuard moduleState;
    if (server < 0 || server >= GetServerCount())
        return FALSE;
    CAppcCoreConnection* connection = GetConnection(server);
    ITaskQueue* uiQueue = m_environment.uiScheduler;
    return CreateAndHandOver(out, IID_ITarnArchMapView, [&]() -> CTarnArchMapView* {
        if (!connection)
            return nullptr;
        std::unique_ptr<CArchBrowserMapLink> link(
            new (std::nothrow) CArchBrowserMapLink(connection->GetArchFacade().Browser()));
        if (!link)
            return nullptr;
        IArchMapBrowser* browser = link.get();
        CTarnArchMapView* view =
            new (std::nothrow) CTarnArchMapView(this, server, std::move(link), browser, uiQueue, parent);
        // A window that could not be made (the parent is not a window): no view.
        if (view && !view->HasWindow()) {
            view->DeletingDestructor(DELETE_FREE_MEMORY);
            return nullptr;
        }
        return view;
    });
}

BOOL STDMETHODCALLTYPE CTarnClient::CreateAudioPlayer(ITarnAudioPlayer** out, HWND window) {
    CModuleStateGuard moduleState;
    return CreateAndHandOver(out, IID_ITarnAudioPlayer,
                             [this, window] { return new (std::nothrow) CTarnPlayer(this, window); });
}

// The writer works on the environment's frame allocator, with a reference of
// its own; it holds none on the client.
BOOL STDMETHODCALLTYPE CTarnClient::CreateAviWriter(IAviFrameWriterEx** out) {
    CModuleStateGuard moduleState;
    IFrameAllocator* allocator = m_environment.frameAllocator;
    return CreateAndHandOver(out, IID_IAviFrameWriterEx,
                             [allocator] { return new (std::nothrow) CAviFrameWriterEx(allocator); });
}

LONG STDMETHODCALLTYPE CTarnClient::GetServerCount() {
    CModuleStateGuard moduleState;
    CAppcCoreNetwork* network = Network();
    return network ? network->GetConnectionCount() : 0;
}

CAppcCoreConnection* STDMETHODCALLTYPE CTarnClient::GetConnection(LONG index) {
    CModuleStateGuard moduleState;
    CAppcCoreNetwork* network = Network();
    if (!network || index < 0 || index >= network->GetConnectionCount())
        return nullptr;
    return network->GetConnection(index);
}

ITarnServer* STDMETHODCALLTYPE CTarnClient::GetServer(LONG index) {
    CAppcCoreConnection* connection = GetConnection(index);
    return connection ? static_cast<ITarnServer*>(connection) : nullptr;
}

ITarnServerEvents* STDMETHODCALLTYPE CTarnClient::GetServerEvents() {
    CModuleStateGuard moduleState;
    CAppcCoreNetwork* network = Network();
    return network ? ServerEventsOf(network->GetEvents()) : nullptr;
}

ITaskScheduler* STDMETHODCALLTYPE CTarnClient::GetUiQueue() {
    CModuleStateGuard moduleState;
    return m_environment.uiScheduler;
}
