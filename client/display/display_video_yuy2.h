// CDisplayVideoYUY2: the DirectDraw back-end whose pictures go through a
// packed YUY2 off-screen surface, stretched into the back buffer by
// DirectDraw (display types 3 and 4, second in the fallback chain).
#pragma once

#include "client/display/display_video_dx.h"
#include "runtime/app/object_block.h"

class CDisplayVideoYUY2 : public CUnknownObject<CDisplayVideoYUY2, CDisplayVideoDX> {
public:
    static REFIID Iid() { return IID_IDisplayVideo; }
    enum { INITIAL_WIDTH = 320, INITIAL_HEIGHT = 240 };

    CDisplayVideoYUY2(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat);
    ~CDisplayVideoYUY2();

    // The shared resources, then a 320 x 240 picture surface.
    BOOL STDMETHODCALLTYPE Init() override;
    void STDMETHODCALLTYPE Close() override;
    const wchar_t* STDMETHODCALLTYPE GetDescription() override;   // L"Display type: DIRECTX/YUY2(fastest)"
    // Grows the picture surface to a larger picture, converts the picture
    // into it and stretches its even-sized part into dst.
    void STDMETHODCALLTYPE UploadPicture(CDDSurface& target, const RECT* dst, int channel, int width, int height,
                                         BYTE* const planes[3], const int pitches[3],
                                         const DisplayCellInfo* info) override;

    CDDSurface& PictureSurface() { return m_picture; }

private:
    CDDSurface m_picture;   // YUY2
};
