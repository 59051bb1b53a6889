#include "abi_shim.h"

#include "runtime/frame_allocator.h"
#include "runtime/frame_utils.h"
#include "runtime/simple_frame_buffer2.h"

#include <new>

extern "C" void* abi_new_frame_allocator(void) {
    return static_cast<IFrameAllocator*>(new (std::nothrow) CFrameAllocator);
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
