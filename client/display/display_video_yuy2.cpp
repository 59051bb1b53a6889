/*
 * Shows 4:2:0 camera pictures by converting them to packed YUY2 in one off-screen surface and
 * letting DirectDraw stretch that surface into the target. The base class's Init has to succeed
 * before the surface is created on its m_dd, and Close takes things down in the reverse order. The
 * surface is reused from picture to picture and replaced when one does not fit.
 */
#include "client/display/display_video_yuy2.h"

#include "runtime/imaging/picture_convert.h"

CDisplayVideoYUY2::CDisplayVideoYUY2(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                                     const char* rateFormat)
    : CUnknownObject(std::in_place, window, rect, background, icons, rateFormat) {}

CDisplayVideoYUY2::~CDisplayVideoYUY2() {
    CDisplayVideoYUY2::Close();
}

BOOL STDMETHODCALLTYPE CDisplayVideoYUY2::Init() {
    Close();
    if (!CDisplayVideoDX::Init())
        return FALSE;
    if (!m_picture.CreateOffscreenYuy2(m_dd, INITIAL_WIDTH, INITIAL_HEIGHT))
        return FALSE;
    m_initialised = TRUE;
    return TRUE;
}

void STDMETHODCALLTYPE CDisplayVideoYUY2::Close() {
    m_picture.Release();
    CDisplayVideoDX::Close();
}

const wchar_t* STDMETHODCALLTYPE CDisplayVideoYUY2::GetDescription() {
    return L"Display type: DIRECTX/YUY2(fastest)";
}

void STDMETHODCALLTYPE CDisplayVideoYUY2::UploadPicture(CDDSurface& target, const RECT* dst, int, int width,
                                                        int height, BYTE* const planes[3], const int pitches[3],
                                                        const DisplayCellInfo*) {
    if (!dst || width < 1 || height < 1)
        return;
    // The new surface takes exactly this picture's size, so growing one side can shrink the other:
    // 400 x 100 after 320 x 240 leaves 400 x 100.
    if (width > m_picture.Width() || height > m_picture.Height()) {
        m_picture.Release();
        if (!m_picture.CreateOffscreenYuy2(m_dd, width, height))
            return;
    }
    // YUY2 pairs columns and DirectDraw refuses a source with an odd left or
    // right edge: the even-sized part is converted and shown.
    int w = width & ~1;
    int h = height & ~1;
    if (w < 2 || h < 2)
        return;
    DDSURFACEDESC2 desc;
    if (!m_picture.RestoreIfLost() || !m_picture.Lock(&desc))
        return;
    BOOL converted = Yuv420ToYuy2(w, h, planes[0], pitches[0], planes[1], pitches[1], planes[2], pitches[2],
                                  static_cast<BYTE*>(desc.lpSurface), desc.lPitch);
    // Unlocked even when the conversion failed, and before the Blt, since DirectDraw does not blit
    // from a locked surface.
    m_picture.Unlock();
    if (!converted || !target.RestoreIfLost())
        return;
    RECT src = {0, 0, w, h};
    target.Blt(dst, m_picture, &src);
}
