#include "abi_shim.h"

#include "runtime/frame_allocator.h"

#include <new>

extern "C" void* abi_new_frame_allocator(void) {
    return static_cast<IFrameAllocator*>(new (std::nothrow) CFrameAllocator);
}
