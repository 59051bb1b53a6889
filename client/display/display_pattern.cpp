/*
 * Holds the values of one screen pattern and does its own COM identity and reference counting over
 * an object block. QueryInterface, AddRef and Release forward to the block's outer object under
 * the conditions they test, and otherwise act on this object. Copies go through CopyValues, so the
 * block with its count and owner never moves between patterns. The getters for structures fill the
 * caller's storage, which must not be NULL, and return the same pointer.
 */
#include "client/display/display_pattern.h"

// {99759ECC-0124-4ABE-9EBE-AE95394D9FB6}
const IID IID_IDisplayPattern = {0x99759ECC, 0x0124, 0x4ABE, {0x9E, 0xBE, 0xAE, 0x39, 0x54, 0x9D, 0x9F, 0xB6}};

CDisplayPattern::CDisplayPattern() {
    Reset();
}

CDisplayPattern::CDisplayPattern(const CDisplayPattern& other) : IDisplayPattern() {
    CopyValues(other);
}

CDisplayPattern& CDisplayPattern::operator=(const CDisplayPattern& other) {
    if (this != &other)
        CopyValues(other);
    return *this;
}

void CDisplayPattern::CopyValues(const CDisplayPattern& other) {
    // The object block stays this object's own.
    m_icon = other.m_icon;
    m_columns = other.m_columns;
    m_rows = other.m_rows;
    m_name = other.m_name;
    m_panel = other.m_panel;
    m_areas = other.m_areas;
    m_sidebar[0] = other.m_sidebar[0];
    m_sidebar[1] = other.m_sidebar[1];
}

void CDisplayPattern::Reset() {
    m_icon = 0;
    m_columns = 1;
    m_rows = 1;
    m_name = "L1";
    SetRectEmpty(&m_panel);
    m_sidebar[0] = 0;
    m_sidebar[1] = 0;
    m_areas.clear();
    RECT whole = {0, 0, 1, 1};
    m_areas.push_back(whole);
}

BOOL CDisplayPattern::AddArea(const RECT& area) {
    if (m_areas.size() >= kMaxAreas)
        return FALSE;
    m_areas.push_back(area);
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CDisplayPattern::QueryInterface(REFIID iid, void** out) {
    // An outer object alone is not enough here, unlike in AddRef and Release: with delegateToOuter
    // off this object answers the query itself, while the references still go to the outer object.
    if (m_block.outer && m_block.delegateToOuter)
        return m_block.outer->QueryInterface(iid, out);
    return NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CDisplayPattern::AddRef() {
    if (m_block.outer)
        return m_block.outer->AddRef();
    return static_cast<ULONG>(InterlockedIncrement(&m_block.refCount));
}

ULONG STDMETHODCALLTYPE CDisplayPattern::Release() {
    if (m_block.outer)
        return m_block.outer->Release();
    // The count is kept in a local because the object may already be gone when it is returned.
    LONG count = InterlockedDecrement(&m_block.refCount);
    // Without deleteOnRelease a count of zero destroys nothing, as a pattern held by value needs:
    // its container ends its life.
    if (count == 0 && m_block.deleteOnRelease) {
        // No deleting destructor in this table: the owner frees it, or it
        // frees itself.
        if (m_block.owner)
            m_block.owner->Destroy(this);
        else
            delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CDisplayPattern::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, IID_IDisplayPattern)) {
        *out = static_cast<IDisplayPattern*>(this);
        // Goes through AddRef, so the reference is charged to the outer object when there is one.
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

SIZE* STDMETHODCALLTYPE CDisplayPattern::GetLattice(SIZE* out) {
    out->cx = m_columns;
    out->cy = m_rows;
    return out;
}

RECT* STDMETHODCALLTYPE CDisplayPattern::GetPanel(RECT* out) {
    *out = m_panel;
    return out;
}

int STDMETHODCALLTYPE CDisplayPattern::GetAreaCount() {
    return static_cast<int>(m_areas.size());
}

RECT* STDMETHODCALLTYPE CDisplayPattern::GetArea(RECT* out, int index) {
    if (index < 0 || index >= static_cast<int>(m_areas.size()))
        SetRectEmpty(out);
    else
        *out = m_areas[static_cast<size_t>(index)];
    return out;
}

int STDMETHODCALLTYPE CDisplayPattern::GetIcon() {
    return m_icon;
}
