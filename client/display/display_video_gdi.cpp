/*
 * Composes one cell at a time off screen and copies the result to the window in a single blit.
 * Init makes a memory DC with a 24-bit DIB section selected into it, and Close undoes that in
 * reverse. DrawCell runs DrawCellNow inside a catch-all: it looks up the camera's rectangle,
 * scales the picture into the DIB's top-left corner, lays the decoration over it and blits. Since
 * the cells share that corner, nothing in it survives from one call to the next, and the calls
 * must not overlap.
 */
#include "client/display/display_video_gdi.h"

#include "client/display/display_math.h"
#include "runtime/imaging/imaging.h"
#include "runtime/imaging/picture_convert.h"

CDisplayVideoGDI::CDisplayVideoGDI(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                                   const char* rateFormat)
    : CUnknownObject(std::in_place, window, rect, background, icons, rateFormat, 1),
      m_memoryDc(nullptr),
      m_previousBitmap(nullptr),
      m_dib(nullptr),
      m_bits(nullptr) {
    InitDibHeader24(&m_header, 0, 0);
}

CDisplayVideoGDI::~CDisplayVideoGDI() {
    Close();
}

BOOL STDMETHODCALLTYPE CDisplayVideoGDI::Init() {
    // Frees what an earlier Init made, so Init can be called again, for instance after one that
    // failed halfway.
    Close();
    {
        CWindowDc window(m_window);
        m_memoryDc = CreateCompatibleDC(window.Get());
    }
    if (!m_memoryDc)
        return FALSE;
    // A 705-pixel-wide area gets a 706-pixel DIB, and an empty area still gets 2 x 2, so the
    // section never has a zero size.
    int width = EvenUp(AtLeastOne(m_rect.right - m_rect.left));
    int height = EvenUp(AtLeastOne(m_rect.bottom - m_rect.top));
    InitDibHeader24(&m_header, width, height);
    m_dib = CreateDibSection24(width, height, &m_bits);
    if (!m_dib || !m_bits)
        return FALSE;
    // The DC's own bitmap is remembered because GDI does not delete a bitmap while it is selected
    // into a DC; Close puts this one back first.
    m_previousBitmap = SelectObject(m_memoryDc, m_dib);
    return TRUE;
}

void STDMETHODCALLTYPE CDisplayVideoGDI::Close() {
    if (m_memoryDc && m_previousBitmap)
        SelectObject(m_memoryDc, m_previousBitmap);
    if (m_dib)
        DeleteObject(m_dib);
    if (m_memoryDc)
        DeleteDC(m_memoryDc);
    m_memoryDc = nullptr;
    m_previousBitmap = nullptr;
    m_dib = nullptr;
    m_bits = nullptr;
    InitDibHeader24(&m_header, 0, 0);
}

void STDMETHODCALLTYPE CDisplayVideoGDI::FillBackground() {
    FillOutsideCells(m_cellMap.CellRects(), 0);
}

void STDMETHODCALLTYPE CDisplayVideoGDI::DrawCell(int channel, int width, int height, BYTE* const planes[3],
                                                  const int pitches[3], const DisplayCellInfo* info) {
    // The texts and the scaler's buffers allocate; a cell that runs out of
    // memory is not drawn, and nothing leaves the table.
    try {
        DrawCellNow(channel, width, height, planes, pitches, info);
    } catch (...) {
    }
}

void CDisplayVideoGDI::DrawCellNow(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                                   const DisplayCellInfo* info) {
    RECT cell;
    m_cellMap.GetCameraRect(&cell, channel);
    // m_bits is null until Init has succeeded and again after Close, so a cell drawn at such a
    // time ends here.
    if (!m_bits || !info || IsRectEmpty(&cell))
        return;
    int cellWidth = cell.right - cell.left;
    int cellHeight = cell.bottom - cell.top;
    // The cell is composed at the DIB's top-left corner; a cell never exceeds
    // the drawing area, but the copy is bounded by the DIB all the same.
    if (cellWidth > m_header.biWidth)
        cellWidth = m_header.biWidth;
    if (cellHeight > m_header.biHeight)
        cellHeight = m_header.biHeight;
    RECT local = {0, 0, cellWidth, cellHeight};
    // The rectangle was found with the full channel, but the decoration gets it modulo 32: channel
    // 35 is passed as 3.
    int number = channel % 32;

    bool picture = HasPicturePlanes(width, height, planes, pitches) != FALSE;
    if (!picture) {
        DrawCellDecoration(m_memoryDc, number, &local, info, FALSE, 0);
    } else {
        RECT destination = {0, 0, EvenUp(cellWidth), EvenUp(cellHeight)};
        if (destination.right > m_header.biWidth)
            destination.right = m_header.biWidth & ~1;
        if (destination.bottom > m_header.biHeight)
            destination.bottom = m_header.biHeight & ~1;
        // The bars that the shrunken rectangle leaves free would otherwise show the cell composed
        // before this one, so the whole destination is blackened first.
        if (info->letterbox == 1 || info->letterbox == 2) {
            FillRect(m_memoryDc, &destination, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            destination = ShrinkForLetterbox(destination, info->letterbox);
        }
        int w = destination.right - destination.left;
        int h = destination.bottom - destination.top;
        if (w >= 1 && h >= 1) {
            // The scaler needs even sizes; the DIB is even-sized, so one more
            // column or row still lies inside it.
            if (w & 1) {
                if (destination.right < m_header.biWidth)
                    ++destination.right;
                else
                    --destination.right;
            }
            if (h & 1) {
                if (destination.bottom < m_header.biHeight)
                    ++destination.bottom;
                else
                    --destination.bottom;
            }
            w = destination.right - destination.left;
            h = destination.bottom - destination.top;
        }
        // Tested again because a one-pixel side at the DIB's edge has just been reduced to zero.
        if (w >= 1 && h >= 1) {
            // The DIB's rows are stored bottom-up, so the target is the address of the picture's
            // top row and the negative stride moves each following row to a lower address.
            BYTE* target = GetDib24PixelPtr(&m_header, static_cast<BYTE*>(m_bits), destination.left, destination.top);
            const BYTE* const sources[3] = {planes[0], planes[1], planes[2]};
            m_scaler.ScaleToBgr24(width, height, sources, pitches, w, h, target, -GetRgb24Stride(m_header.biWidth),
                                  FALSE);
        }
        DrawCellDecoration(m_memoryDc, number, &local, info, TRUE, 0);
    }

    // The blit uses the cell's true size, so a column or row added for the scaler stays off
    // screen: a 351-pixel cell is scaled to 352 and copied as 351.
    CWindowDc window(m_window);
    if (window.Get())
        BitBlt(window.Get(), cell.left, cell.top, cellWidth, cellHeight, m_memoryDc, 0, 0, SRCCOPY);
}

void STDMETHODCALLTYPE CDisplayVideoGDI::Present(int, BOOL) {}

const wchar_t* STDMETHODCALLTYPE CDisplayVideoGDI::GetDescription() {
    return L"Display type: GDI(slowest)";
}

// Maps the zone into the cell, so 250 to 750 across a cell spanning 0 to 400 becomes 100 to 300,
// then draws its frame, a top strip and, when flagged, a corner square.
void CDisplayVideoGDI::DrawZone(HDC dc, const RECT* zone, BOOL flag, const RECT* cell) {
    const RECT units = {0, 0, 1000, 1000};
    RECT r;
    MapRect(&r, zone->left, zone->top, zone->right, zone->bottom, &units, cell);
    // s becomes the bottom-right square of at most 10 x 10 pixels; it has to be taken before r is
    // cut down to the top strip below.
    RECT s = r;
    if (r.top <= r.bottom - 10)
        s.top = r.bottom - 10;
    if (r.left <= r.right - 10)
        s.left = r.right - 10;
    CGdiObject<HBRUSH> brush(CreateSolidBrush(flag ? 0x0000FF : 0x00FF00));
    if (!brush)
        return;
    FrameRect(dc, &r, brush.Get());
    if (r.bottom >= r.top + 10)
        r.bottom = r.top + 10;
    if (flag) {
        FillRect(dc, &r, brush.Get());
        FrameRect(dc, &s, brush.Get());
    } else {
        FrameRect(dc, &r, brush.Get());
    }
}
