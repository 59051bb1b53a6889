// An ICallbackEx that records the parameter (x2) of every notification it
// gets, for subscriptions on the test's own thread. Lives on the stack of a
// test; reference counts do not free it.
#pragma once

#include <windows.h>
#include <tarn/tasks.h>

#include <vector>

class CParamRecorder : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD x2, DWORD, DWORD, DWORD) override {
        params.push_back(static_cast<int>(x2));
        return 0;
    }
    std::vector<int> params;
};
