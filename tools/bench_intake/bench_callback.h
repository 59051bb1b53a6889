// A notifier subscriber for the benchmark: hands each fired frame to OnFrame.
#pragma once

#include <tarn/frames.h>
#include <tarn/tasks.h>

class CBenchCallback : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown* arg, DWORD, DWORD, DWORD, DWORD) override {
        OnFrame(static_cast<IFrame*>(arg));
        return 0;
    }
    virtual void OnFrame(IFrame* frame) = 0;
};
