/*
 * Writes pictures into a YV12 overlay that the hardware shows through the key colour, and draws
 * the decoration on the window itself with GDI. For a cell with a picture, DrawCell first places
 * the overlay with PositionForSource or PositionFull, then locks it and copies or scales the
 * planes into it. The decoration follows at its own slower pace, timed by a tick kept for each
 * cell. SetLayout chooses between the two placements, and both it and FillBackground reset ticks
 * so that cells are decorated anew. Init must succeed before DrawCell or FillBackground has any
 * effect.
 */
#include "client/display/display_video_ovr.h"

#include <string.h>

#include <algorithm>

#include "afx/gdi_guards.h"
#include "client/display/display_math.h"
#include "client/display/display_seams.h"
#include "runtime/imaging/imaging.h"
#include "runtime/imaging/picture_convert.h"

CDisplayVideoOVR::CDisplayVideoOVR(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                                   const char* rateFormat)
    : CUnknownObject(std::in_place, window, rect, background, icons, rateFormat, 0),
      m_dd(nullptr),
      m_initialised(FALSE),
      m_singlePicture(FALSE),
      m_monitor(),
      m_lastDecorated() {}

CDisplayVideoOVR::~CDisplayVideoOVR() {
    Close();
}

SIZE CDisplayVideoOVR::EvenAreaSize() const {
    return {EvenUp(AtLeastOne(m_rect.right - m_rect.left)), EvenUp(AtLeastOne(m_rect.bottom - m_rect.top))};
}

BOOL STDMETHODCALLTYPE CDisplayVideoOVR::Init() {
    Close();
    SIZE size = EvenAreaSize();
    // The order matters, as both surfaces are made from m_dd. After a failure the objects already
    // made stay until Close, and m_initialised stays FALSE.
    if (!CreateDirectDraw(&m_dd, m_window) || !m_primary.CreatePrimary(m_dd, m_window) ||
        !m_overlay.CreateOverlayYv12(m_dd, size.cx, size.cy))
        return FALSE;
    // With a destination key on the primary, the overlay appears just where the window's pixels
    // have this colour; DrawCell passes the same colour to the decoration.
    m_primary.SetColorKey(KEY_COLOR, DDCKEY_DESTOVERLAY);
    GetWindowMonitorRect(&m_monitor, m_window);
    m_initialised = TRUE;
    return TRUE;
}

void STDMETHODCALLTYPE CDisplayVideoOVR::Close() {
    m_initialised = FALSE;
    // The surfaces go before the DirectDraw object that created them.
    m_overlay.Release();
    m_primary.Release();
    ReleaseDirectDraw(&m_dd);
}

void STDMETHODCALLTYPE CDisplayVideoOVR::FillBackground() {
    // A back-end whose Init failed draws nothing.
    if (!m_initialised)
        return;
    // The window may have moved to another monitor since Init, and OnScreen keeps the overlay
    // inside this rectangle.
    GetWindowMonitorRect(&m_monitor, m_window);
    // Each cell's decoration is drawn again at its next frame.
    for (int cell = 0; cell < CDisplayCellMap::kCells; ++cell)
        if (!IsRectEmpty(&m_cellMap.CellRects()[cell]))
            m_lastDecorated[cell] = 0;
    FillOutsideCells(m_cellMap.CellRects(), 1);
}

// The overlay is placed in screen coordinates, so the area's client corner is converted afresh at
// each call; a moved window is followed at its next picture.
RECT CDisplayVideoOVR::OnScreen(int width, int height) const {
    POINT corner = {m_rect.left, m_rect.top};
    ClientToScreen(m_window, &corner);
    RECT r = {corner.x, corner.y, corner.x + width, corner.y + height};
    MoveRectInside(&r, &m_monitor);
    return r;
}

// Runs for each picture, so comparing the rectangles first spares a hardware update while neither
// the window nor the size has changed.
void CDisplayVideoOVR::ShowOverlay(const RECT& dst, const RECT& src) {
    if (EqualRect(&dst, &m_overlay.OverlayDestination()) && EqualRect(&src, &m_overlay.OverlaySource()))
        return;
    m_overlay.UpdateOverlay(m_primary, &dst, &src);
}

void CDisplayVideoOVR::PositionFull() {
    m_primary.RestoreIfLost();
    m_overlay.RestoreIfLost();
    SIZE size = EvenAreaSize();
    // The overlay is replaced only when it is too small; after the area shrinks, the larger one is
    // kept and a part of it shown.
    if (m_overlay.Width() < size.cx || m_overlay.Height() < size.cy) {
        m_overlay.Release();
        if (!m_overlay.CreateOverlayYv12(m_dd, size.cx, size.cy))
            return;
    }
    // Source and destination get the same size, 703 x 575 for a 704 x 576 area, so the hardware
    // shows the pixels without stretching.
    RECT src = {0, 0, size.cx - 1, size.cy - 1};
    ShowOverlay(OnScreen(src.right, src.bottom), src);
}

void CDisplayVideoOVR::PositionForSource(int pictureWidth, int pictureHeight) {
    m_primary.RestoreIfLost();
    m_overlay.RestoreIfLost();
    SIZE size = EvenAreaSize();
    // In a 704 x 576 area a 352 x 288 picture keeps its size and is stretched by the hardware,
    // while a 1920 x 1080 one is limited to 704 x 576 and has to be scaled down by DrawCell.
    int ow = std::min<int>(size.cx, pictureWidth);
    int oh = std::min<int>(size.cy, pictureHeight);
    if (m_overlay.Width() < ow || m_overlay.Height() < oh) {
        // Even sizes: the U plane's place (p x H + p x H / 4) is exact only
        // for an even height.
        m_overlay.Release();
        if (!m_overlay.CreateOverlayYv12(m_dd, EvenUp(ow), EvenUp(oh)))
            return;
    }
    RECT src = {0, 0, ow, oh};
    ShowOverlay(OnScreen(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top), src);
}

void CDisplayVideoOVR::ScaleIntoOverlay(const BYTE* const planes[3], const int pitches[3], int width, int height,
                                        BYTE* const overlayPlanes[3], const int overlayPitches[3], int x, int y,
                                        int right, int bottom) {
    // Chroma has half the columns and rows, so x and y must be even: (352, 288) starts the luma at
    // row 288, column 352 and the chroma at row 144, column 176.
    BYTE* const moved[3] = {overlayPlanes[0] + overlayPitches[0] * y + x,
                            overlayPlanes[1] + overlayPitches[1] * (y / 2) + x / 2,
                            overlayPlanes[2] + overlayPitches[2] * (y / 2) + x / 2};
    int dw = right - x;
    int dh = bottom - y;
    // From 704 x 576 to 352 x 288, 152064 is less than 405504, so linear is chosen; to 640 x 480,
    // 460800 is not, and the width does not double either. The 1.5 also makes the product a
    // double, which keeps it from overflowing an int.
    BOOL linear = (1.5 * dw * dh < static_cast<double>(width) * height) || (dw > 2 * width);
    m_scaler.ScaleYuv420(width, height, planes, pitches, dw, dh, moved, overlayPitches, linear);
}

void STDMETHODCALLTYPE CDisplayVideoOVR::DrawCell(int channel, int width, int height, BYTE* const planes[3],
                                                  const int pitches[3], const DisplayCellInfo* info) {
    int cell = m_cellMap.CellOfCamera(channel);
    RECT cellRect;
    m_cellMap.GetCameraRect(&cellRect, channel);
    // A negative cell must stop here, because the number indexes m_lastDecorated below.
    if (!m_initialised || !info || cell < 0 || IsRectEmpty(&cellRect))
        return;
    BOOL hasPicture = HasPicturePlanes(width, height, planes, pitches);

    // The cell in the overlay, on even columns and rows: chroma pairs them.
    RECT dst = cellRect;
    OffsetRect(&dst, -m_rect.left, -m_rect.top);
    RECT area = {0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
    IntersectRect(&dst, &dst, &area);
    // Columns 353 to 705 become 352 to 706: the left edge moves out first, then an odd width gains
    // a column. That may pass the area's edge, which is why the result is limited to the overlay
    // before scaling.
    dst.left &= ~1;
    dst.top &= ~1;
    dst.right += (dst.right - dst.left) & 1;
    dst.bottom += (dst.bottom - dst.top) & 1;

    if (hasPicture) {
        // Placement comes before the lock because it may replace the overlay, and with it the
        // memory, pitch and height used below.
        if (m_singlePicture)
            PositionForSource(width, height);
        else
            PositionFull();
        // Placement may have failed to replace the overlay. Returning here skips the decoration
        // too and leaves its tick alone, so the next frame tries both again.
        if (!m_primary.RestoreIfLost() || !m_overlay.RestoreIfLost())
            return;
        DDSURFACEDESC2 desc;
        if (m_overlay.Lock(&desc)) {
            BYTE* base = static_cast<BYTE*>(desc.lpSurface);
            int p = desc.lPitch;
            // The plane offsets follow the surface's height and pitch, not the picture's: with a
            // pitch of 704 and a height of 576, V starts at byte 405504 and U at 506880.
            int overlayHeight = m_overlay.Height();
            // YV12 keeps V before U: the source's second plane (U) goes last.
            BYTE* const overlayPlanes[3] = {base, base + p * overlayHeight + p * overlayHeight / 4,
                                            base + p * overlayHeight};
            const int overlayPitches[3] = {p, p / 2, p / 2};
            const BYTE* const sources[3] = {planes[0], planes[1], planes[2]};
            if (m_singlePicture) {
                // The part of the overlay that is shown.
                SIZE size = EvenAreaSize();
                // These limits must match those in PositionForSource, or the part written would
                // differ from the part shown; the overlay's own size is added as a bound for the
                // writes.
                int ow = std::min<int>({static_cast<int>(size.cx), width, m_overlay.Width()});
                int oh = std::min<int>({static_cast<int>(size.cy), height, m_overlay.Height()});
                if (width <= ow && height <= oh)
                    CopyYuv420Planes(width, height, planes[0], pitches[0], planes[1], pitches[1], planes[2],
                                     pitches[2], overlayPlanes[0], overlayPitches[0], overlayPlanes[1],
                                     overlayPitches[1], overlayPlanes[2], overlayPitches[2]);
                else
                    ScaleIntoOverlay(sources, pitches, width, height, overlayPlanes, overlayPitches, 0, 0, ow, oh);
            } else {
                // Never past the overlay, whatever the layout.
                dst.right = std::min<int>(dst.right, m_overlay.Width() & ~1);
                dst.bottom = std::min<int>(dst.bottom, m_overlay.Height() & ~1);
                if (dst.right > dst.left && dst.bottom > dst.top)
                    ScaleIntoOverlay(sources, pitches, width, height, overlayPlanes, overlayPitches, dst.left,
                                     dst.top, dst.right, dst.bottom);
            }
            m_overlay.Unlock();
        }
    }

    DWORD now = GetDisplayTick();
    // The unsigned difference survives the tick's wrap: from 0xFFFFFF00 to 0x00000100 it is 512,
    // which is past the interval.
    if (!info->force && now - m_lastDecorated[cell] <= DECORATION_INTERVAL)
        return;
    CWindowDc window(m_window);
    if (!window.Get())
        return;
    // The decoration leaves a one-pixel rim of the cell untouched: a 100 x 80 cell is decorated
    // over its inner 98 x 78.
    RECT inside = cellRect;
    InflateRect(&inside, -1, -1);
    DrawCellDecoration(window.Get(), channel, &inside, info, hasPicture, KEY_COLOR);
    m_lastDecorated[cell] = now;
}

void STDMETHODCALLTYPE CDisplayVideoOVR::Present(int, BOOL) {}

void STDMETHODCALLTYPE CDisplayVideoOVR::SetLayout(int patternIndex, IDisplayPattern* pattern,
                                                   const int cameras[64]) {
    m_singlePicture = patternIndex == 0;
    // The ticks belong to the cells of the old layout; kept, they could hold back the first
    // decoration of a camera that has just moved into a cell.
    memset(m_lastDecorated, 0, sizeof m_lastDecorated);
    CDisplayVideo::SetLayout(patternIndex, pattern, cameras);
}

const wchar_t* STDMETHODCALLTYPE CDisplayVideoOVR::GetDescription() {
    return L"Display type: OVERLAY(fastest)";
}

