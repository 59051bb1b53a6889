// An ICallbackEx that counts its calls and keeps the value word (x4) of the
// last one. Lives on the stack of a test; reference counts do not free it.
#pragma once

#include <windows.h>
#include <tarn/tasks.h>

class CCountingCallback : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD x4, DWORD) override {
        InterlockedExchange(&m_lastValue, static_cast<LONG>(x4));
        InterlockedIncrement(&m_calls);
        return 0;
    }

    LONG Calls() const { return m_calls; }
    LONG LastValue() const { return m_lastValue; }
    LONG References() const { return m_refs; }
    void Clear() { InterlockedExchange(&m_calls, 0); }

private:
    volatile LONG m_refs = 0;
    volatile LONG m_calls = 0;
    volatile LONG m_lastValue = -1;
};
