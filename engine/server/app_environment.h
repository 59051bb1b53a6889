// The environment block of the server engine: the client's three services,
// borrowed (the client owns them and outlives the engine). Every engine node
// keeps a pointer to the one block of its client; timers and notification
// callbacks of the engine run on its UI-thread scheduler.
#pragma once

#include <tarn/frames.h>
#include <tarn/tasks.h>

struct CAppEnvironment {
    ITaskQueue* workerPool = nullptr;
    ITaskScheduler* uiScheduler = nullptr;
    IFrameAllocator* frameAllocator = nullptr;
};
