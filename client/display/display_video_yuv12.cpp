/*
 * Uploads each picture into one off-screen YV12 surface and lets DirectDraw convert and stretch it
 * into the target surface. Init extends the base class's set-up with that surface and accepts it
 * only after PictureSurfaceShows has seen a bright test image arrive in RGB. UploadPicture then
 * enlarges the surface when needed, fills it by plain copy or by software scaling, and blits the
 * filled part. The surface is shared by all channels, so a picture has to be blitted before the
 * next one is uploaded.
 */
#include "client/display/display_video_yuv12.h"

#include <string.h>

#include <algorithm>

#include "client/display/display_math.h"
#include "runtime/imaging/picture_convert.h"

CDisplayVideoYUV12::CDisplayVideoYUV12(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                                       const char* rateFormat)
    : CUnknownObject(std::in_place, window, rect, background, icons, rateFormat) {}

CDisplayVideoYUV12::~CDisplayVideoYUV12() {
    CDisplayVideoYUV12::Close();
}

BOOL STDMETHODCALLTYPE CDisplayVideoYUV12::Init() {
    Close();
    if (!CDisplayVideoDX::Init())
        return FALSE;
    if (!m_picture.CreateOffscreenYv12(m_dd, INITIAL_WIDTH, INITIAL_HEIGHT) || !PictureSurfaceShows())
        return FALSE;
    m_initialised = TRUE;
    return TRUE;
}

void STDMETHODCALLTYPE CDisplayVideoYUV12::Close() {
    // The surface was made from the base class's DirectDraw object, so it is released before that
    // object.
    m_picture.Release();
    CDisplayVideoDX::Close();
}

const wchar_t* STDMETHODCALLTYPE CDisplayVideoYUV12::GetDescription() {
    return L"Display type: DIRECTX/YUV12(fastest)";
}

// Creating the surface does not prove that the driver can convert it, so a bright image is blitted
// into a small RGB probe and the middle pixel is read back.
BOOL CDisplayVideoYUV12::PictureSurfaceShows() {
    DDSURFACEDESC2 desc;
    if (!m_picture.Lock(&desc))
        return FALSE;
    BYTE* luma = static_cast<BYTE*>(desc.lpSurface);
    if (luma && desc.lPitch >= m_picture.Width()) {
        for (int y = 0; y < m_picture.Height(); ++y)
            memset(luma + static_cast<size_t>(y) * desc.lPitch, TEST_LUMA, m_picture.Width());
    }
    m_picture.Unlock();
    // Tested after Unlock, so that a lock that gave no memory is still undone.
    if (!luma)
        return FALSE;

    CDDSurface probe;
    if (!probe.CreateOffscreenRgb(m_dd, TEST_SIZE, TEST_SIZE))
        return FALSE;
    // Starts the probe black, so a blit that reports success without drawing anything is not
    // judged by leftover memory.
    probe.SetFillColor(0);
    probe.Clear();
    RECT dst = {0, 0, TEST_SIZE, TEST_SIZE};
    RECT src = {0, 0, m_picture.Width(), m_picture.Height()};
    if (!probe.Blt(&dst, m_picture, &src))
        return FALSE;
    HDC dc = nullptr;
    if (FAILED(probe.Get()->GetDC(&dc)))
        return FALSE;
    COLORREF shown = GetPixel(dc, TEST_SIZE / 2, TEST_SIZE / 2);
    probe.Get()->ReleaseDC(dc);
    // CLR_INVALID has all its bits set; its channels would read as 255 and pass for a bright
    // pixel.
    if (shown == CLR_INVALID)
        return FALSE;
    // The chroma planes were never written, so the pixel may have any tint; the strongest channel
    // is judged instead of one fixed colour.
    int brightest = std::max({GetRValue(shown), GetGValue(shown), GetBValue(shown)});
    return brightest >= TEST_THRESHOLD;
}

void STDMETHODCALLTYPE CDisplayVideoYUV12::UploadPicture(CDDSurface& target, const RECT* dst, int, int width,
                                                         int height, BYTE* const planes[3], const int pitches[3],
                                                         const DisplayCellInfo*) {
    if (!dst || width < 1 || height < 1)
        return;
    int cw = std::min<int>(width, MAX_SIZE);
    int ch = std::min<int>(height, MAX_SIZE);
    // The surface only grows; smaller pictures use its top-left part, so channels of different
    // sizes do not make it anew at each upload.
    if (cw > m_picture.Width() || ch > m_picture.Height()) {
        // Even sizes: the chroma planes are half of each, and the U plane's
        // place (p x H + p x H / 4) is exact only for an even height.
        m_picture.Release();
        if (!m_picture.CreateOffscreenYv12(m_dd, EvenUp(cw), EvenUp(ch)))
            return;
    }
    DDSURFACEDESC2 desc;
    if (!m_picture.RestoreIfLost() || !m_picture.Lock(&desc))
        return;
    BYTE* base = static_cast<BYTE*>(desc.lpSurface);
    int p = desc.lPitch;
    int surfaceHeight = m_picture.Height();
    // YV12 keeps V before U: the source's second plane (U) goes last.
    BYTE* const surfacePlanes[3] = {base, base + p * surfaceHeight + p * surfaceHeight / 4, base + p * surfaceHeight};
    const int surfacePitches[3] = {p, p / 2, p / 2};
    const BYTE* const sources[3] = {planes[0], planes[1], planes[2]};
    int dstWidth = dst->right - dst->left;
    int dstHeight = dst->bottom - dst->top;
    bool fits = width <= m_picture.Width() && height <= m_picture.Height();
    RECT src = {0, 0, 0, 0};
    // For 704 x 576 the left side is 202112.5: a 480 x 432 destination (207360) takes the plain
    // copy and leaves the shrinking to the blitter, while 352 x 288 (101376) is scaled in
    // software.
    if (fits && 0.5 * (width - 1) * (height - 1) <= static_cast<double>(dstWidth) * dstHeight) {
        CopyYuv420Planes(width, height, planes[0], pitches[0], planes[1], pitches[1], planes[2], pitches[2],
                         surfacePlanes[0], surfacePitches[0], surfacePlanes[1], surfacePitches[1], surfacePlanes[2],
                         surfacePitches[2]);
        // The blitter refuses odd left or right source edges of packed
        // formats; the even-sized part is shown.
        src = {0, 0, width & ~1, height & ~1};
    } else {
        // More than twice the destination's area, or larger than the surface:
        // scaled to the destination (at most the picture's size) in software.
        int sw = std::min({dstWidth, width, static_cast<int>(MAX_SIZE)}) & ~1;
        int sh = std::min({dstHeight, height, static_cast<int>(MAX_SIZE)}) & ~1;
        if (sw >= 2 && sh >= 2)
            m_scaler.ScaleYuv420(width, height, sources, pitches, sw, sh, surfacePlanes, surfacePitches, TRUE);
        src = {0, 0, sw, sh};
    }
    // DirectDraw does not blit from a locked surface, so the lock ends first.
    m_picture.Unlock();
    // A source below 2 x 2 means that nothing was scaled; blitting would show what an earlier
    // picture left in the surface.
    if (src.right < 2 || src.bottom < 2 || !target.RestoreIfLost())
        return;
    target.Blt(dst, m_picture, &src);
}
