// Builds the library's task and notifier objects for the C test program,
// which reaches them only through their tables.
#include "runtime/notify/notify.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"

extern "C" {

// A pool with its first reference; started when `start` is set.
void* AbiCreatePool(int threads, unsigned limit, int start) {
    CTaskThreadPool* pool = nullptr;
    AttachNewObject(pool, new CTaskThreadPool(nullptr, threads, limit));
    if (start)
        pool->Start();
    return static_cast<ITaskQueue*>(pool);
}

void AbiStopPool(void* queue) {
    static_cast<CTaskThreadPool*>(static_cast<ITaskQueue*>(queue))->Stop();
}

// The UI-thread queue of the calling thread, with its first reference.
void* AbiCreateUiQueue(void) {
    CTarnTaskQueue* queue = new CTarnTaskQueue(nullptr);
    queue->Block().deleteOnRelease = TRUE;
    queue->AddRef();
    return static_cast<ITaskScheduler*>(queue);
}

// A notifier, with its first reference, handed out as INotify.
void* AbiCreateNotify(void) {
    CNotify* notify = nullptr;
    AttachNewObject(notify, new CNotify);
    return static_cast<INotify*>(notify);
}

void AbiFireValue(void* notify, int value) {
    static_cast<CNotify*>(static_cast<INotify*>(notify))->FireValue(value);
}

}  // extern "C"
