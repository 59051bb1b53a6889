/*
 * Supplies what the drawing back-ends share: cell rectangles for a layout, fonts, brushes and a
 * checked rate format, and GDI painting of a cell's texts, icon, frames and zones.
 * DrawCellDecoration is the centre. It picks a font by cell width, draws a live picture's
 * captions, a message or the icon, and then puts frames and zones on top. DrawShadowText cuts each
 * caption's box out of a region, so that the rest of the cell can be filled around the texts
 * afterwards. Font and cell sizes are read from the settings only in the constructor, so a changed
 * setting needs a new object.
 */
#include "client/display/display_video.h"

#include <stdio.h>
#include <string.h>

#include "client/display/display_math.h"
#include "runtime/imaging/imaging.h"
#include "runtime/settings/settings.h"
#include "runtime/settings/time_utils.h"

// {0DFCF763-03A4-4656-A1BD-1E58916734E5}
const IID IID_IDisplayVideo = {0x0DFCF763, 0x03A4, 0x4656, {0xA1, 0xBD, 0x1E, 0x58, 0x91, 0x67, 0x34, 0xE5}};

// A COLORREF keeps red in its lowest byte and blue in its third, so 0x0000FF is red and 0x00FFFF
// is yellow, the reverse of the usual web order.
const COLORREF DisplayTextColors[10] = {
    0x000000,   // black
    0x808080,   // gray
    0xC4C4C4,   // light gray
    0xFFFFFF,   // white
    0x0000FF,   // red
    0x00FF00,   // green
    0xFF0000,   // blue
    0x00FFFF,   // yellow
    0x008000,   // dark green
    0x000080,   // dark red
};

COLORREF GetDisplayTextColor(int index) {
    if (index < 0 || index >= 10)
        index = 0;
    return DisplayTextColors[index];
}

namespace {

constexpr COLORREF kShadowColor = 0x404040;
constexpr int kRateTextMax = 49;

// TRUE when the format has exactly one conversion and it takes one int
// (%d or %i with flags, width and precision); "%%" is plain text. Anything
// else would read arguments that are not there.
bool IsOneIntFormat(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps past the percent sign. In "%%" the loop's own ++p then skips the second sign, so
        // it is not taken for the start of a conversion.
        ++p;
        if (*p == '%')
            continue;
        // The test of *p must come first: strchr also finds the terminating NUL, so a format
        // ending in "%" would otherwise run past its end. Such a format stops at the NUL and is
        // refused below.
        while (*p && strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // Length modifiers and "*" end up here too: "%5.1d" passes, while "%ld", "%*d" and "%s"
        // are refused.
        if (*p != 'd' && *p != 'i')
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Restores what DrawCellDecoration changes on a DC.
class CDcStateGuard {
public:
    // Reads the state before anything is selected, so it must be constructed ahead of the first
    // SelectObject. Putting the old objects back also matters for the fonts and brushes, because
    // GDI objects should not be deleted while a DC still has them selected.
    explicit CDcStateGuard(HDC dc)
        : m_dc(dc),
          m_font(GetCurrentObject(dc, OBJ_FONT)),
          m_pen(GetCurrentObject(dc, OBJ_PEN)),
          m_brush(GetCurrentObject(dc, OBJ_BRUSH)),
          m_textColor(GetTextColor(dc)),
          m_align(GetTextAlign(dc)),
          m_bkColor(GetBkColor(dc)),
          m_bkMode(GetBkMode(dc)) {}
    ~CDcStateGuard() {
        SelectObject(m_dc, m_font);
        SelectObject(m_dc, m_pen);
        SelectObject(m_dc, m_brush);
        SetTextColor(m_dc, m_textColor);
        SetTextAlign(m_dc, m_align);
        SetBkColor(m_dc, m_bkColor);
        SetBkMode(m_dc, m_bkMode);
    }
    CDcStateGuard(const CDcStateGuard&) = delete;
    CDcStateGuard& operator=(const CDcStateGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_font, m_pen, m_brush;
    COLORREF m_textColor;
    UINT m_align;
    COLORREF m_bkColor;
    int m_bkMode;
};

// Numbers start at 0 inside and at 1 on screen: number 0 with the name "Door" gives "C1 Door", and
// a NULL name leaves just "C1 ".
std::string CaptionText(int number, const char* name) {
    char prefix[16];
    snprintf(prefix, sizeof prefix, "C%d ", number + 1);
    std::string text = prefix;
    if (name)
        text += name;
    return text;
}

}  // namespace

CDisplayVideo::CDisplayVideo(HWND window, const RECT& rect, COLORREF background, HBITMAP icons,
                             const char* rateFormat, int cellGap)
    : m_window(window),
      m_rect(rect),
      m_cellMap(cellGap),
      m_background(background),
      // Checked once here: the rate is formatted on every decorated frame.
      m_rateFormat(rateFormat && IsOneIntFormat(rateFormat) ? rateFormat : "%d"),
      m_iconWidth(0),
      m_iconHeight(0),
      m_icons(icons),
      m_redBrush(CreateSolidBrush(0x0000FF)),
      m_grayBrush(CreateSolidBrush(0xA4A4A4)),
      m_whiteBrush(CreateSolidBrush(0xFFFFFF)),
      m_yellowBrush(CreateSolidBrush(0x00FFFF)) {
    BITMAP info;
    // With no bitmap, or one that GetObject cannot describe, both icon sizes stay 0.
    if (m_icons && GetObject(m_icons, sizeof info, &info) == sizeof info) {
        m_iconWidth = info.bmWidth;
        m_iconHeight = info.bmHeight;
    }
    m_cellSizeX = AtLeastOne(GetKelsInt(settings::kDisplayCellSizeX, settings::kDisplayCellSizeXDefault));
    m_cellSizeY = AtLeastOne(GetKelsInt(settings::kDisplayCellSizeY, settings::kDisplayCellSizeYDefault));
    const char* sizeKeys[kFonts] = {settings::kDisplayFontSize1, settings::kDisplayFontSize2,
                                    settings::kDisplayFontSize3};
    const int sizeDefaults[kFonts] = {settings::kDisplayFontSize1Default, settings::kDisplayFontSize2Default,
                                      settings::kDisplayFontSize3Default};
    const char* nameKeys[kFonts] = {settings::kDisplayFontName1, settings::kDisplayFontName2,
                                    settings::kDisplayFontName3};
    for (int i = 0; i < kFonts; ++i) {
        // m_fontSize[0] is the divisor in LineStep, so a size of 0 from the settings must not get
        // through.
        m_fontSize[i] = AtLeastOne(GetKelsInt(sizeKeys[i], sizeDefaults[i]));
        std::string face = GetKelsString(nameKeys[i], settings::kDisplayFontNameDefault);
        LOGFONTA font;
        ZeroMemory(&font, sizeof font);
        // A positive lfHeight asks for the height of the whole character cell; a negative one
        // would mean the height of the characters alone.
        font.lfHeight = m_fontSize[i];
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        font.lfQuality = NONANTIALIASED_QUALITY;
        // The face field holds 31 characters and the NUL; longer names are cut.
        strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        font.lfFaceName[LF_FACESIZE - 1] = '\0';
        m_fonts[i].Reset(CreateFontIndirectA(&font));
    }
    // Fonts and brushes go with their owners; the icon bitmap is only
    // detached, its owner deletes it.
}

const wchar_t* STDMETHODCALLTYPE CDisplayVideo::GetClassName() {
    return L"CDisplayFactory";
}

void STDMETHODCALLTYPE CDisplayVideo::GetCaps(void* caps) {
    if (caps)
        memset(caps, 0, kCapsBytes);
}

// Uses the whole-number ratio of area width to cell width. In an area 800 wide, a cell of 401
// gives ratio 1 and font 2, a cell of 400 gives 2 and font 1, and a cell of 266 gives 3 and font
// 0. A zero width is raised to 1 first, which avoids dividing by zero.
int CDisplayVideo::ChooseFont(int cellWidth) const {
    int w = AtLeastOne(cellWidth);
    int ratio = (m_rect.right - m_rect.left) / w;
    if (ratio <= 1)
        return 2;
    if (ratio == 2)
        return 1;
    return 0;
}

// Scales the configured line height, which belongs to font 0, by the chosen font's size.
// Multiplying first keeps the precision: with sizes 12 and 18 and a line height of 16 the step is
// 18 * 16 / 12 = 24, whereas dividing first would give 16.
int CDisplayVideo::LineStep(int fontIndex) const {
    return m_fontSize[fontIndex] * m_cellSizeY / m_fontSize[0];
}

std::string CDisplayVideo::FormatRate(double frameRate) const {
    char text[kRateTextMax + 1];
    // snprintf cuts a longer text at 49 characters.
    snprintf(text, sizeof text, m_rateFormat.c_str(), static_cast<int>(frameRate + 0.5));
    return text;
}

void CDisplayVideo::FillOutsideCells(const RECT cells[64], int inset) {
    // Starts with the whole drawing area and takes the cells out one by one, so the final fill
    // leaves the pictures alone and they do not flicker.
    CGdiObject<HRGN> region(CreateRectRgnIndirect(&m_rect));
    if (!region)
        return;
    for (int cell = 0; cell < 64; ++cell) {
        RECT inside = cells[cell];
        if (IsRectEmpty(&inside))
            continue;
        // A negative amount shrinks the rectangle, so a rim of `inset` pixels inside each cell is
        // painted as well.
        InflateRect(&inside, -inset, -inset);
        CGdiObject<HRGN> cellRegion(CreateRectRgnIndirect(&inside));
        if (cellRegion)
            CombineRgn(region.Get(), region.Get(), cellRegion.Get(), RGN_DIFF);
    }
    CGdiObject<HBRUSH> brush(CreateSolidBrush(m_background));
    CWindowDc window(m_window);
    if (window.Get() && brush)
        FillRgn(window.Get(), region.Get(), brush.Get());
}

void CDisplayVideo::DrawShadowText(HDC dc, int x, int y, int colorIndex, const std::string& text, HRGN region) {
    UINT align = GetTextAlign(dc);
    SIZE extent = {0, 0};
    int length = static_cast<int>(text.size());
    // Measures with the font selected in the DC, so the caller has to select the font before
    // calling.
    GetTextExtentPoint32A(dc, text.c_str(), length, &extent);
    RECT bounds = {x, y, x + extent.cx, y + extent.cy};
    // x and y are the anchor of the DC's alignment, but bounds was built as if they were the top
    // left corner. A text 50 wide anchored right at x = 200 therefore moves from 200..250 to
    // 150..200.
    if ((align & TA_RIGHT) == TA_RIGHT)
        OffsetRect(&bounds, -extent.cx, 0);
    if ((align & TA_BOTTOM) == TA_BOTTOM)
        OffsetRect(&bounds, 0, -extent.cy);

    SetTextColor(dc, kShadowColor);
    TextOutA(dc, x + 1, y + 1, text.c_str(), length);
    SetTextColor(dc, GetDisplayTextColor(colorIndex));
    // The shadow was drawn in the DC's own mode and may have laid down an opaque background. The
    // text itself must be transparent or its background would wipe out the shadow. The old mode is
    // put back for the next caption.
    int mode = SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text.c_str(), length);
    SetBkMode(dc, mode);

    if (region) {
        // Takes out the overlap of the text box and the shadow box one pixel further on: a 50 by
        // 12 text at (10, 10) removes (11, 11) to (60, 22).
        CGdiObject<HRGN> taken(CreateRectRgn(bounds.left + 1, bounds.top + 1, bounds.right, bounds.bottom));
        if (taken)
            CombineRgn(region, region, taken.Get(), RGN_DIFF);
    }
}

void CDisplayVideo::DrawCellDecoration(HDC dc, int number, const RECT* cell, const DisplayCellInfo* info,
                                       BOOL picture, COLORREF fill) {
    if (!dc || !cell || !info)
        return;
    CDcStateGuard state(dc);
    int width = cell->right - cell->left;
    int height = cell->bottom - cell->top;
    // Smaller cells get no caption, time or rate; the dot, messages, frames and zones do not
    // depend on this.
    bool large = width > 140 && height > 110;
    int fontIndex = ChooseFont(width);

    SelectObject(dc, m_fonts[fontIndex].Get());
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The red brush and the NULL_PEN are for the Ellipse below, which fills with the selected
    // brush and here gets no outline.
    SelectObject(dc, m_redBrush.Get());
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkColor(dc, fill);
    SetBkMode(dc, fill != 0 ? OPAQUE : TRANSPARENT);

    const char* message = info->message ? info->message : "";
    // A cell that is not live falls through to the icon even when it has a message, and so does a
    // live cell with neither picture nor message.
    if (picture && info->live) {
        CGdiObject<HRGN> region(CreateRectRgnIndirect(cell));
        if (large && (info->flags & DISPLAY_CAPTION)) {
            SetTextAlign(dc, TA_LEFT | TA_TOP);
            DrawShadowText(dc, cell->left + 5, cell->top + 5, info->colorIndex, CaptionText(number, info->name),
                           region.Get());
        }
        if (large && (info->flags & DISPLAY_TIME_DATE)) {
            SetTextAlign(dc, TA_RIGHT | TA_TOP);
            DrawShadowText(dc, cell->right - 5, cell->top + 5, info->colorIndex, FormatTime(info->time),
                           region.Get());
            // The date goes one line step below the time and shares its right edge.
            DrawShadowText(dc, cell->right - 5, cell->top + LineStep(fontIndex) + 5, info->colorIndex,
                           FormatDate(info->time), region.Get());
        }
        if (large && (info->flags & DISPLAY_FRAME_RATE) && info->frameRate > 0) {
            SetTextAlign(dc, TA_BOTTOM | TA_LEFT);
            DrawShadowText(dc, cell->left + 10, cell->bottom - 5, info->colorIndex, FormatRate(info->frameRate),
                           region.Get());
        }
        // Runs after the texts, because each of them has taken its box out of the region, and
        // before the dot, which has not and would be painted over.
        if (fill != 0 && region) {
            CGdiObject<HBRUSH> brush(CreateSolidBrush(fill));
            if (brush)
                FillRgn(dc, region.Get(), brush.Get());
        }
        if (info->dot)
            Ellipse(dc, cell->right - 15, cell->bottom - 15, cell->right - 6, cell->bottom - 6);
    } else if (message[0] && info->live) {
        FillRect(dc, cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        COLORREF color = GetDisplayTextColor(info->colorIndex);
        // Colour 0 is black and would vanish on the black cell, so the message turns gray.
        SetTextColor(dc, color == 0 ? kMessageGray : color);
        RECT measured = {cell->left, cell->top, cell->right - 40, cell->bottom - 40};
        // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text. Half of what is
        // left over then centres it: a 100 by 30 text in a 200 by 150 cell at the origin moves by
        // (50, 60).
        DrawTextA(dc, message, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
        OffsetRect(&measured, (cell->right - measured.right) / 2, (cell->bottom - measured.bottom) / 2);
        DrawTextA(dc, message, -1, &measured, DT_CENTER | DT_WORDBREAK);
        if (large && (info->flags & DISPLAY_CAPTION)) {
            SetTextAlign(dc, TA_LEFT | TA_TOP);
            std::string caption = CaptionText(number, info->name);
            TextOutA(dc, cell->left + 5, cell->top + 5, caption.c_str(), static_cast<int>(caption.size()));
        }
    } else if (m_icons) {
        CMemoryDc source(dc);
        if (source) {
            CSelectGuard selected(source.Get(), m_icons);
            CStretchModeGuard mode(dc, COLORONCOLOR);
            StretchBlt(dc, cell->left, cell->top, width, height, source.Get(), 0, 0, m_iconWidth, m_iconHeight,
                       SRCCOPY);
        }
    }

    // Every branch: the selection frame, then the highlight over it.
    if (info->selected)
        FrameRect(dc, cell, m_redBrush.Get());
    if (info->highlighted)
        FrameRect(dc, cell, m_grayBrush.Get());

    // Zones are relative to the picture, not the cell, so the black bars are left out first. If
    // the picture area is 400 wide and starts at x = 100, unit 2500 lands at x = 200.
    RECT area = ShrinkForLetterbox(*cell, info->letterbox);
    const RECT units = {0, 0, 10000, 10000};
    const RECT* zones[2] = {&info->zone1, &info->zone2};
    HBRUSH brushes[2] = {m_whiteBrush.Get(), m_yellowBrush.Get()};
    for (int i = 0; i < 2; ++i) {
        if (IsRectEmpty(zones[i]))
            continue;
        RECT mapped;
        MapRect(&mapped, zones[i]->left, zones[i]->top, zones[i]->right, zones[i]->bottom, &units, &area);
        FrameRect(dc, &mapped, brushes[i]);
    }
}

void STDMETHODCALLTYPE CDisplayVideo::SetLayout(int, IDisplayPattern* pattern, const int cameras[64]) {
    // The map works from m_rect, so the cell rectangles are in the window's client coordinates and
    // not relative to the drawing area.
    m_cellMap.SetLayout(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, pattern, cameras);
}

void STDMETHODCALLTYPE CDisplayVideo::GetLayout(RECT cellRects[64], RECT* panel) {
    m_cellMap.GetLayout(cellRects, panel);
}

RECT* STDMETHODCALLTYPE CDisplayVideo::GetCellRect(RECT* out, int channel) {
    return m_cellMap.GetCameraRect(out, channel);
}
