// CDisplayVideoOVR: the display back-end that shows video through one YV12
// DirectDraw overlay, laid by the graphics hardware over the window wherever
// the window shows the key colour 0xFF00FF (display type 1, third in the
// fallback chain). Pictures are written straight into the overlay's memory;
// the decoration is drawn with GDI on the window, the rest of each cell
// painted in the key colour.
//
// Single-picture mode (pattern index 0): one picture fills the overlay at its
// own size and the hardware stretches it over the drawing area. Otherwise
// every cell's picture is scaled in software into its place in an overlay of
// the drawing area's size.
//
// No lock: the display surface serialises every call.
#pragma once

#include <windows.h>

#include "client/display/dd_surface.h"
#include "client/display/display_cell_map.h"
#include "client/display/display_video.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/image_scaler.h"

class CDisplayVideoOVR : public CUnknownObject<CDisplayVideoOVR, CDisplayVideo> {
public:
    static REFIID Iid() { return IID_IDisplayVideo; }
    static const COLORREF KEY_COLOR = 0xFF00FF;
    enum { DECORATION_INTERVAL = 500 };   // ms between a cell's decorations, unless forced

    CDisplayVideoOVR(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat);
    ~CDisplayVideoOVR();

    // DirectDraw, the primary with its key and an overlay of the drawing
    // area's (even) size. FALSE when any of them fails.
    BOOL STDMETHODCALLTYPE Init() override;
    void STDMETHODCALLTYPE Close() override;
    // What lies outside the cells' insides, in the background colour; every
    // cell's decoration is redrawn at its next frame. Nothing before Init.
    void STDMETHODCALLTYPE FillBackground() override;
    void STDMETHODCALLTYPE DrawCell(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                                    const DisplayCellInfo* info) override;
    void STDMETHODCALLTYPE Present(int channel, BOOL force) override;   // does nothing
    // Pattern index 0 is single-picture mode.
    void STDMETHODCALLTYPE SetLayout(int patternIndex, IDisplayPattern* pattern, const int cameras[64]) override;
    const wchar_t* STDMETHODCALLTYPE GetDescription() override;   // L"Display type: OVERLAY(fastest)"

    // Shows the overlay at the drawing area's size over the drawing area.
    void PositionFull();
    // Shows (0, 0, ow, oh) of the overlay stretched over the drawing area,
    // with ow x oh the picture's size limited to the area's.
    void PositionForSource(int pictureWidth, int pictureHeight);
    // Scales the picture into (x, y, right, bottom) of the overlay planes,
    // by linear interpolation when it shrinks to less than two thirds of its
    // area or grows to more than twice its width.
    void ScaleIntoOverlay(const BYTE* const planes[3], const int pitches[3], int width, int height,
                          BYTE* const overlayPlanes[3], const int overlayPitches[3], int x, int y, int right,
                          int bottom);

    BOOL IsInitialised() const { return m_initialised; }
    BOOL IsSinglePicture() const { return m_singlePicture; }
    const RECT& MonitorRect() const { return m_monitor; }
    CDDSurface& Overlay() { return m_overlay; }
    CDDSurface& Primary() { return m_primary; }

private:
    // The drawing area's size, each at least 1 and rounded up to even.
    SIZE EvenAreaSize() const;
    // The rectangle at the drawing area's screen position, inside the monitor.
    RECT OnScreen(int width, int height) const;
    // Updates the overlay unless it already shows src at dst.
    void ShowOverlay(const RECT& dst, const RECT& src);

    IDirectDraw7* m_dd;
    BOOL m_initialised;
    BOOL m_singlePicture;
    RECT m_monitor;   // screen coordinates, of the monitor nearest to the window
    CDDSurface m_primary;
    CDDSurface m_overlay;   // YV12: luma, then V, then U
    CImageScaler m_scaler;
    DWORD m_lastDecorated[CDisplayCellMap::kCells];   // tick of each cell's last decoration
};
