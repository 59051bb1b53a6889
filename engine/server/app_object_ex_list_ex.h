// The ordered child list of an engine node. It does not own the children:
// each parent deletes its children itself, after RemoveAll.
#pragma once

#include <vector>

#include "engine/server/app_object_ex.h"

class CAppObjectExListEx {
public:
    CAppObjectExListEx() = default;
    ~CAppObjectExListEx() = default;   // embedded in its parent
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) { RunDeletingDestructor(this, flags); }
    CAppObjectExListEx(const CAppObjectExListEx&) = delete;
    CAppObjectExListEx& operator=(const CAppObjectExListEx&) = delete;

    // A null node is not added.
    void Add(CAppObjectEx* node);
    // Start of every child in insertion order, whatever each returns; the
    // AND of their results. Then started = 1.
    BOOL StartAll();
    // started = 0; Stop of every child from the last to the first; the AND.
    BOOL StopAll();
    // Forgets the children without touching them.
    void RemoveAll() { m_children.clear(); }

    int Count() const { return static_cast<int>(m_children.size()); }
    CAppObjectEx* At(int i) const { return i >= 0 && i < Count() ? m_children[i] : nullptr; }
    BOOL IsStarted() const { return m_started; }

private:
    BOOL m_started = FALSE;
    std::vector<CAppObjectEx*> m_children;
};
