// The display factory of one video window: builds the display back-end for
// the window's display type, falling back from the fastest to GDI when a
// back-end cannot start, and destroys it again.
//
// Display types: 0 "DX default" (YUV12, YUY2, overlay, then GDI), 1 "DX
// Overlay", 2 "DX YUV12", 3 "DX YUY2", 4 "DX RGB565" (the YUY2 back-end), 5
// "GDI", 6 "Unknown" (GDI).
#pragma once

#include <afx/afx_sync.h>

#include "client/display/display.h"
#include "client/display/display_video.h"
#include "runtime/app/object_block.h"

extern const IID IID_IDisplayFactory;

struct IDisplayFactory : public IUnknown {
    virtual void STDMETHODCALLTYPE SetActive(BOOL active) = 0;
    // A back-end whose Init has run; NULL only when none could be allocated.
    virtual IDisplayVideo* STDMETHODCALLTYPE CreateDisplay(HWND window, const RECT* rect, COLORREF background,
                                                           HBITMAP icons, const char* rateFormat) = 0;
    // Close, then the deleting destructor (not Release); NULL is ignored.
    virtual void STDMETHODCALLTYPE ReleaseDisplay(IDisplayVideo* display) = 0;
    virtual int STDMETHODCALLTYPE GetTypeCount() = 0;   // 6
    virtual void STDMETHODCALLTYPE SetType(int type) = 0;   // clamped to 0..6
    virtual int STDMETHODCALLTYPE GetType() = 0;
    virtual int STDMETHODCALLTYPE Reserved() = 0;       // 0
    // "Unknown" for any type outside 0..5.
    virtual const char* STDMETHODCALLTYPE GetTypeName(int type) = 0;
};

// The back-ends the factory can build.
enum class DisplayBackEnd { kYuv12, kYuy2, kOverlay, kGdi };

class CDisplayFactory : public IDisplay, public CUnknownObject<CDisplayFactory, IDisplayFactory> {
public:
    enum { kTypeDefault = 0, kTypeOverlay, kTypeYuv12, kTypeYuy2, kTypeRgb565, kTypeGdi, kTypeUnknown };

    static REFIID Iid() { return IID_IDisplayFactory; }

    CDisplayFactory() = default;
    ~CDisplayFactory() = default;

    void STDMETHODCALLTYPE SetActive(BOOL active) override;   // does nothing
    IDisplayVideo* STDMETHODCALLTYPE CreateDisplay(HWND window, const RECT* rect, COLORREF background, HBITMAP icons,
                                                   const char* rateFormat) override;
    void STDMETHODCALLTYPE ReleaseDisplay(IDisplayVideo* display) override;
    int STDMETHODCALLTYPE GetTypeCount() override;
    void STDMETHODCALLTYPE SetType(int type) override;
    int STDMETHODCALLTYPE GetType() override;
    int STDMETHODCALLTYPE Reserved() override;
    const char* STDMETHODCALLTYPE GetTypeName(int type) override;

    // The back-end that a type builds directly (type 0 goes through the
    // chain instead).
    static DisplayBackEnd BackEndOfType(int type);
    // A new, not yet initialised back-end of that kind; NULL when it cannot be
    // allocated.
    static CDisplayVideo* NewBackEnd(DisplayBackEnd kind, HWND window, const RECT& rect, COLORREF background,
                                     HBITMAP icons, const char* rateFormat);

private:
    CCriticalSection m_lock;   // CreateDisplay, ReleaseDisplay, SetType, GetType
    int m_type = 0;
};
