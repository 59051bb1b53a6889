/*
 * Draws video cells through DirectDraw. DrawCell composes the picture and its decoration in an
 * off-screen back buffer and copies that one cell to the primary surface, while a forced Present
 * copies the whole buffer. The buffer's origin is the corner of the drawing area, cell rectangles
 * are in client coordinates and the primary surface uses screen coordinates, so rectangles are
 * shifted on the way. DirectDraw surfaces can lose their memory, for example on a display mode
 * change, so they are restored before use.
 */
#include "client/display/display_video_dx.h"

#include <stdio.h>
#include <string.h>

#include "client/display/display_math.h"
#include "runtime/imaging/imaging.h"
#include "runtime/settings/time_utils.h"

namespace {

constexpr int kRateChars = 31;
constexpr int kTimeBuffer = 64;

}  // namespace

CDisplayVideoDX::CDisplayVideoDX(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                                 const char* rateFormat)
    : CDisplayVideo(window, rect, background, icons, rateFormat, 1),
      m_dd(nullptr),
      m_area(),
      m_initialised(FALSE) {}

CDisplayVideoDX::~CDisplayVideoDX() {
    CDisplayVideoDX::Close();
}

// A failure returns at once and leaves what was already created in place; Close, which the
// destructor also runs, releases it.
BOOL STDMETHODCALLTYPE CDisplayVideoDX::Init() {
    int w = AtLeastOne(m_rect.right - m_rect.left);
    int h = AtLeastOne(m_rect.bottom - m_rect.top);
    if (!CreateDirectDraw(&m_dd, m_window) || !m_primary.CreatePrimary(m_dd, m_window) ||
        !m_backBuffer.CreateOffscreenRgb(m_dd, w, h))
        return FALSE;
    m_backBuffer.SetFillColor(m_background);
    m_area = {0, 0, w, h};

    // Pixels in KEY_COLOR are skipped when the dot is copied, so only the dot itself covers the
    // picture and not its square. The fill colour has to be set before Clear, and the dot drawn
    // after it.
    if (!m_dot.CreateOffscreenRgb(m_dd, DOT_SIZE, DOT_SIZE) || !m_dot.SetColorKey(KEY_COLOR, DDCKEY_SRCBLT))
        return FALSE;
    m_dot.SetFillColor(KEY_COLOR);
    m_dot.Clear();
    m_dot.DrawDot();

    // Tall enough for the largest font's line.
    int textHeight = AtLeastOne(m_fontSize[2] * m_cellSizeY / m_fontSize[0]);
    for (CCellTextSurfaces& cell : m_text)
        if (!cell.Create(m_dd, m_cellSizeX, textHeight, GetFont(0)))
            return FALSE;
    return TRUE;
}

// Surfaces go first and the DirectDraw object that made them last.
void STDMETHODCALLTYPE CDisplayVideoDX::Close() {
    for (CCellTextSurfaces& cell : m_text)
        cell.Release();
    m_dot.Release();
    m_backBuffer.Release();
    m_primary.Release();
    ReleaseDirectDraw(&m_dd);
    m_initialised = FALSE;
}

void STDMETHODCALLTYPE CDisplayVideoDX::FillBackground() {
    if (!m_initialised || IsRectEmpty(&m_rect))
        return;
    // Fills the whole buffer, cells included, so the cells have to be drawn again. Nothing appears
    // on screen until the buffer is copied.
    m_backBuffer.FillRect(&m_area);
}

void STDMETHODCALLTYPE CDisplayVideoDX::DrawCell(int channel, int width, int height, BYTE* const planes[3],
                                                 const int pitches[3], const DisplayCellInfo* info) {
    RECT cellRect;
    m_cellMap.GetCameraRect(&cellRect, channel);
    if (!m_initialised || !info || IsRectEmpty(&cellRect))
        return;
    BOOL hasPicture = HasPicturePlanes(width, height, planes, pitches);
    RECT local = cellRect;
    // Moves the cell from client to buffer coordinates: with the drawing area at (100, 50), a cell
    // starting at (300, 50) starts at (200, 0) in the buffer.
    OffsetRect(&local, -m_rect.left, -m_rect.top);
    if (!m_backBuffer.RestoreIfLost())
        return;
    if (hasPicture) {
        RECT dst = local;
        if (info->letterbox == 1 || info->letterbox == 2) {
            // The picture will cover only part of the cell, so the whole cell is blackened first;
            // otherwise the bars would keep what was drawn there before.
            m_backBuffer.ColorFill(&local, 0);
            dst = ShrinkForLetterbox(local, info->letterbox);
        }
        if (dst.right > dst.left && dst.bottom > dst.top)
            UploadPicture(m_backBuffer, &dst, channel, width, height, planes, pitches, info);
    }
    DecorateCell(channel, local, info, hasPicture);
    if (m_primary.RestoreIfLost() && m_backBuffer.RestoreIfLost()) {
        POINT origin = {0, 0};
        // The primary surface is the whole screen, so the client rectangle is moved by the
        // window's current position, read anew for each cell in case the window has moved.
        ClientToScreen(m_window, &origin);
        RECT screen = cellRect;
        OffsetRect(&screen, origin.x, origin.y);
        m_primary.Blt(&screen, m_backBuffer, &local);
    }
}

void STDMETHODCALLTYPE CDisplayVideoDX::Present(int, BOOL force) {
    // Without force there is nothing to do, because DrawCell has already copied its own cell.
    if (!m_initialised || IsRectEmpty(&m_rect) || !force)
        return;
    if (!m_primary.RestoreIfLost() || !m_backBuffer.RestoreIfLost())
        return;
    POINT corner = {m_rect.left, m_rect.top};
    ClientToScreen(m_window, &corner);
    m_primary.BltAtThrottled(corner.x, corner.y, m_backBuffer, 0);
}

void CDisplayVideoDX::DecorateCell(int channel, const RECT& local, const DisplayCellInfo* info, BOOL hasPicture) {
    int cell = m_cellMap.CellOfCamera(channel);
    if (cell < 0)
        return;
    COLORREF color = GetDisplayTextColor(info->colorIndex);
    int width = local.right - local.left;
    int height = local.bottom - local.top;
    // These limits are lower than those of the GDI decoration, so a cell of 120 by 105 gets
    // captions here but not there.
    bool large = width > 100 && height > 100;
    int fontIndex = ChooseFont(width);
    int step = LineStep(fontIndex);
    CCellTextSurfaces& texts = m_text[cell];
    texts.SetFont(GetFont(fontIndex));
    RECT inner = {local.left + 5, local.top + 5, local.right - 5, local.bottom - 5};
    const char* name = info->name ? info->name : "";
    const char* message = info->message ? info->message : "";
    // Captions and messages keep what the text surfaces cache: 119 characters.
    char caption[CDDSurface::TEXT_CHARS + 1];
    // The number restarts in every group of 32 channels: channel 33 is shown as "C2".
    snprintf(caption, sizeof caption, "C%d %s", channel % 32 + 1, name);

    if (info->live && hasPicture) {
        if (info->dot) {
            // A restored surface holds nothing: the dot is drawn again.
            if (m_dot.IsLost() && m_dot.RestoreIfLost()) {
                m_dot.Clear();
                m_dot.DrawDot();
            }
            m_backBuffer.BltAt(local.right - 15, local.bottom - 15, m_dot);
        }
        if (large && (info->flags & DISPLAY_CAPTION)) {
            texts.Caption().DrawText(caption, color, DT_LEFT);
            // The text surface has a fixed width from the settings and can be wider than the cell;
            // clipping to `inner` keeps it 5 pixels inside the edges.
            m_backBuffer.BltClipped(local.left + 5, local.top + 5, texts.Caption(), &inner);
        }
        if (large && (info->flags & DISPLAY_TIME_DATE)) {
            char text[kTimeBuffer];
            // On failure an empty text is still drawn, which replaces the previous frame's date
            // left in the surface.
            if (!FormatDateText(info->time, text, sizeof text))
                text[0] = '\0';
            texts.Date().DrawText(text, color, DT_RIGHT);
            // The text is right-aligned within its surface and the surface within the cell: with
            // the cell's right edge at 400 and a surface 150 wide, it starts at 245 and ends at
            // 395.
            m_backBuffer.BltClipped(local.right - texts.Date().Width() - 5, local.top + step + 5, texts.Date(),
                                    &inner);
            if (!FormatTimeText(info->time, text, sizeof text))
                text[0] = '\0';
            texts.Time().DrawText(text, color, DT_RIGHT);
            m_backBuffer.BltClipped(local.right - texts.Time().Width() - 5, local.top + 5, texts.Time(), &inner);
        }
        if (large && (info->flags & DISPLAY_FRAME_RATE) && info->frameRate > 0) {
            std::string rate = FormatRate(info->frameRate).substr(0, kRateChars);
            texts.Rate().DrawText(rate.c_str(), color, DT_LEFT);
            m_backBuffer.BltClipped(local.left + 5, local.bottom - step - 5, texts.Rate(), &inner);
        }
    } else if (message[0] && info->live) {
        m_backBuffer.ColorFill(&local, 0);
        COLORREF messageColor = color == 0 ? kMessageGray : color;
        // The caption surface serves twice here, so the message must be copied to the buffer
        // before the caption is drawn over it.
        CDDSurface& surface = texts.Caption();
        surface.DrawText(message, messageColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The offset goes negative when the surface is wider than the cell: 200 in a cell of 120
        // starts 40 pixels left of it, and the clip cuts both sides equally.
        m_backBuffer.BltClipped(local.left + (width - surface.Width()) / 2,
                                local.top + height / 2 - surface.Height() / 2, surface, &inner);
        if (large && (info->flags & DISPLAY_CAPTION)) {
            surface.DrawText(caption, messageColor, DT_LEFT);
            m_backBuffer.BltClipped(local.left + 5, local.top + 5, surface, &inner);
        }
    } else {
        m_backBuffer.DrawBitmap(&local, m_icons);
    }

    if (info->highlighted || info->selected)
        m_backBuffer.DrawFrame(&local, info->highlighted ? CDDSurface::PIXEL_GRAY : CDDSurface::PIXEL_RED);

    RECT area = ShrinkForLetterbox(local, info->letterbox);
    const RECT units = {0, 0, 10000, 10000};
    const RECT* zones[2] = {&info->zone1, &info->zone2};
    for (const RECT* zone : zones) {
        if (IsRectEmpty(zone))
            continue;
        RECT mapped;
        MapRect(&mapped, zone->left, zone->top, zone->right, zone->bottom, &units, &area);
        // The dark copy, one pixel down and right, is drawn first so that the yellow frame stays
        // on top and stands out on bright pictures.
        RECT shadow = mapped;
        OffsetRect(&shadow, 1, 1);
        m_backBuffer.DrawFrame(&shadow, CDDSurface::PIXEL_DARK_GRAY);
        m_backBuffer.DrawFrame(&mapped, CDDSurface::PIXEL_YELLOW);
    }
}
