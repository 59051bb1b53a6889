// The engine tree of one client with its real cameras, decoding on a worker
// pool of four threads and allocating frames from a real frame allocator; the
// UI-thread queue runs on the test thread.
#pragma once

#include <memory>

#include "engine/server/app_environment.h"
#include "engine/server/appc.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core_network.h"
#include "engine/server/engine_seams.h"
#include "engine_test_util.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"

class CPooledEngineTree {
public:
    CPooledEngineTree() : scheduler(nullptr) {
        SetEngineSeams(CEngineSeams());
        pool.Start();
        env.uiScheduler = &scheduler;
        env.workerPool = &pool;
        env.frameAllocator = &allocator;
        appc.reset(new CAppc(&env, reinterpret_cast<ITarnClient*>(&client)));
        appc->Start();
    }
    ~CPooledEngineTree() {
        StopEngine();
        appc.reset();
        pool.Stop();
    }
    // Ends the socket threads, once; a holder of parts that hang on the
    // tree's objects calls it before letting them go.
    void StopEngine() {
        if (m_stopped) return;
        appc->Stop();
        m_stopped = true;
    }
    CAppcCoreConnection* Server(int i) { return appc->GetCore()->GetNetwork()->GetConnection(i); }

    CStandInClient client;
    CTarnTaskQueue scheduler;
    CTaskThreadPool pool{nullptr, 4, 20000};
    CFrameAllocator allocator;
    CAppEnvironment env;
    std::unique_ptr<CAppc> appc;

private:
    bool m_stopped = false;
};
