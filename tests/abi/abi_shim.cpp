#include "abi_shim.h"

#include "client/factory/tarn_client.h"
#include "engine/audio/appc_core_audio.h"
#include "engine/inout/appc_core_inout.h"
#include "engine/events/appc_core_network_events.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"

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

extern "C" void* abi_client_services_frames(void* services) {
    return static_cast<IFrameAllocator*>(&static_cast<ClientServices*>(services)->frames);
}

extern "C" void* abi_new_pcm_frame(void* allocator, int channel, long long time, int rate, int samples) {
    IFrame* frame = CreatePcmFrame(static_cast<IFrameAllocator*>(allocator), channel, time, rate, samples);
    if (frame) {
        short* pcm = reinterpret_cast<short*>(frame->GetData());
        for (int i = 0; i < samples; ++i)
            pcm[i] = static_cast<short>((i % 40) * 100 - 2000);
    }
    return frame;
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

namespace {
struct InoutAudioOwner {
    CAppcCoreAudio audio{nullptr, nullptr, nullptr, nullptr};
    CAppcCoreInout inout{nullptr, nullptr, nullptr, nullptr};
};
}  // namespace

extern "C" void abi_new_inout_audio(AbiInoutAudio* out) {
    InoutAudioOwner* owner = new InoutAudioOwner;
    CAudioChannelStatus* channel = owner->audio.GetChannel(3)->GetStatus();
    channel->SetName("Hall");
    channel->SetPresent(1);
    channel->SetStatus(1, 0);
    CInputStatus* input = owner->inout.GetInput(2)->GetStatus();
    input->SetName("Door");
    input->SetPresent(1);
    input->SetAlarm(1);
    COutputStatus* output = owner->inout.GetOutput(5)->GetStatus();
    output->SetName("Siren");
    output->SetPresent(1);
    output->SetOn(1);
    out->audioChannel = static_cast<ITarnAudioChannel*>(owner->audio.GetChannel(3));
    out->input = static_cast<ITarnInput*>(owner->inout.GetInput(2));
    out->output = static_cast<ITarnOutput*>(owner->inout.GetOutput(5));
    out->owner = owner;
}

extern "C" void abi_delete_inout_audio(AbiInoutAudio* objects) {
    delete static_cast<InoutAudioOwner*>(objects->owner);
}

extern "C" void* abi_new_server_events(void) {
    CAppcCoreNetworkEvents* events = new CAppcCoreNetworkEvents(nullptr);
    events->Start();
    CServerEventRecord record;
    record.textA = "A";
    record.peerAddress = "10.0.0.1";
    record.valueA = 7;
    record.textB = "B";
    record.textC = "C";
    record.valueB = -2;
    record.textD = "D";
    events->GetEventList()->Add(record);
    return static_cast<ITarnServerEvents*>(events);
}

extern "C" void abi_delete_server_events(void* events) {
    CAppcCoreNetworkEvents* object = static_cast<CAppcCoreNetworkEvents*>(static_cast<ITarnServerEvents*>(events));
    object->Stop();
    CAppObjectEx::DeleteNode(object);
}
