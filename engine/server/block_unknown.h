// IUnknown over an object block, for the engine's objects that are never
// freed by Release (the nodes and the timer and callback proxies, which live
// inside their owners): counts go to the outer object when one is set;
// QueryInterface goes there while delegateToOuter is set and otherwise to
// Derived's NonDelegatingQueryInterface. These overriders live in the class
// whose primary base is Interface, so they add no slot to any other table.
#pragma once

#include <tarn/tarn_com.h>

#include "runtime/app/object_block.h"

template <class Derived, class Interface>
class CBlockUnknown : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (m_block.outer && m_block.delegateToOuter) return m_block.outer->QueryInterface(iid, out);
        return static_cast<Derived*>(this)->NonDelegatingQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (m_block.outer) return m_block.outer->AddRef();
        return static_cast<ULONG>(InterlockedIncrement(&m_block.refCount));
    }
    // deleteOnRelease is 0: the count only falls.
    ULONG STDMETHODCALLTYPE Release() override {
        if (m_block.outer) return m_block.outer->Release();
        return static_cast<ULONG>(InterlockedDecrement(&m_block.refCount));
    }
    LONG RefCount() const { return m_block.refCount; }

protected:
    CBlockUnknown() = default;
    ~CBlockUnknown() = default;

    // IUnknown and `own` answer with this interface (one reference).
    HRESULT AnswerQuery(REFIID own, REFIID iid, void** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIidBytes(iid, IID_IUnknown) && !IsEqualIidBytes(iid, own)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

    CObjectBlock m_block;
};
