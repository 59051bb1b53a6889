#include "abi_shim.h"

#include "client/tarn_client.h"
#include "runtime/frame_allocator.h"
#include "runtime/tarn_task_queue.h"
#include "runtime/task_thread_pool.h"
#include "runtime/frame_utils.h"
#include "runtime/simple_frame_buffer2.h"

#include <new>

extern "C" void* abi_new_frame_allocator(void) {
    return static_cast<IFrameAllocator*>(new (std::nothrow) CFrameAllocator);
}

namespace {
struct ClientServices {
    CFrameAllocator frames;
    CTarnTaskQueue uiQueue{nullptr};
    CTaskThreadPool pool{nullptr, 1, 100};
};
}  // namespace

extern "C" void* abi_new_client_services(void) {
    auto* services = new (std::nothrow) ClientServices;
    if (services)
        services->pool.Start();
    return services;
}

extern "C" void abi_free_client_services(void* services) {
    auto* s = static_cast<ClientServices*>(services);
    s->pool.Stop();
    delete s;
}

extern "C" void* abi_client_services_ui_queue(void* services) {
    return static_cast<ITaskScheduler*>(&static_cast<ClientServices*>(services)->uiQueue);
}

extern "C" int abi_new_client(void* services, void** out) {
    auto* s = static_cast<ClientServices*>(services);
    return CreateAndHandOver(reinterpret_cast<ITarnClient**>(out), IID_ITarnClient,
                             [s] { return new (std::nothrow) CTarnClient(&s->frames, &s->uiQueue, &s->pool); });
}

extern "C" void* abi_new_camera_buffer(void) {
    CSimpleFrameBuffer2* buffer = nullptr;
    AttachNewObject(buffer, new (std::nothrow) CSimpleFrameBuffer2);
    return static_cast<ICameraBuffer*>(buffer);
}

extern "C" void* abi_camera_buffer_store_picture(void* buffer, void* allocator, int w, int h, long long time) {
    IFrame* frame = CreateYuv420Frame(static_cast<IFrameAllocator*>(allocator), 0, time, w, h, 0);
    static_cast<CSimpleFrameBuffer2*>(static_cast<ICameraBuffer*>(buffer))->SetFrame(frame);
    if (frame)
        frame->Release();
    return frame;
}
