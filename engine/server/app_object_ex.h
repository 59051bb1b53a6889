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

#include "engine/server/block_unknown.h"
#include "runtime/app/object_block.h"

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

// A node: the primary table, then the interface's table and the block
// (CBlockUnknown), then the active flag. Derived declares, at its own place in the primary table,
// `NonDelegatingQueryInterface` (usually answered by AnswerNodeQuery) and
// calls EndConstruction() last in its constructor.
template <class Derived, class Interface>
class CAppObjectExT : public CAppObjectEx, public CBlockUnknown<Derived, Interface> {
    typedef CBlockUnknown<Derived, Interface> Side;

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
    HRESULT AnswerNodeQuery(REFIID own, REFIID iid, void** out) { return Side::AnswerQuery(own, iid, out); }

    // Start and Stop of a container node over its CAppObjectExListEx: the
    // children, then the active flag; Stop the other way round.
    template <class List>
    BOOL StartContainer(List& children) {
        BOOL result = children.StartAll();
        m_active = TRUE;
        return result;
    }
    template <class List>
    BOOL StopContainer(List& children) {
        m_active = FALSE;
        return children.StopAll();
    }

    BOOL m_active = FALSE;   // 1 between Start and Stop
};
