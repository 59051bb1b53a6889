// CDisplayVideoYUV12: the DirectDraw back-end whose pictures go through a
// planar YV12 off-screen surface (display type 2, first in the fallback
// chain). DirectDraw stretches the picture into the back buffer unless it
// would shrink it to less than half its area; then it is scaled in software
// first.
#pragma once

#include "client/display/display_video_dx.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/image_scaler.h"

class CDisplayVideoYUV12 : public CUnknownObject<CDisplayVideoYUV12, CDisplayVideoDX> {
public:
    static REFIID Iid() { return IID_IDisplayVideo; }
    enum { INITIAL_WIDTH = 320, INITIAL_HEIGHT = 240, MAX_SIZE = 2048 };
    enum { TEST_SIZE = 16, TEST_LUMA = 235, TEST_THRESHOLD = 128 };

    CDisplayVideoYUV12(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat);
    ~CDisplayVideoYUV12();

    // The shared resources, then a 320 x 240 picture surface that must show
    // a bright picture when blitted (a surface that takes YV12 but cannot
    // hold or convert it fails here, so the fallback chain goes on).
    BOOL STDMETHODCALLTYPE Init() override;
    void STDMETHODCALLTYPE Close() override;
    const wchar_t* STDMETHODCALLTYPE GetDescription() override;   // L"Display type: DIRECTX/YUV12(fastest)"
    void STDMETHODCALLTYPE UploadPicture(CDDSurface& target, const RECT* dst, int channel, int width, int height,
                                         BYTE* const planes[3], const int pitches[3],
                                         const DisplayCellInfo* info) override;

    CDDSurface& PictureSurface() { return m_picture; }

private:
    // Writes the luma plane only (all a broken surface may hold), blits it
    // into a small black RGB surface and reads it back.
    BOOL PictureSurfaceShows();

    CImageScaler m_scaler;
    CDDSurface m_picture;   // YV12: luma, then V, then U
};
