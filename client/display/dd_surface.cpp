/*
 * Wraps a single DirectDraw surface and the drawing done on it. The creators fill a description
 * and go through CreateWith, which drops the former surface before it makes the new one. Colours
 * pass through ProbePixel, whose result then feeds fills, frames and the colour key. Drawing
 * starts by restoring a lost surface, and GDI work happens inside a CSurfaceDc scope that must
 * close before the surface is locked or blitted. The cached text and colour let DrawText skip
 * work, so whatever wipes the surface's content or changes the font has to clear them.
 */
#include "client/display/dd_surface.h"

#include <string.h>

#include "afx/gdi_guards.h"
#include "client/display/display_seams.h"

BOOL CreateDirectDraw(IDirectDraw7** out, HWND window) {
    if (!out)
        return FALSE;
    *out = nullptr;
    IDirectDraw7* dd = nullptr;
    // A creation function set in the display seams takes the place of DirectDrawCreateEx; with
    // none set, the null device argument selects the active display driver.
    CreateDirectDrawFn create = GetDisplaySeams().createDirectDraw;
    HRESULT hr = create ? create(&dd)
                        : DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    if (FAILED(hr) || !dd)
        return FALSE;
    if (FAILED(dd->SetCooperativeLevel(window, DDSCL_NORMAL))) {
        // *out is still null here, so the caller has nothing to release and this reference must go
        // now.
        dd->Release();
        return FALSE;
    }
    *out = dd;
    return TRUE;
}

void ReleaseDirectDraw(IDirectDraw7** dd) {
    if (dd && *dd) {
        (*dd)->Release();
        *dd = nullptr;
    }
}

namespace {

// The DC of a DirectDraw surface for a scope.
class CSurfaceDc {
public:
    // GetDC can fail, for instance on a lost surface; Get() then returns null and callers must
    // test it before drawing.
    explicit CSurfaceDc(IDirectDrawSurface7* surface) : m_surface(surface) {
        if (FAILED(m_surface->GetDC(&m_dc)))
            m_dc = nullptr;
    }
    // DirectDraw keeps the surface locked while its DC is out, so the scope has to end before a
    // Lock or Blt on the same surface.
    ~CSurfaceDc() {
        if (m_dc)
            m_surface->ReleaseDC(m_dc);
    }
    CSurfaceDc(const CSurfaceDc&) = delete;
    CSurfaceDc& operator=(const CSurfaceDc&) = delete;

    HDC Get() const { return m_dc; }

private:
    IDirectDrawSurface7* m_surface;
    HDC m_dc = nullptr;
};

// DirectDraw checks dwSize to recognise the structure and rejects the call when it is wrong, so
// each description passes through here first.
void InitDescription(DDSURFACEDESC2* desc) {
    memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
}

}  // namespace

CDDSurface::CDDSurface()
    : m_width(0),
      m_height(0),
      m_primary(FALSE),
      m_overlayDst(),
      m_overlaySrc(),
      m_throttleTick(0),
      m_font(nullptr),
      m_hasColorKey(FALSE),
      m_keyColor(0),
      m_fillPixel(0),
      m_pixels(),
      m_desc(),
      m_caps(),
      m_surface(nullptr),
      m_textColor(CLR_INVALID),
      m_text(),
      m_renderCount(0) {}

CDDSurface::~CDDSurface() {
    Release();
}

// The old surface goes before anything can fail, so a FALSE result leaves the object empty rather
// than holding its previous surface.
BOOL CDDSurface::CreateWith(IDirectDraw7* dd, DDSURFACEDESC2* desc, int width, int height) {
    Release();
    if (!dd)
        return FALSE;
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(dd->CreateSurface(desc, &surface, nullptr)) || !surface)
        return FALSE;
    m_surface = surface;
    InitDescription(&m_desc);
    // When DirectDraw cannot describe the new surface, the requested description stands in for it.
    if (FAILED(m_surface->GetSurfaceDesc(&m_desc)))
        m_desc = *desc;
    m_width = width;
    m_height = height;
    m_primary = FALSE;
    return TRUE;
}

// The stored size stays 0 x 0, which is why the clipping code elsewhere tests m_primary before it
// uses the size as bounds.
BOOL CDDSurface::CreatePrimary(IDirectDraw7* dd, HWND window) {
    DDSURFACEDESC2 desc;
    InitDescription(&desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (!CreateWith(dd, &desc, 0, 0))
        return FALSE;
    IDirectDrawClipper* clipper = nullptr;
    // The && chain stops at the first failure, so a null clipper is never dereferenced; dd itself
    // was already checked by CreateWith.
    BOOL ok = SUCCEEDED(dd->CreateClipper(0, &clipper, nullptr)) && clipper &&
              SUCCEEDED(clipper->SetHWnd(0, window)) && SUCCEEDED(m_surface->SetClipper(clipper));
    // The surface keeps the clipper alive; the holder's own reference goes.
    if (clipper)
        clipper->Release();
    memset(&m_caps, 0, sizeof m_caps);
    if (!ok || FAILED(m_surface->GetCaps(&m_caps))) {
        Release();
        return FALSE;
    }
    // Set last, because both CreateWith and Release reset it to FALSE.
    m_primary = TRUE;
    return TRUE;
}

BOOL CDDSurface::CreateOffscreenRgb(IDirectDraw7* dd, int width, int height) {
    if (width < 1 || height < 1)
        return FALSE;
    DDSURFACEDESC2 desc;
    InitDescription(&desc);
    // No DDSD_PIXELFORMAT here: without it DirectDraw gives the surface the primary's format.
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (!CreateWith(dd, &desc, width, height))
        return FALSE;
    // The order must match the PIXEL_ indices. A COLORREF is 0x00BBGGRR, so 0x0000FF is red and
    // 0x00FFFF is red plus green, that is yellow.
    static const COLORREF probed[PIXEL_COUNT] = {0x0000FF, 0x808080, 0x00FFFF, 0x404040};
    for (int i = 0; i < PIXEL_COUNT; ++i)
        m_pixels[i] = ProbePixel(probed[i]);
    return TRUE;
}

// bits is the average per pixel. YUY2 packs two pixels into 4 bytes, giving 16; YV12 has 8 bits of
// luma plus two chroma planes at quarter resolution, 8 + 2 + 2 = 12.
BOOL CDDSurface::CreateYuv(IDirectDraw7* dd, int width, int height, DWORD caps, DWORD fourcc, DWORD bits) {
    if (width < 1 || height < 1)
        return FALSE;
    DDSURFACEDESC2 desc;
    InitDescription(&desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = caps;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC | DDPF_YUV;
    desc.ddpfPixelFormat.dwFourCC = fourcc;
    desc.ddpfPixelFormat.dwYUVBitCount = bits;
    return CreateWith(dd, &desc, width, height);
}

BOOL CDDSurface::CreateOffscreenYuy2(IDirectDraw7* dd, int width, int height) {
    return CreateYuv(dd, width, height, DDSCAPS_OFFSCREENPLAIN, MAKEFOURCC('Y', 'U', 'Y', '2'), 16);
}

BOOL CDDSurface::CreateOffscreenYv12(IDirectDraw7* dd, int width, int height) {
    return CreateYuv(dd, width, height, DDSCAPS_OFFSCREENPLAIN, MAKEFOURCC('Y', 'V', '1', '2'), 12);
}

BOOL CDDSurface::CreateOverlayYv12(IDirectDraw7* dd, int width, int height) {
    return CreateYuv(dd, width, height, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, MAKEFOURCC('Y', 'V', '1', '2'), 12);
}

// Can be called repeatedly, also without a surface. The font, key colour and fill pixel are left
// as they are.
void CDDSurface::Release() {
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
    SetRectEmpty(&m_overlayDst);
    SetRectEmpty(&m_overlaySrc);
    m_width = 0;
    m_height = 0;
    m_primary = FALSE;
    // A surface made later has neither this key nor this text.
    m_hasColorKey = FALSE;
    ClearTextCache();
}

// Call Unlock only after TRUE. A lost surface is not restored here; the lock simply fails.
BOOL CDDSurface::Lock(DDSURFACEDESC2* desc) {
    if (!m_surface || !desc)
        return FALSE;
    InitDescription(desc);
    return SUCCEEDED(m_surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr));
}

void CDDSurface::Unlock() {
    if (m_surface)
        m_surface->Unlock(nullptr);
}

BOOL CDDSurface::IsLost() const {
    return m_surface && m_surface->IsLost() == DDERR_SURFACELOST;
}

BOOL CDDSurface::RestoreIfLost() {
    if (!m_surface)
        return FALSE;
    if (!IsLost())
        return TRUE;
    // Restore brings back the memory but not the picture, so text drawn earlier is gone and must
    // be rendered again even if it has not changed.
    ClearTextCache();
    return SUCCEEDED(m_surface->Restore());
}

DWORD CDDSurface::ReadFirstPixel() {
    DDSURFACEDESC2 desc;
    if (!Lock(&desc))
        return 0;
    // The depth sets both the bytes copied and the mask: 16 bits copy 2 bytes and keep 0xFFFF, 15
    // bits also copy 2 but keep 0x7FFF. An unusable depth is read as 32.
    DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    if (bits == 0 || bits > 32)
        bits = 32;
    // Only the first pixel's bytes: a 1 x 1 surface of 16 bits may hold no more.
    DWORD value = 0;
    if (desc.lpSurface)
        memcpy(&value, desc.lpSurface, (bits + 7) / 8);
    Unlock();
    // Shifting a 32-bit value by 32 is undefined, so a full-width pixel skips the mask.
    if (bits < 32)
        value &= (1u << bits) - 1;
    return value;
}

// GDI converts the colour to the surface's format as it writes. The inner scope gives the DC back
// before ReadFirstPixel locks the surface. Pixel (0, 0) is left holding the probed colour.
DWORD CDDSurface::ProbeOnSurface(COLORREF color) {
    {
        CSurfaceDc dc(m_surface);
        if (!dc.Get())
            return 0;
        SetPixel(dc.Get(), 0, 0, color);
    }
    return ReadFirstPixel();
}

DWORD CDDSurface::ProbePixel(COLORREF color) {
    if (!m_surface)
        return 0;
    if (!m_primary)
        return ProbeOnSurface(color);
    // Writing the primary's first pixel would paint the top-left corner of
    // the user's desktop: probe on a scratch surface in the same format.
    IUnknown* unknown = nullptr;
    // GetDDInterface hands over a reference of its own; it is dropped once the IDirectDraw7
    // interface has been queried, and that one is released at the end.
    if (FAILED(m_surface->GetDDInterface(reinterpret_cast<void**>(&unknown))) || !unknown)
        return 0;
    IDirectDraw7* dd = nullptr;
    HRESULT hr = unknown->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&dd));
    unknown->Release();
    if (FAILED(hr) || !dd)
        return 0;
    DWORD value = 0;
    {
        // The block destroys the scratch surface before dd is released. CreateWith is used
        // directly, which avoids probing the four frame colours for a single pixel.
        CDDSurface scratch;
        DDSURFACEDESC2 desc;
        InitDescription(&desc);
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 1;
        desc.dwHeight = 1;
        if (scratch.CreateWith(dd, &desc, 1, 1))
            value = scratch.ProbeOnSurface(color);
    }
    dd->Release();
    return value;
}

BOOL CDDSurface::SetColorKey(COLORREF color, DWORD flags) {
    if (!m_surface)
        return FALSE;
    m_hasColorKey = TRUE;
    // DrawText fills its background with this colour, so a keyed blit of the text surface leaves
    // that background out.
    m_keyColor = color;
    DWORD pixel = ProbePixel(color);
    DDCOLORKEY key;
    // Equal low and high values make the key match exactly one pixel value, not a range.
    key.dwColorSpaceLowValue = pixel;
    key.dwColorSpaceHighValue = pixel;
    return SUCCEEDED(m_surface->SetColorKey(flags, &key));
}

// The stored value is in this surface's format, so the surface must exist first; without one the
// fill pixel becomes 0.
void CDDSurface::SetFillColor(COLORREF color) {
    m_fillPixel = ProbePixel(color);
}

void CDDSurface::ColorFill(const RECT* rect, DWORD pixel) {
    if (!rect || !RestoreIfLost())
        return;
    RECT r = *rect;
    if (!m_primary) {
        // DirectDraw refuses a fill that reaches past an unclipped surface.
        RECT bounds = {0, 0, m_width, m_height};
        // On a 100 x 50 surface, (90, 40, 120, 60) is cut to (90, 40, 100, 50); a rectangle wholly
        // outside draws nothing.
        if (!IntersectRect(&r, &r, &bounds))
            return;
    }
    if (IsRectEmpty(&r))
        return;
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = pixel;
    m_surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

void CDDSurface::FillRect(const RECT* rect) {
    ColorFill(rect, m_fillPixel);
}

void CDDSurface::Clear() {
    // On the primary this rectangle is empty, so ColorFill returns without drawing.
    RECT all = {0, 0, m_width, m_height};
    FillRect(&all);
}

BOOL CDDSurface::Blt(const RECT* dst, CDDSurface& source, const RECT* src) {
    // Both surfaces must be usable, since either can be lost independently of the other.
    if (!RestoreIfLost() || !source.RestoreIfLost())
        return FALSE;
    DWORD flags = DDBLT_WAIT | (source.m_hasColorKey ? DDBLT_KEYSRC : 0);
    return SUCCEEDED(m_surface->Blt(const_cast<RECT*>(dst), source.m_surface, const_cast<RECT*>(src), flags, nullptr));
}

// Clips the target, then shifts the result back to find the matching source part, so nothing is
// scaled. A 100 x 80 source at (-10, 5) on a 200 x 60 surface gives target (0, 5, 90, 60) and
// source (10, 0, 100, 55), both 90 x 55.
BOOL CDDSurface::BltClipped(int x, int y, CDDSurface& source, const RECT* clip) {
    RECT dst = {x, y, x + source.m_width, y + source.m_height};
    if (!m_primary) {
        RECT bounds = {0, 0, m_width, m_height};
        IntersectRect(&dst, &dst, &bounds);
    }
    if (clip)
        IntersectRect(&dst, &dst, clip);
    if (IsRectEmpty(&dst))
        return FALSE;
    RECT src = {0, 0, source.m_width, source.m_height};
    RECT back = dst;
    OffsetRect(&back, -x, -y);
    if (!IntersectRect(&src, &src, &back))
        return FALSE;
    return Blt(&dst, source, &src);
}

BOOL CDDSurface::BltAt(int x, int y, CDDSurface& source) {
    return BltClipped(x, y, source, nullptr);
}

BOOL CDDSurface::BltAtThrottled(int x, int y, CDDSurface& source, DWORD interval) {
    DWORD now = GetDisplayTick();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFFB to 5 gives 10.
    if (now - m_throttleTick < interval)
        return FALSE;
    BOOL done = BltAt(x, y, source);
    // Recorded even when the blit failed, so a failure also waits out the interval before the next
    // try.
    m_throttleTick = now;
    return done;
}

void CDDSurface::DrawBitmap(const RECT* rect, HBITMAP bitmap) {
    if (!rect || !bitmap || !RestoreIfLost())
        return;
    BITMAP info;
    if (!GetObjectW(bitmap, sizeof info, &info))
        return;
    CSurfaceDc dc(m_surface);
    if (!dc.Get())
        return;
    CMemoryDc memory(dc.Get());
    if (!memory)
        return;
    // Destruction runs in reverse order, so this guard ends before the memory DC, and that before
    // the surface DC. GDI lets a bitmap be selected into only one DC at a time.
    CSelectGuard selected(memory.Get(), bitmap);
    CStretchModeGuard mode(dc.Get(), COLORONCOLOR);
    StretchBlt(dc.Get(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, memory.Get(), 0,
               0, info.bmWidth, info.bmHeight, SRCCOPY);
}

void CDDSurface::ClearTextCache() {
    // The colour marks the cache as empty; an empty m_text alone would match a request to draw an
    // empty text.
    m_textColor = CLR_INVALID;
    m_text[0] = '\0';
}

void CDDSurface::DrawText(const char* text, COLORREF color, UINT format) {
    if (!m_surface)
        return;
    if (!text)
        text = "";
    // Only the first TEXT_CHARS characters count, so texts that differ after the 119th are the
    // same here. A lost surface goes on to be restored and redrawn.
    if (color == m_textColor && strncmp(text, m_text, TEXT_CHARS) == 0 && !IsLost())
        return;
    if (!RestoreIfLost())
        return;
    int length = static_cast<int>(strnlen(text, TEXT_CHARS));
    {
        CSurfaceDc dc(m_surface);
        if (!dc.Get())
            return;
        HDC hdc = dc.Get();
        int oldMode = SetBkMode(hdc, TRANSPARENT);
        // The font is borrowed, so it is selected out again below; its owner cannot properly
        // delete it while a DC still holds it.
        HGDIOBJ oldFont = m_font ? SelectObject(hdc, m_font) : nullptr;
        COLORREF oldColor = GetTextColor(hdc);
        RECT all = {0, 0, m_width, m_height};
        CGdiObject<HBRUSH> key(CreateSolidBrush(m_keyColor));
        ::FillRect(hdc, &all, key.Get());
        RECT shadow = all;
        OffsetRect(&shadow, 1, 1);
        // The shadow goes first so that the text proper covers it where they overlap.
        SetTextColor(hdc, 0x404040);
        ::DrawTextA(hdc, text, length, &shadow, format);
        SetTextColor(hdc, color);
        ::DrawTextA(hdc, text, length, &all, format);
        SetTextColor(hdc, oldColor);
        if (oldFont)
            SelectObject(hdc, oldFont);
        SetBkMode(hdc, oldMode);
    }
    // Stored only after drawing, so a failed GetDC is tried again on the next call. At most 119
    // characters are copied, leaving room for the terminator.
    memcpy(m_text, text, length);
    m_text[length] = '\0';
    m_textColor = color;
    ++m_renderCount;
}

void CDDSurface::SetFont(HFONT font) {
    if (font == m_font)
        return;
    m_font = font;
    ClearTextCache();
}

void CDDSurface::DrawFrame(const RECT* rect, int index) {
    if (!rect)
        return;
    // An index out of range falls back to red instead of reading past m_pixels, which
    // CreateOffscreenRgb fills.
    if (index < 0 || index >= PIXEL_COUNT)
        index = PIXEL_RED;
    DWORD pixel = m_pixels[index];
    const RECT& r = *rect;
    // Right and bottom are exclusive: for (10, 10, 20, 20) the right edge is (19, 10, 20, 20). The
    // corners are filled twice with the same value.
    RECT edges[4] = {{r.left, r.top, r.left + 1, r.bottom},
                     {r.right - 1, r.top, r.right, r.bottom},
                     {r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom}};
    for (const RECT& edge : edges)
        ColorFill(&edge, pixel);
}

void CDDSurface::DrawDot() {
    if (!RestoreIfLost())
        return;
    CSurfaceDc dc(m_surface);
    if (!dc.Get())
        return;
    CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, 0x4040FF));
    CGdiObject<HBRUSH> brush(CreateSolidBrush(0x2020FF));
    // Declared after the pen and brush, so the guards are destroyed first; a GDI object must not
    // be deleted while it is selected.
    CSelectGuard withPen(dc.Get(), pen.Get());
    CSelectGuard withBrush(dc.Get(), brush.Get());
    Ellipse(dc.Get(), 0, 0, m_width, m_height);
}

BOOL CDDSurface::UpdateOverlay(CDDSurface& primary, const RECT* dst, const RECT* src) {
    if (!dst || !src || !primary.m_surface || !RestoreIfLost())
        return FALSE;
    // Remembered before the call, so the accessors report the last requested position even if
    // DirectDraw refuses it.
    m_overlayDst = *dst;
    m_overlaySrc = *src;
    // DDOVER_KEYDEST shows the overlay only where the primary holds its destination overlay key,
    // which has to be set on the primary beforehand.
    return SUCCEEDED(m_surface->UpdateOverlay(const_cast<RECT*>(src), primary.m_surface, const_cast<RECT*>(dst),
                                              DDOVER_SHOW | DDOVER_KEYDEST, nullptr));
}
