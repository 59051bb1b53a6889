/*
 * Folds the sizes and flags of a camera's views into one aggregate: the largest width, the largest
 * height, and whether any view has flag A or flag B. View calls find their entry by handle, change
 * it, and then either raise the aggregate directly or rescan the entries when it might shrink.
 * Both ways end in UpdateAggregate, which fires the notifiers for what changed and derives the
 * view mode. The private helpers take no lock and rely on the public caller holding it.
 */
#include "engine/camera/camera_state_view.h"

namespace {
// A view's handle comes from its entry's address, so m_entries must be a container whose elements
// stay in place while others are added or removed.
LONGLONG HandleOf(const VIEW_ITEM* entry) {
    return static_cast<LONGLONG>(static_cast<LONG>(reinterpret_cast<INT_PTR>(entry)));
}
}

CCameraStateView::CCameraStateView(IUnknown* outer) {
    SetOuter(outer);
    HDC screen = GetDC(nullptr);
    if (screen) {
        m_screenWidth = GetDeviceCaps(screen, HORZRES);
        m_screenHeight = GetDeviceCaps(screen, VERTRES);
        ReleaseDC(nullptr, screen);
    }
}

LONGLONG STDMETHODCALLTYPE CCameraStateView::AddView() {
    CCriticalSectionLock hold(m_lock);
    m_entries.push_back(VIEW_ITEM{0, 0, 0, 1});
    return HandleOf(&m_entries.back());
}

BOOL STDMETHODCALLTYPE CCameraStateView::RemoveView(LONGLONG view) {
    CCriticalSectionLock hold(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (HandleOf(&*it) != view)
            continue;
        // Copied because erase destroys the entry. A rescan is needed only if the entry could have
        // shaped the aggregate: with 800x600 in force, removing a 400x300 view without flags
        // changes nothing.
        VIEW_ITEM old = *it;
        m_entries.erase(it);
        if (old.flagA || old.flagB || old.width == m_width || old.height == m_height)
            Recompute();
        return TRUE;
    }
    return FALSE;
}

BOOL STDMETHODCALLTYPE CCameraStateView::SetFlagB(LONGLONG view, BOOL on) {
    return SetEntryFlag(view, on, &VIEW_ITEM::flagB);
}

BOOL STDMETHODCALLTYPE CCameraStateView::SetFlagA(LONGLONG view, BOOL on) {
    return SetEntryFlag(view, on, &VIEW_ITEM::flagA);
}

BOOL CCameraStateView::SetEntryFlag(LONGLONG view, BOOL on, int VIEW_ITEM::*flag) {
    CCriticalSectionLock hold(m_lock);
    VIEW_ITEM* entry = Find(view);
    if (!entry)
        return FALSE;
    // Reduced to 0 or 1 so that any nonzero BOOL compares equal to a flag already set.
    int v = on ? 1 : 0;
    if (v == entry->*flag)
        return TRUE;
    entry->*flag = v;
    if (!v)
        Recompute();   // another entry may still have it
    else if (flag == &VIEW_ITEM::flagA)
        UpdateAggregate(m_width, m_height, 1, m_flagB);
    else
        UpdateAggregate(m_width, m_height, m_flagA, 1);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CCameraStateView::SetSize(LONGLONG view, int width, int height) {
    CCriticalSectionLock hold(m_lock);
    VIEW_ITEM* entry = Find(view);
    if (!entry)
        return FALSE;
    if (entry->width == width && entry->height == height)
        return TRUE;
    // Both tests must see the old sizes, before the entry is overwritten. A view that supplied a
    // maximum may have shrunk, which takes a rescan; one that outgrows a maximum can raise it
    // directly. If both hold, the rescan has already counted the new size and the second update
    // finds no size change.
    bool touched = entry->width == m_width || entry->height == m_height;
    bool exceeds = width > m_width || height > m_height;
    entry->width = width;
    entry->height = height;
    if (touched)
        Recompute();
    if (exceeds)
        UpdateAggregate(width > m_width ? width : m_width, height > m_height ? height : m_height, m_flagA,
                        m_flagB);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CCameraStateView::GetFlagB() {
    CCriticalSectionLock hold(m_lock);
    return m_flagB;
}

SIZE* STDMETHODCALLTYPE CCameraStateView::GetSize(SIZE* out) {
    if (!out)
        return nullptr;
    CCriticalSectionLock hold(m_lock);
    out->cx = m_width;
    out->cy = m_height;
    return out;
}

BOOL STDMETHODCALLTYPE CCameraStateView::GetFlagA() {
    CCriticalSectionLock hold(m_lock);
    return m_flagA;
}

int STDMETHODCALLTYPE CCameraStateView::GetMode() {
    CCriticalSectionLock hold(m_lock);
    return m_mode;
}

// The mode is not derived again here; the new limits count from the next aggregate update.
void CCameraStateView::SetScreenSize(int width, int height) {
    CCriticalSectionLock hold(m_lock);
    m_screenWidth = width;
    m_screenHeight = height;
}

int CCameraStateView::EntryCount() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<int>(m_entries.size());
}

VIEW_ITEM* CCameraStateView::Find(LONGLONG view) {
    for (VIEW_ITEM& entry : m_entries)
        if (HandleOf(&entry) == view)
            return &entry;
    return nullptr;
}

void CCameraStateView::UpdateAggregate(int width, int height, int flagA, int flagB) {
    bool changed = false;
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_sizeNotify.Fire();
        changed = true;
    }
    if (flagA != m_flagA) {
        m_flagA = flagA;
        m_flagANotify.Fire();
        changed = true;
    }
    if (flagB != m_flagB) {
        m_flagB = flagB;
        m_flagBNotify.Fire();
        changed = true;
    }
    // Runs after size and flags are stored, since the mode depends on them. A mode change fires
    // its own notifier but does not by itself cause any-change.
    ApplyModeRule();
    if (changed)
        m_anyChangeNotify.Fire();
}

void CCameraStateView::Recompute() {
    // Width and height are separate maxima: views of 640x200 and 320x480 give 640x480, a size
    // neither has. With no entries left, everything falls to 0.
    int width = 0, height = 0, flagA = 0, flagB = 0;
    for (const VIEW_ITEM& entry : m_entries) {
        if (entry.width > width)
            width = entry.width;
        if (entry.height > height)
            height = entry.height;
        flagA |= entry.flagA ? 1 : 0;
        flagB |= entry.flagB ? 1 : 0;
    }
    UpdateAggregate(width, height, flagA, flagB);
}

void CCameraStateView::ApplyModeRule() {
    int mode;
    if (m_flagA)
        mode = CAMERA_VIEW_MODE_FULL;
    else if (m_width <= m_screenWidth / 2 - 200 && m_height <= m_screenHeight / 2 - 150)
        mode = CAMERA_VIEW_MODE_SMALL;
    else
        mode = CAMERA_VIEW_MODE_LARGE;
    if (mode != m_mode) {
        m_mode = mode;
        m_modeNotify.Fire();
    }
}
