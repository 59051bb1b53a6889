// CCellTextSurfaces: the four key-coloured text surfaces of one cell of the
// DirectDraw back-ends. Each keeps its last text, so a caption, date, time or
// frame rate that has not changed is only blitted again.
#pragma once

#include <windows.h>

#include "client/display/dd_surface.h"

class CCellTextSurfaces {
public:
    enum { CAPTION = 0, DATE = 1, TIME = 2, RATE = 3, COUNT = 4 };
    // The colour around the texts, keyed out when they are blitted.
    static const COLORREF KEY_COLOR = 0xFF00FF;

    CCellTextSurfaces() = default;
    CCellTextSurfaces(const CCellTextSurfaces&) = delete;
    CCellTextSurfaces& operator=(const CCellTextSurfaces&) = delete;

    // Caption (also the message) and date of (2 x unitWidth) x height, time
    // and frame rate of unitWidth x height, each with a source key of
    // KEY_COLOR and the font. FALSE at the first surface that fails.
    BOOL Create(IDirectDraw7* dd, int unitWidth, int height, HFONT font);
    void Release();
    void SetFont(HFONT font);

    CDDSurface& Caption() { return m_surfaces[CAPTION]; }
    CDDSurface& Date() { return m_surfaces[DATE]; }
    CDDSurface& Time() { return m_surfaces[TIME]; }
    CDDSurface& Rate() { return m_surfaces[RATE]; }
    CDDSurface& Surface(int index) { return m_surfaces[index]; }

private:
    CDDSurface m_surfaces[COUNT];
};
