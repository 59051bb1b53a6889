// CCaptionPainter: draws the recording caption (time, date and a text) into
// a small 24-bit bitmap, white with a dark outline on black, and turns it
// into a picture that is laid over the video. One font and one bitmap for
// the painter's life; used by one thread at a time.
#pragma once

#include <windows.h>

#include <tarn/frames.h>

#include "afx/gdi_guards.h"
#include "runtime/imaging/dib_section24.h"

class CCaptionPainter {
public:
    enum { kWidth = 450, kHeight = 24 };

    // Takes a reference to the allocator; makes the font (Arial 20, bold,
    // antialiased), the background brush and the kWidth x kHeight bitmap.
    explicit CCaptionPainter(IFrameAllocator* allocator);
    ~CCaptionPainter();
    CCaptionPainter(const CCaptionPainter&) = delete;
    CCaptionPainter& operator=(const CCaptionPainter&) = delete;

    // The whole bitmap in the background colour.
    BOOL Clear();
    // The text at (x, y), left-top aligned, in the text colour, transparent.
    BOOL DrawText(const wchar_t* text, int x, int y);
    // A new type-16 picture of the bitmap (one reference), or NULL.
    IFrame* MakeFrame();

    // Clear, the text four times in the outline colour one pixel off each
    // side, then once in white: the caption as the recording shows it.
    BOOL Paint(const wchar_t* text);

    void SetTextColor(COLORREF color) { m_textColor = color; }

private:
    IFrameAllocator* m_allocator;   // one reference
    HFONT m_font = nullptr;         // owned
    CDibSection24 m_bitmap;
    COLORREF m_background = 0;
    CGdiObject<HBRUSH> m_backgroundBrush;   // of m_background; made once, not per caption
    COLORREF m_textColor = 0xFFFFFF;
};
