#include "client/display/cell_text_surfaces.h"

BOOL CCellTextSurfaces::Create(IDirectDraw7* dd, int unitWidth, int height, HFONT font) {
    for (int i = 0; i < COUNT; ++i) {
        int width = (i == CAPTION || i == DATE) ? 2 * unitWidth : unitWidth;
        CDDSurface& surface = m_surfaces[i];
        if (!surface.CreateOffscreenRgb(dd, width, height) || !surface.SetColorKey(KEY_COLOR, DDCKEY_SRCBLT))
            return FALSE;
        surface.SetFont(font);
    }
    return TRUE;
}

void CCellTextSurfaces::Release() {
    for (CDDSurface& surface : m_surfaces)
        surface.Release();
}

void CCellTextSurfaces::SetFont(HFONT font) {
    for (CDDSurface& surface : m_surfaces)
        surface.SetFont(font);
}
