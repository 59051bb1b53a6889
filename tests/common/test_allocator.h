// A frame allocator for tests: forwards to a real pool, counts its own
// references, and refuses every request once told to.
#pragma once

#include <tarn/frames.h>

#include "runtime/frames/frame_allocator.h"

class CTestAllocator final : public IFrameAllocator {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    IFrame* STDMETHODCALLTYPE AllocFrame(int size) override {
        if (refuse)
            return nullptr;
        InterlockedIncrement(&handedOut);
        return pool.AllocFrame(size);
    }
    IFrame* STDMETHODCALLTYPE CreateFrameRef(IFrame* source) override {
        return refuse ? nullptr : pool.CreateFrameRef(source);
    }
    int STDMETHODCALLTYPE GetInUseCount() override { return pool.GetInUseCount(); }
    int STDMETHODCALLTYPE GetFreeCount() override { return pool.GetFreeCount(); }
    int STDMETHODCALLTYPE GetPooledBytes() override { return pool.GetPooledBytes(); }
    int STDMETHODCALLTYPE Cleanup() override {
        InterlockedIncrement(&cleanups);
        return pool.Cleanup();
    }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override {}

    CFrameAllocator pool;
    volatile LONG refs = 1;
    volatile LONG handedOut = 0;
    volatile LONG cleanups = 0;
    volatile bool refuse = false;
};

// The reference count of a frame, read by one AddRef/Release pair.
inline ULONG RefsOf(IFrame* frame) {
    frame->AddRef();
    return frame->Release();
}
