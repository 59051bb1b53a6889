// CDDSurface: one DirectDraw 7 surface of the overlay and DirectDraw display
// back-ends (the primary with its window clipper, an off-screen RGB surface
// in the primary's pixel format, a YUY2 or YV12 picture surface, or a YV12
// overlay), with what those back-ends draw on it: colour fills and frames in
// pixel values probed on the surface itself, keyed and clipped blits, texts
// rendered through the surface's DC and kept until they change, bitmaps and
// the status dot.
//
// Colours are never assumed to be in a known pixel format: each COLORREF is
// written through GDI and read back as the surface's pixel value, so 16-, 24-
// and 32-bit desktops work alike.
//
// No lock: the back-end that owns the holder serialises its calls.
#pragma once

#include <windows.h>
#include <ddraw.h>

// The DirectDraw object of one back-end, at the normal cooperative level for
// the window. FALSE (and *out NULL) when either step fails.
BOOL CreateDirectDraw(IDirectDraw7** out, HWND window);
// Releases the object and clears the pointer.
void ReleaseDirectDraw(IDirectDraw7** dd);

class CDDSurface {
public:
    // Indices of the probed frame colours (DrawFrame).
    enum { PIXEL_RED = 0, PIXEL_GRAY = 1, PIXEL_YELLOW = 2, PIXEL_DARK_GRAY = 3, PIXEL_COUNT = 4 };
    enum { TEXT_CHARS = 119 };   // characters of a text that are drawn and cached

    CDDSurface();
    ~CDDSurface();
    CDDSurface(const CDDSurface&) = delete;
    CDDSurface& operator=(const CDDSurface&) = delete;

    // The primary surface with a clipper on the window. Size 0 x 0.
    BOOL CreatePrimary(IDirectDraw7* dd, HWND window);
    // An off-screen surface in the primary's pixel format; the frame colours
    // are probed on it.
    BOOL CreateOffscreenRgb(IDirectDraw7* dd, int width, int height);
    // Off-screen picture surfaces of FOURCC YUY2 (16 bits) and YV12 (12 bits).
    BOOL CreateOffscreenYuy2(IDirectDraw7* dd, int width, int height);
    BOOL CreateOffscreenYv12(IDirectDraw7* dd, int width, int height);
    // A YV12 overlay in video memory.
    BOOL CreateOverlayYv12(IDirectDraw7* dd, int width, int height);
    // Releases the surface; sizes, flags and the overlay rectangles are cleared.
    void Release();

    // Locks the whole surface (waiting); desc receives its memory and pitch.
    BOOL Lock(DDSURFACEDESC2* desc);
    void Unlock();
    // TRUE when the surface is usable: not lost, or lost and restored (a lost
    // surface forgets its cached text). FALSE without a surface.
    BOOL RestoreIfLost();
    // TRUE when DirectDraw reports the surface lost.
    BOOL IsLost() const;

    // The surface's pixel value for a colour. On the primary the colour is
    // written to a 1 x 1 off-screen surface in its format, never to the screen.
    DWORD ProbePixel(COLORREF color);
    // Sets a colour key (DDCKEY_SRCBLT, DDCKEY_DESTOVERLAY, ...) of the probed
    // pixel value; a source key makes every later blit from here keyed.
    BOOL SetColorKey(COLORREF color, DWORD flags);
    void SetFillColor(COLORREF color);
    // Fills with a pixel value; the rectangle is clipped to the surface.
    void ColorFill(const RECT* rect, DWORD pixel);
    void FillRect(const RECT* rect);   // with the fill pixel
    void Clear();                      // the whole surface with the fill pixel

    // Blits from `source` (its colour key when it has one); FALSE when either
    // surface is missing or lost for good, or DirectDraw refuses.
    BOOL Blt(const RECT* dst, CDDSurface& source, const RECT* src);
    // The whole source at (x, y); clipped to this surface unless it is the
    // primary (whose clipper clips).
    BOOL BltAt(int x, int y, CDDSurface& source);
    // The whole source at (x, y), clipped to `clip` in this surface.
    BOOL BltClipped(int x, int y, CDDSurface& source, const RECT* clip);
    // BltAt when at least `interval` ms passed since the last throttled blit.
    BOOL BltAtThrottled(int x, int y, CDDSurface& source, DWORD interval);

    // The whole bitmap stretched over rect.
    void DrawBitmap(const RECT* rect, HBITMAP bitmap);
    // Renders the text (its first 119 characters) over the whole surface,
    // filled with the key colour first, with a 0x404040 shadow one pixel down
    // and right. Nothing is drawn when text, colour and surface are unchanged
    // since the last rendering.
    void DrawText(const char* text, COLORREF color, UINT format);
    // A different font forgets the cached text.
    void SetFont(HFONT font);
    // A one-pixel frame just inside rect in the probed colour `index`.
    void DrawFrame(const RECT* rect, int index);
    // The status dot over the whole surface.
    void DrawDot();
    // Shows the overlay over the primary's key colour; dst in screen pixels.
    BOOL UpdateOverlay(CDDSurface& primary, const RECT* dst, const RECT* src);

    IDirectDrawSurface7* Get() const { return m_surface; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    BOOL IsPrimary() const { return m_primary; }
    BOOL HasColorKey() const { return m_hasColorKey; }
    COLORREF KeyColor() const { return m_keyColor; }
    DWORD FillPixel() const { return m_fillPixel; }
    DWORD Pixel(int index) const { return m_pixels[index]; }
    const RECT& OverlayDestination() const { return m_overlayDst; }
    const RECT& OverlaySource() const { return m_overlaySrc; }
    const DDSURFACEDESC2& Description() const { return m_desc; }
    HFONT Font() const { return m_font; }
    // Texts rendered (not merely kept) since the surface was made.
    unsigned RenderCount() const { return m_renderCount; }
    const char* CachedText() const { return m_text; }

private:
    BOOL CreateWith(IDirectDraw7* dd, DDSURFACEDESC2* desc, int width, int height);
    BOOL CreateYuv(IDirectDraw7* dd, int width, int height, DWORD caps, DWORD fourcc, DWORD bits);
    // Reads the pixel (0, 0) as the surface's raw value.
    DWORD ReadFirstPixel();
    DWORD ProbeOnSurface(COLORREF color);
    void ClearTextCache();

    int m_width;
    int m_height;
    BOOL m_primary;
    RECT m_overlayDst;          // screen pixels, of the last overlay update
    RECT m_overlaySrc;
    DWORD m_throttleTick;       // of the last throttled blit
    HFONT m_font;               // borrowed from the back-end
    BOOL m_hasColorKey;
    COLORREF m_keyColor;
    DWORD m_fillPixel;
    DWORD m_pixels[PIXEL_COUNT];   // red 0x0000FF, gray 0x808080, yellow 0x00FFFF, dark gray 0x404040
    DDSURFACEDESC2 m_desc;      // as DirectDraw describes the made surface
    DDSCAPS2 m_caps;
    IDirectDrawSurface7* m_surface;
    COLORREF m_textColor;       // CLR_INVALID: nothing cached
    char m_text[TEXT_CHARS + 1];
    unsigned m_renderCount;
};
