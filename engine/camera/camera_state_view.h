// The aggregate of every viewer of one camera: each viewer (the camera
// itself, each video window) keeps one entry with its cell size and two
// flags; the camera acts on the largest size, the OR of the flags and the
// mode derived from them.
//
// Host threads, window threads and the UI thread call in; the view's lock is
// held for every operation from AddView on, and notifiers fire under it.
// The camera's state record owns the view; Release never frees it.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/camera.h>

#include <list>

#include "runtime/notify/notify.h"
#include "runtime/app/object_block.h"

class CCameraStateView final : public CUnknownObject<CCameraStateView, ICameraStateView> {
public:
    static REFIID Iid() { return IID_ICameraStateView; }

    // outer: the aggregating object or NULL. Reads the primary screen's size.
    explicit CCameraStateView(IUnknown* outer);
    ~CCameraStateView() = default;

    INotify* STDMETHODCALLTYPE GetModeNotifier() override { return &m_modeNotify; }
    INotify* STDMETHODCALLTYPE GetFlagANotifier() override { return &m_flagANotify; }
    INotify* STDMETHODCALLTYPE GetSizeNotifier() override { return &m_sizeNotify; }
    INotify* STDMETHODCALLTYPE GetFlagBNotifier() override { return &m_flagBNotify; }
    INotify* STDMETHODCALLTYPE GetAnyChangeNotifier() override { return &m_anyChangeNotify; }
    // The entry's address, sign-extended from 32 bits.
    LONGLONG STDMETHODCALLTYPE AddView() override;
    BOOL STDMETHODCALLTYPE RemoveView(LONGLONG view) override;
    BOOL STDMETHODCALLTYPE SetFlagB(LONGLONG view, BOOL on) override;
    BOOL STDMETHODCALLTYPE SetFlagA(LONGLONG view, BOOL on) override;
    BOOL STDMETHODCALLTYPE SetSize(LONGLONG view, int width, int height) override;
    BOOL STDMETHODCALLTYPE GetFlagB() override;
    SIZE* STDMETHODCALLTYPE GetSize(SIZE* out) override;
    BOOL STDMETHODCALLTYPE GetFlagA() override;
    int STDMETHODCALLTYPE GetMode() override;

    SIZE GetSize() {
        SIZE size;
        return *GetSize(&size);
    }
    // The screen size the mode rule uses, in pixels; read once at
    // construction. Tests set their own.
    void SetScreenSize(int width, int height);
    int EntryCount();

    CNotify& ModeNotifier() { return m_modeNotify; }
    CNotify& FlagANotifier() { return m_flagANotify; }
    CNotify& SizeNotifier() { return m_sizeNotify; }
    CNotify& FlagBNotifier() { return m_flagBNotify; }
    CNotify& AnyChangeNotifier() { return m_anyChangeNotify; }

private:
    VIEW_ITEM* Find(LONGLONG view);
    // Flag A or B of an entry; setting it raises the aggregate at once,
    // clearing it recomputes.
    BOOL SetEntryFlag(LONGLONG view, BOOL on, int VIEW_ITEM::*flag);
    // Stores the aggregate, firing size, flag A and flag B for what changed,
    // then runs the mode rule and, when anything changed, fires any-change.
    void UpdateAggregate(int width, int height, int flagA, int flagB);
    // The aggregate from all entries.
    void Recompute();
    void ApplyModeRule();

    CCriticalSection m_lock;
    int m_width = 0;
    int m_height = 0;
    int m_flagB = 0;
    int m_flagA = 0;
    std::list<VIEW_ITEM> m_entries;   // in order of addition; addresses stay put
    CNotify m_flagANotify;
    CNotify m_sizeNotify;
    CNotify m_flagBNotify;
    CNotify m_anyChangeNotify;
    int m_mode = CAMERA_VIEW_MODE_SMALL;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    CNotify m_modeNotify;
};
