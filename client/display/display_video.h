// The display back-end contract: IDisplayVideo draws the cells of one video
// window, DisplayCellInfo describes one cell, DisplayTextColors are the
// caption colours. CDisplayVideo is the shared base of the back-ends: the
// window and drawing area, the "kels.ini" display settings, the fonts and
// brushes, and the GDI cell decoration (captions, time, frame rate, status
// dot, selection frames and zones).
//
// Back-ends have no lock: the display surface serialises every call under
// its own lock, from whichever thread draws (the window's or a decoding
// worker's).
#pragma once

#include <tarn/tarn_com.h>

#include <string>

#include "afx/gdi_guards.h"
#include "client/display/display.h"
#include "client/display/display_cell_map.h"

struct IDisplayPattern;

extern const IID IID_IDisplayVideo;

// The ten caption colours, indexed by a cell's colour index (the camera's
// level A).
extern const COLORREF DisplayTextColors[10];
// DisplayTextColors[index]; entry 0 for an index outside 0..9 (level A keeps
// the sign of what was set, so it can be negative).
COLORREF GetDisplayTextColor(int index);
// The colour of a cell's message when its colour is left at 0.
constexpr COLORREF kMessageGray = 0x808080;

// What the display surface tells a back-end about one cell.
struct DisplayCellInfo {
    int colorIndex;       // into DisplayTextColors
    BOOL dot;             // red status dot
    BOOL highlighted;     // gray frame
    BOOL selected;        // red frame
    DWORD flags;          // bit 0 caption, bit 1 time and date, bit 2 frame rate
    RECT zone1, zone2;    // units of 0..10000 of the picture area; empty = none
    const char* name;     // camera name
    const char* message;  // text shown instead of a picture; empty = none
    LONGLONG time;        // frame time, FILETIME units
    double frameRate;     // frames per second; shown only above 0
    BOOL live;            // the channel is active in its server group
    BOOL force;           // asked for as a full redraw
    int letterbox;        // 0 none, 1 bars top and bottom, 2 bars left and right
};

enum : DWORD {
    DISPLAY_CAPTION = 1,
    DISPLAY_TIME_DATE = 2,
    DISPLAY_FRAME_RATE = 4,
};

struct IDisplayVideo : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE Init() = 0;              // creates the drawing resources
    virtual void STDMETHODCALLTYPE Close() = 0;             // frees them
    virtual void STDMETHODCALLTYPE FillBackground() = 0;    // what lies outside the cells
    // A planar 4:2:0 picture of width x height (luma, then the two half-size
    // chroma planes); present when all three planes are non-NULL and both
    // sizes at least 1.
    virtual void STDMETHODCALLTYPE DrawCell(int channel, int width, int height, BYTE* const planes[3],
                                            const int pitches[3], const DisplayCellInfo* info) = 0;
    virtual void STDMETHODCALLTYPE Present(int channel, BOOL force) = 0;
    virtual void STDMETHODCALLTYPE SetLayout(int patternIndex, IDisplayPattern* pattern, const int cameras[64]) = 0;
    virtual void STDMETHODCALLTYPE GetLayout(RECT cellRects[64], RECT* panel) = 0;
    virtual const wchar_t* STDMETHODCALLTYPE GetClassName() = 0;
    virtual const wchar_t* STDMETHODCALLTYPE GetDescription() = 0;
    virtual void STDMETHODCALLTYPE GetCaps(void* caps) = 0;   // 128 bytes
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
    // The rectangle of the cell that shows the channel; empty when none does.
    virtual RECT* STDMETHODCALLTYPE GetCellRect(RECT* out, int channel) = 0;
};

class CDisplayVideo : public IDisplay, public IDisplayVideo {
public:
    enum { kFonts = 3, kCapsBytes = 128 };

    const wchar_t* STDMETHODCALLTYPE GetClassName() override;   // L"CDisplayFactory"
    void STDMETHODCALLTYPE GetCaps(void* caps) override;        // 128 zero bytes
    // The cells of the pattern over the drawing area; the pattern index is
    // not used here.
    void STDMETHODCALLTYPE SetLayout(int patternIndex, IDisplayPattern* pattern, const int cameras[64]) override;
    void STDMETHODCALLTYPE GetLayout(RECT cellRects[64], RECT* panel) override;
    RECT* STDMETHODCALLTYPE GetCellRect(RECT* out, int channel) override;

    // Decorates one cell on the DC: captions, times and frame rate over a
    // live picture, a message or the icon otherwise, then the selection
    // frames and the zones. number + 1 is the caption's number; fill is 0
    // (transparent texts) or the colour painted over the rest of the cell.
    // The DC's objects, colours, alignment and modes are restored.
    void DrawCellDecoration(HDC dc, int number, const RECT* cell, const DisplayCellInfo* info, BOOL picture,
                            COLORREF fill);
    // The text with a 0x404040 shadow one pixel down and right, in the DC's
    // alignment; the text's rectangle is taken out of the region.
    void DrawShadowText(HDC dc, int x, int y, int colorIndex, const std::string& text, HRGN region);

    // Font index for a cell of this width: 2 when the cell is about the
    // drawing area's width, 1 for half of it, 0 for narrower.
    int ChooseFont(int cellWidth) const;
    // Offset of a second text line in the chosen font.
    int LineStep(int fontIndex) const;

    HWND GetWindow() const { return m_window; }
    const RECT& GetRect() const { return m_rect; }
    COLORREF GetBackground() const { return m_background; }
    const std::string& GetRateFormat() const { return m_rateFormat; }
    HBITMAP GetIconBitmap() const { return m_icons; }
    int GetIconWidth() const { return m_iconWidth; }
    int GetIconHeight() const { return m_iconHeight; }
    HFONT GetFont(int index) const { return m_fonts[index].Get(); }
    int GetFontSize(int index) const { return m_fontSize[index]; }
    int GetCellSizeX() const { return m_cellSizeX; }
    int GetCellSizeY() const { return m_cellSizeY; }
    const CDisplayCellMap& CellMap() const { return m_cellMap; }

protected:
    // rect: the drawing area in client coordinates of the window. The icon
    // bitmap stays its owner's: it is only drawn, never deleted. cellGap:
    // the pixels left between the cells.
    CDisplayVideo(HWND window, const RECT& rect, COLORREF background, HBITMAP icons, const char* rateFormat,
                  int cellGap);
    ~CDisplayVideo() = default;
    CDisplayVideo(const CDisplayVideo&) = delete;
    CDisplayVideo& operator=(const CDisplayVideo&) = delete;

    // The frame-rate text, at most 49 characters.
    std::string FormatRate(double frameRate) const;
    // Paints the drawing area, less every non-empty one of the 64 cell
    // rectangles shrunk by `inset` on each side, in the background colour on
    // the window's DC.
    void FillOutsideCells(const RECT cells[64], int inset);

    HWND m_window;
    RECT m_rect;
    CDisplayCellMap m_cellMap;
    COLORREF m_background;
    std::string m_rateFormat;   // one int argument, else "%d"
    int m_iconWidth;
    int m_iconHeight;
    HBITMAP m_icons;            // attached, never deleted
    CGdiObject<HBRUSH> m_redBrush;
    CGdiObject<HBRUSH> m_grayBrush;
    CGdiObject<HBRUSH> m_whiteBrush;
    CGdiObject<HBRUSH> m_yellowBrush;
    CGdiObject<HFONT> m_fonts[kFonts];
    int m_fontSize[kFonts];
    int m_cellSizeX;
    int m_cellSizeY;
};
