// CCodecPluginEntry<Derived, Factory>: the IDllBase side of a codec plug-in's
// one global entry object, which also implements the plug-in's factory
// interface (ISoundFactory or IVideoFactory). It hands out its version object
// (kind 3, version 1) and its factory through GetInterface, answers IUnknown
// with the factory side and IDllBase with itself, and counts Initialize calls
// (on the loader's thread only). Derived adds the factory operations and
// GetName, and may hide OnFirstInitialize.
#pragma once

#include <tarn/codec_plugin.h>

#include "runtime/plugins/dll_version.h"
#include "runtime/app/object_block.h"

template <class Derived, class Factory>
class CCodecPluginEntry : public CUnknownObject<Derived, IDllBase>, public Factory {
    typedef CUnknownObject<Derived, IDllBase> Object;

public:
    explicit CCodecPluginEntry(REFIID factoryIid)
        : m_factoryIid(factoryIid), m_version(DLL_KIND_CODEC, DLL_MIN_VERSION) {}
    static REFIID Iid() { return IID_IDllBase; }

    BOOL STDMETHODCALLTYPE Initialize() override {
        if (m_initCount == 0)
            static_cast<Derived*>(this)->OnFirstInitialize();
        ++m_initCount;
        return TRUE;
    }
    void STDMETHODCALLTYPE Uninitialize() override { --m_initCount; }

    void* STDMETHODCALLTYPE GetInterface(REFIID iid) override {
        if (IsEqualIidBytes(iid, IID_IDllVersion))
            return static_cast<IDllVersion*>(&m_version);
        if (IsEqualIidBytes(iid, m_factoryIid))
            return static_cast<Factory*>(this);
        return nullptr;
    }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, m_factoryIid))
            *out = static_cast<Factory*>(this);
        else if (IsEqualIidBytes(iid, IID_IDllBase))
            *out = static_cast<IDllBase*>(this);
        else
            return E_NOINTERFACE;
        Object::AddRef();
        return S_OK;
    }

    // One final IUnknown for both sides: the factory side's slots reach the
    // object's counting and QueryInterface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Object::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Object::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Object::Release(); }

    int InitCount() const { return m_initCount; }

protected:
    // Runs in the first Initialize.
    void OnFirstInitialize() {}

private:
    const IID& m_factoryIid;
    int m_initCount = 0;
    CDllVersion m_version;
};
