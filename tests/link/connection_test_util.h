// Helpers shared by the connection tests.
#pragma once

#include <windows.h>
#include <tarn/tasks.h>
#include <vector>

#include "afx/afx_sync.h"

// An ICallbackEx that records the parameter (a5) of every call made to it.
// Lives on the stack of a test; reference counts are not used to free it.
class CRecordingCallback : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD a5, DWORD, DWORD, DWORD) override {
        CCriticalSectionLock hold(m_lock);
        m_params.push_back(static_cast<int>(a5));
        return 0;
    }

    std::vector<int> Params() {
        CCriticalSectionLock hold(m_lock);
        return m_params;
    }
    size_t Count() {
        CCriticalSectionLock hold(m_lock);
        return m_params.size();
    }
    void Clear() {
        CCriticalSectionLock hold(m_lock);
        m_params.clear();
    }

private:
    volatile LONG m_refs = 0;
    CCriticalSection m_lock;
    std::vector<int> m_params;
};
