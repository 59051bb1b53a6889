// CDisplayVideoDX: the shared part of the DirectDraw off-screen back-ends.
// The whole drawing area is composed in an RGB back buffer in the primary's
// pixel format; each cell's picture is uploaded into a YUV surface (by the
// concrete class) and stretched into the back buffer by DirectDraw, its
// texts come from small key-coloured surfaces that are rendered only when
// they change, and the finished cell is copied to the screen through the
// primary and its window clipper.
//
// No lock: the display surface serialises every call, from the window's
// thread or a decoding worker.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include "client/display/cell_text_surfaces.h"
#include "client/display/dd_surface.h"
#include "client/display/display_cell_map.h"
#include "client/display/display_video.h"

class CDisplayVideoDX : public CDisplayVideo {
public:
    enum { DOT_SIZE = 9 };
    static const COLORREF KEY_COLOR = 0xFF00FF;

    // Creates DirectDraw, the primary, the back buffer, the dot and the 64
    // cells' text surfaces. FALSE at the first failure (what was made stays
    // until Close).
    BOOL STDMETHODCALLTYPE Init() override;
    // Releases the text surfaces, the dot, the back buffer, the primary and
    // DirectDraw.
    void STDMETHODCALLTYPE Close() override;
    // Fills the back buffer with the background; it reaches the screen with
    // the cells drawn over it or a forced Present.
    void STDMETHODCALLTYPE FillBackground() override;
    void STDMETHODCALLTYPE DrawCell(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                                    const DisplayCellInfo* info) override;
    // Copies the whole back buffer to the screen, only when forced: every
    // DrawCell already copies its cell.
    void STDMETHODCALLTYPE Present(int channel, BOOL force) override;
    // Puts the 4:2:0 picture into dst of the back buffer (`target`).
    virtual void STDMETHODCALLTYPE UploadPicture(CDDSurface& target, const RECT* dst, int channel, int width,
                                                 int height, BYTE* const planes[3], const int pitches[3],
                                                 const DisplayCellInfo* info) = 0;

    BOOL IsInitialised() const { return m_initialised; }
    CDDSurface& BackBuffer() { return m_backBuffer; }
    CDDSurface& Primary() { return m_primary; }
    CDDSurface& DotSurface() { return m_dot; }
    CCellTextSurfaces& TextSurfaces(int cell) { return m_text[cell]; }

protected:
    CDisplayVideoDX(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat);
    ~CDisplayVideoDX();

    // Captions, times, frame rate and dot over a picture, a message or the
    // icon otherwise, then the selection frame and the zones; `local` is the
    // cell in back-buffer coordinates.
    void DecorateCell(int channel, const RECT& local, const DisplayCellInfo* info, BOOL hasPicture);

    IDirectDraw7* m_dd;
    CDDSurface m_primary;
    CDDSurface m_backBuffer;   // RGB, the drawing area's size
    CDDSurface m_dot;          // RGB, 9 x 9, keyed
    RECT m_area;               // (0, 0, width, height) of the back buffer
    CCellTextSurfaces m_text[CDisplayCellMap::kCells];
    BOOL m_initialised;
};
