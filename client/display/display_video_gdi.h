// CDisplayVideoGDI: the display back-end that needs nothing but GDI, the last
// resort of the display factory. One 24-bit DIB section of the drawing
// area's size (even-sized) in a memory DC serves every cell in turn: the
// picture is scaled and converted straight into it, decorated with GDI at its
// top-left corner and copied to the window with BitBlt.
#pragma once

#include <vector>

#include "client/display/display_cell_map.h"
#include "client/display/display_video.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/cell_mask.h"
#include "runtime/imaging/image_scaler.h"

class CDisplayVideoGDI : public CUnknownObject<CDisplayVideoGDI, CDisplayVideo> {
public:
    static REFIID Iid() { return IID_IDisplayVideo; }

    CDisplayVideoGDI(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat);
    ~CDisplayVideoGDI();

    BOOL STDMETHODCALLTYPE Init() override;
    void STDMETHODCALLTYPE Close() override;
    void STDMETHODCALLTYPE FillBackground() override;
    void STDMETHODCALLTYPE DrawCell(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                                    const DisplayCellInfo* info) override;
    // Does nothing: every DrawCell already reaches the window.
    void STDMETHODCALLTYPE Present(int channel, BOOL force) override;
    const wchar_t* STDMETHODCALLTYPE GetDescription() override;   // L"Display type: GDI(slowest)"

    // One zone of a cell: a rectangle in units of 0..1000 of the cell,
    // red with a filled top strip when flagged, else green.
    struct Zone {
        RECT rect;
        BOOL flag;
    };
    static void DrawZone(HDC dc, const RECT* zone, BOOL flag, const RECT* cell);

    HDC GetMemoryDc() const { return m_memoryDc; }

private:
    void DrawCellNow(int channel, int width, int height, BYTE* const planes[3], const int pitches[3],
                     const DisplayCellInfo* info);

    HDC m_memoryDc;
    HGDIOBJ m_previousBitmap;   // the memory DC's bitmap before the DIB section
    HBITMAP m_dib;
    void* m_bits;
    BITMAPINFOHEADER m_header;
    CImageScaler m_scaler;
    // Held for the zone and mask painting; nothing adds a zone or enables the
    // mask, so neither is drawn.
    std::vector<Zone> m_zones;
    CCellMask m_cellMask;
};
