/*
 * Builds display back-ends for a window and destroys them again. The type stored by SetType steers
 * CreateDisplay: the default type tries a chain of back-ends until one initialises, while another
 * type names its back-end directly. GDI ends both paths. The type is read and written under
 * m_lock, which is also held while a display is created or released. Displays obtained here should
 * go back through ReleaseDisplay.
 */
#include "client/display/display_factory.h"

#include <new>

#include "client/display/display_video_gdi.h"
#include "client/display/display_video_ovr.h"
#include "client/display/display_video_yuv12.h"
#include "client/display/display_video_yuy2.h"

// {5D81DA65-B976-431D-83B1-0A36619E4C7D}
const IID IID_IDisplayFactory = {0x5D81DA65, 0xB976, 0x431D, {0x83, 0xB1, 0x0A, 0x36, 0x61, 0x9E, 0x4C, 0x7D}};

void STDMETHODCALLTYPE CDisplayFactory::SetActive(BOOL) {}

// RGB565 shares the YUY2 back-end, and types without a case get GDI. The default type never
// arrives here from CreateDisplay, which handles it beforehand.
DisplayBackEnd CDisplayFactory::BackEndOfType(int type) {
    switch (type) {
    case kTypeOverlay:
        return DisplayBackEnd::kOverlay;
    case kTypeYuv12:
        return DisplayBackEnd::kYuv12;
    case kTypeYuy2:
    case kTypeRgb565:
        return DisplayBackEnd::kYuy2;
    default:
        return DisplayBackEnd::kGdi;
    }
}

CDisplayVideo* CDisplayFactory::NewBackEnd(DisplayBackEnd kind, HWND window, const RECT& rect, COLORREF background,
                                           HBITMAP icons, const char* rateFormat) {
    // A constructor that runs out of memory (fonts' names, the rate format)
    // throws; that is reported like a failed allocation, never past here.
    try {
        switch (kind) {
        case DisplayBackEnd::kYuv12:
            return new (std::nothrow) CDisplayVideoYUV12(window, rect, background, icons, rateFormat);
        case DisplayBackEnd::kYuy2:
            return new (std::nothrow) CDisplayVideoYUY2(window, rect, background, icons, rateFormat);
        case DisplayBackEnd::kOverlay:
            return new (std::nothrow) CDisplayVideoOVR(window, rect, background, icons, rateFormat);
        case DisplayBackEnd::kGdi:
            return new (std::nothrow) CDisplayVideoGDI(window, rect, background, icons, rateFormat);
        }
    } catch (...) {
        return nullptr;
    }
    return nullptr;
}

IDisplayVideo* STDMETHODCALLTYPE CDisplayFactory::CreateDisplay(HWND window, const RECT* rect, COLORREF background,
                                                                HBITMAP icons, const char* rateFormat) {
    CCriticalSectionLock lock(m_lock);
    RECT area = {0, 0, 0, 0};
    if (rect)
        area = *rect;
    if (m_type == kTypeDefault) {
        // The order is the preference: the first back-end whose Init succeeds is returned and the
        // rest are never built.
        const DisplayBackEnd chain[] = {DisplayBackEnd::kYuv12, DisplayBackEnd::kYuy2, DisplayBackEnd::kOverlay};
        for (DisplayBackEnd kind : chain) {
            CDisplayVideo* display = NewBackEnd(kind, window, area, background, icons, rateFormat);
            if (!display)
                continue;
            if (display->Init())
                return display;
            // Takes m_lock a second time on the same thread, so the lock must be re-enterable by
            // its owner, as a Win32 critical section is.
            ReleaseDisplay(display);
        }
    } else {
        DisplayBackEnd kind = BackEndOfType(m_type);
        CDisplayVideo* display = NewBackEnd(kind, window, area, background, icons, rateFormat);
        // A chosen type is returned even if its Init failed. Only a back-end that could not be
        // built falls through to GDI below, and a failed GDI is not tried twice.
        if (display || kind == DisplayBackEnd::kGdi) {
            if (display)
                display->Init();
            return display;
        }
    }
    // GDI is the last resort and is handed out whatever its Init returned.
    CDisplayVideo* display = NewBackEnd(DisplayBackEnd::kGdi, window, area, background, icons, rateFormat);
    if (display)
        display->Init();
    return display;
}

void STDMETHODCALLTYPE CDisplayFactory::ReleaseDisplay(IDisplayVideo* display) {
    CCriticalSectionLock lock(m_lock);
    if (!display)
        return;
    // Close must run while the object is still whole; the next call destroys it and frees its
    // memory, so the caller's pointer is dead afterwards.
    display->Close();
    display->DeletingDestructor(DELETE_FREE_MEMORY);
}

int STDMETHODCALLTYPE CDisplayFactory::GetTypeCount() {
    return 6;
}

void STDMETHODCALLTYPE CDisplayFactory::SetType(int type) {
    CCriticalSectionLock lock(m_lock);
    // Out-of-range values are clamped rather than refused: -3 becomes 0, and anything above
    // kTypeUnknown becomes kTypeUnknown. Displays already created are not affected.
    m_type = type < 0 ? 0 : (type > kTypeUnknown ? kTypeUnknown : type);
}

int STDMETHODCALLTYPE CDisplayFactory::GetType() {
    CCriticalSectionLock lock(m_lock);
    return m_type;
}

int STDMETHODCALLTYPE CDisplayFactory::Reserved() {
    return 0;
}

const char* STDMETHODCALLTYPE CDisplayFactory::GetTypeName(int type) {
    // Indexed by type number, so the order must follow the type constants, and the six entries
    // must agree with GetTypeCount. The strings are static; callers do not free them.
    static const char* const names[] = {"DX default", "DX Overlay", "DX YUV12", "DX YUY2", "DX RGB565", "GDI"};
    if (type < 0 || type > kTypeGdi)
        return "Unknown";
    return names[type];
}
