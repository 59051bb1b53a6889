// The base of every server-engine node.
//
// A node has two tables: the primary table below (Start, Stop, the deleting
// destructor, GetParent, then the class's own operations) and the table of
// its public interface (IUnknown for nodes without one). Reference counts of
// a node go to its outer object, the parent's interface (the client for the
// root), so a reference to any engine interface keeps the client alive and
// Release never frees a node: parents create and delete their children.
#pragma once

#include <tarn/tarn_com.h>

#include "runtime/object_block.h"

class CAppObjectEx {
public:
    virtual BOOL STDMETHODCALLTYPE Start() = 0;
    virtual BOOL STDMETHODCALLTYPE Stop() = 0;
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
    // The parent node; null for the root.
    virtual CAppObjectEx* STDMETHODCALLTYPE GetParent() = 0;

    // Deletes a child made with new (null is ignored).
    static void DeleteNode(CAppObjectEx* node) {
        if (node) node->DeletingDestructor(DELETE_FREE_MEMORY);
    }

protected:
    CAppObjectEx() = default;
    ~CAppObjectEx() = default;
    CAppObjectEx(const CAppObjectEx&) = delete;
    CAppObjectEx& operator=(const CAppObjectEx&) = delete;
};

// The public-interface side of a node: its table is the interface's alone
// (the IUnknown overriders live here, where the interface is the primary
// base, so they add nothing to the node's primary table), then the block.
template <class Derived, class Interface>
class CAppNodeInterface : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (m_block.outer && m_block.delegateToOuter) return m_block.outer->QueryInterface(iid, out);
        return static_cast<Derived*>(this)->NonDelegatingQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (m_block.outer) return m_block.outer->AddRef();
        return static_cast<ULONG>(InterlockedIncrement(&m_block.refCount));
    }
    // deleteOnRelease is 0 for every node: the count only falls.
    ULONG STDMETHODCALLTYPE Release() override {
        if (m_block.outer) return m_block.outer->Release();
        return static_cast<ULONG>(InterlockedDecrement(&m_block.refCount));
    }

protected:
    CAppNodeInterface() = default;
    ~CAppNodeInterface() = default;

    CObjectBlock m_block;
};

// A node: the primary table, the interface side with the block, the active
// flag. Derived declares, at its own place in the primary table,
// `NonDelegatingQueryInterface` (usually answered by AnswerNodeQuery) and
// calls EndConstruction() last in its constructor.
template <class Derived, class Interface>
class CAppObjectExT : public CAppObjectEx, public CAppNodeInterface<Derived, Interface> {
    typedef CAppNodeInterface<Derived, Interface> Side;

public:
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override {
        RunDeletingDestructor(static_cast<Derived*>(this), flags);
    }

    Interface* GetInterface() { return static_cast<Interface*>(this); }
    CObjectBlock& Block() { return Side::m_block; }
    BOOL IsActive() const { return m_active; }

protected:
    explicit CAppObjectExT(IUnknown* outer) {
        Side::m_block.outer = outer;
        Side::m_block.delegateToOuter = TRUE;
    }
    ~CAppObjectExT() = default;
    void EndConstruction() { Side::m_block.delegateToOuter = FALSE; }

    // IUnknown and `own` answer with the node's interface (one reference,
    // counted on the outer object).
    HRESULT AnswerNodeQuery(REFIID own, REFIID iid, void** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIidBytes(iid, IID_IUnknown) && !IsEqualIidBytes(iid, own)) return E_NOINTERFACE;
        *out = GetInterface();
        GetInterface()->AddRef();
        return S_OK;
    }

    BOOL m_active = FALSE;   // 1 between Start and Stop
};
