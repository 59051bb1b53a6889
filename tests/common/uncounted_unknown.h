// IUnknown's three operations for an object its test or benchmark owns and
// outlives every holder: it answers no interface and counts no references.
#pragma once

#include <windows.h>

template <class Interface>
class CUncountedUnknown : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};
