/*
 * Brings the library up, hands out clients and takes it down again. Init loads the codec plug-ins,
 * builds the codec tables from them, then fills three service slots, first from the host's
 * arguments and then with defaults for those left NULL. CreateClient passes these slots to a new
 * client, so it yields one only once they are filled. Shutdown releases the slots, destroys the
 * defaults and undoes the process-wide set-up.
 */
#include "client/factory/tarn_client_factory.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <new>
#include <vector>

#include "afx/async_socket.h"
#include "afx/module_state.h"
#include "afx/win_app.h"
#include "client/sound/global_direct_sound.h"
#include "client/factory/tarn_client.h"
#include "engine/media/codec_registry.h"
#include "runtime/plugins/cpu_setup.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/plugins/process_setup.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"

namespace {

std::vector<IDllBase*> LoadedModules(CDllManager& manager) {
    // A negative count is taken as 0, since the cast would turn it into a huge size. The list is
    // then cut to the number GetModules returns, so Init can test and pass on its size.
    std::vector<IDllBase*> modules(static_cast<size_t>(manager.GetModuleCount() > 0 ? manager.GetModuleCount() : 0));
    if (!modules.empty())
        modules.resize(static_cast<size_t>(manager.GetModules(modules.data(), static_cast<int>(modules.size()))));
    return modules;
}

}  // namespace

CTarnClientFactory::CTarnClientFactory() = default;

// After a Shutdown only the host object is left to release: Shutdown sets the three service slots
// to NULL but leaves m_hostObject alone.
CTarnClientFactory::~CTarnClientFactory() {
    if (m_workerPool)
        m_workerPool->Release();
    if (m_uiQueue)
        m_uiQueue->Release();
    if (m_frameAllocator)
        m_frameAllocator->Release();
    if (m_hostObject)
        m_hostObject->Release();
}

BOOL STDMETHODCALLTYPE CTarnClientFactory::Init(ITaskScheduler* uiQueue, ITaskQueue* workerPool,
                                                IFrameAllocator* frameAllocator, IUnknown* hostObject) {
    CModuleStateGuard moduleState;

    INITCOMMONCONTROLSEX controls = {8, 0xFF};
    InitCommonControlsEx(&controls);

    if (!CAsyncSocket::StartUp())
        return FALSE;
    AfxEnableControlContainer();

    CrashHandlerPrevious previous = InstallCrashHandler();
    // A second Init keeps what the host had before the first.
    if (!m_crashHandlerInstalled) {
        m_previousCrashHandler = previous;
        m_crashHandlerInstalled = true;
    }
    SetupProcess();
    InitPalette();
    InitCpu("kels.ini");

    m_soundPlugins.LoadFolder(m_soundPlugins.GetFolder(), "kelx_sound_*.dll", kPluginKind, kPluginMinVersion,
                              nullptr, -1);
    m_videoPlugins.LoadFolder(m_videoPlugins.GetFolder(), "kelx_video_*.dll", kPluginKind, kPluginMinVersion,
                              nullptr, -1);
    std::vector<IDllBase*> video = LoadedModules(m_videoPlugins);
    std::vector<IDllBase*> sound = LoadedModules(m_soundPlugins);
    // Both tables are built before the check below: with two video modules and no sound module,
    // Init returns FALSE with the video modules already passed on, but stores no service.
    BuildVideoCodecTable(video.data(), static_cast<int>(video.size()));
    BuildSoundCodecTable(sound.data(), static_cast<int>(sound.size()));
    // What was loaded and built stays until Shutdown.
    if (video.empty() || sound.empty())
        return FALSE;

    // A successful timeBeginPeriod needs one matching timeEndPeriod; the flag keeps a repeated
    // Init from asking twice and tells Shutdown whether there is a period to end.
    if (!m_timerPeriodSet)
        m_timerPeriodSet = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
    // Without a device sound stays silent; that does not fail the start.
    CreateGlobalDirectSound(GetDesktopWindow());

    // The host's objects go in first, because MakeDefaultServices fills only slots that are still
    // NULL.
    Store(m_hostObject, hostObject);
    Store(m_frameAllocator, frameAllocator);
    Store(m_uiQueue, uiQueue);
    Store(m_workerPool, workerPool);
    MakeDefaultServices();
    return TRUE;
}

void CTarnClientFactory::MakeDefaultServices() {
    // The owned pointer lets Shutdown destroy the object, while the slot holds a counted
    // reference. If the allocation fails both stay NULL; Init still returns TRUE and CreateClient
    // then gives no client.
    if (!m_frameAllocator && !m_ownedFrameAllocator) {
        m_ownedFrameAllocator = new (std::nothrow) CFrameAllocator();
        Store<IFrameAllocator>(m_frameAllocator, m_ownedFrameAllocator);
    }
    if (!m_uiQueue && !m_ownedUiQueue) {
        // Belongs to this thread, which must pump window messages.
        m_ownedUiQueue = new (std::nothrow) CTarnTaskQueue(nullptr);
        Store<ITaskScheduler>(m_uiQueue, m_ownedUiQueue);
    }
    if (!m_workerPool && !m_ownedWorkerPool) {
        SYSTEM_INFO system = {};
        GetSystemInfo(&system);
        // One thread per reported processor, so 8 processors give 8 threads.
        int threads = system.dwNumberOfProcessors > 0 ? static_cast<int>(system.dwNumberOfProcessors) : 1;
        m_ownedWorkerPool = new (std::nothrow) CTaskThreadPool(this, threads, kDefaultPoolQueueLimit);
        if (m_ownedWorkerPool) {
            m_ownedWorkerPool->Start();
            Store<ITaskQueue>(m_workerPool, m_ownedWorkerPool);
        }
    }
}

// TRUE says only that out was usable; the host must test *out to know whether it got a client.
BOOL STDMETHODCALLTYPE CTarnClientFactory::CreateClient(ITarnClient** out) {
    CModuleStateGuard moduleState;
    if (!out)
        return FALSE;
    *out = nullptr;
    // Without services (no successful Init) an engine would run over NULL
    // queues; the host gets no client instead.
    if (!m_frameAllocator || !m_uiQueue || !m_workerPool)
        return TRUE;
    QueryNewObject(out, new (std::nothrow) CTarnClient(m_frameAllocator, m_uiQueue, m_workerPool),
                   IID_ITarnClient);
    return TRUE;
}

void STDMETHODCALLTYPE CTarnClientFactory::Shutdown() {
    CModuleStateGuard moduleState;

    if (m_workerPool) {
        m_workerPool->Release();
        m_workerPool = nullptr;
    }
    if (m_uiQueue) {
        m_uiQueue->Release();
        m_uiQueue = nullptr;
    }
    if (m_frameAllocator) {
        m_frameAllocator->Release();
        m_frameAllocator = nullptr;
    }

    // Clients only borrow the services, so they must be gone before the defaults are destroyed
    // here.
    if (m_ownedUiQueue) {
        m_ownedUiQueue->DeletingDestructor(DELETE_FREE_MEMORY);
        m_ownedUiQueue = nullptr;
    }
    if (m_ownedWorkerPool) {
        m_ownedWorkerPool->Stop();
        m_ownedWorkerPool->DeletingDestructor(DELETE_FREE_MEMORY);
        m_ownedWorkerPool = nullptr;
    }
    if (m_ownedFrameAllocator) {
        delete m_ownedFrameAllocator;
        m_ownedFrameAllocator = nullptr;
    }

    ReleaseGlobalDirectSound();
    if (m_timerPeriodSet) {
        timeEndPeriod(kTimerPeriodMs);
        m_timerPeriodSet = false;
    }
    // The tables were built from the plug-ins' module objects, so they are emptied while those
    // DLLs are still loaded.
    ClearSoundCodecTable();
    ClearVideoCodecTable();
    m_soundPlugins.UnloadAll();
    m_videoPlugins.UnloadAll();

    if (m_crashHandlerInstalled) {
        RestoreCrashHandler(m_previousCrashHandler);
        m_crashHandlerInstalled = false;
    }
}

void STDMETHODCALLTYPE CTarnClientFactory::OnTaskError(const char* what, DWORD, BOOL fatal) {
    if (!fatal)
        return;
    WriteFatalErrorAndExit(what ? what : "");
}
