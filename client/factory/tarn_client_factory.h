// The library's one client factory: starts the library (sockets, crash
// handler, process and processor set-up, codec plug-ins and tables, timer
// period, the process-wide DirectSound device, the three services), creates
// clients over those services and shuts the library down again.
//
// Init, CreateClient and Shutdown run on the host's thread and take no lock:
// the host calls them from one thread, in the order Init, clients, Shutdown.
// The getters only read pointers.
#pragma once

#include <tarn/client.h>

#include "runtime/reports/crash_report.h"
#include "runtime/plugins/dll_manager.h"
#include "runtime/app/object_block.h"
#include "runtime/tasks/task_error_handler.h"

class CFrameAllocator;
class CTarnTaskQueue;
class CTaskThreadPool;

class CTarnClientFactory : public CUnknownObject<CTarnClientFactory, ITarnClientFactory>,
                           public CTaskErrorHandler {
public:
    static REFIID Iid() { return IID_ITarnClientFactory; }

    enum : UINT {
        kTimerPeriodMs = 3,           // multimedia timer period while started
        kDefaultPoolQueueLimit = 20000,
    };

    // Plug-in search arguments of both kinds.
    static constexpr unsigned kPluginKind = 3;
    static constexpr unsigned kPluginMinVersion = 1;

    CTarnClientFactory();
    // Releases what is still stored; the plug-in managers free their lists and
    // unload nothing (Shutdown has done that).
    ~CTarnClientFactory();

    BOOL STDMETHODCALLTYPE Init(ITaskScheduler* uiQueue, ITaskQueue* workerPool,
                                IFrameAllocator* frameAllocator, IUnknown* hostObject) override;
    BOOL STDMETHODCALLTYPE CreateClient(ITarnClient** out) override;
    void STDMETHODCALLTYPE Shutdown() override;
    IUnknown* STDMETHODCALLTYPE GetHostObject() override { return m_hostObject; }
    ITaskQueue* STDMETHODCALLTYPE GetWorkerPool() override { return m_workerPool; }
    ITaskScheduler* STDMETHODCALLTYPE GetUiQueue() override { return m_uiQueue; }
    IFrameAllocator* STDMETHODCALLTYPE GetFrameAllocator() override { return m_frameAllocator; }

    // The default worker pool's error sink: a fatal error writes its text to
    // the crash report file and ends the process; others are ignored.
    void STDMETHODCALLTYPE OnTaskError(const char* what, DWORD error, BOOL fatal) override;

    CDllManager& SoundPlugins() { return m_soundPlugins; }
    CDllManager& VideoPlugins() { return m_videoPlugins; }

private:
    // Counted-reference assignment: AddRef the new, Release the old.
    template <class I>
    static void Store(I*& slot, I* value) {
        if (slot == value)
            return;
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }
    void MakeDefaultServices();

    CDllManager m_soundPlugins;
    CDllManager m_videoPlugins;
    IUnknown* m_hostObject = nullptr;
    IFrameAllocator* m_frameAllocator = nullptr;
    ITaskScheduler* m_uiQueue = nullptr;
    ITaskQueue* m_workerPool = nullptr;
    CTaskThreadPool* m_ownedWorkerPool = nullptr;
    CTarnTaskQueue* m_ownedUiQueue = nullptr;
    CFrameAllocator* m_ownedFrameAllocator = nullptr;

    // The filter and error mode the crash handler replaced, put back by
    // Shutdown so an unloaded library leaves no filter behind.
    CrashHandlerPrevious m_previousCrashHandler = {};
    bool m_crashHandlerInstalled = false;
    bool m_timerPeriodSet = false;
};
