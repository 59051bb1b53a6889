// Small size, rectangle and picture rules shared by the display back-ends.
#pragma once

#include <windows.h>

// A size of at least one: an empty or inverted area still gets a surface.
inline int AtLeastOne(int value) {
    return value < 1 ? 1 : value;
}

// The next even value: 4:2:0 chroma pairs columns and rows.
inline int EvenUp(int value) {
    return value + (value & 1);
}

// The picture area inside a cell with black bars: letterbox 1 takes a tenth
// of the height off top and bottom, 2 a tenth of the width off each side,
// anything else leaves the cell as it is.
inline RECT ShrinkForLetterbox(const RECT& r, int letterbox) {
    RECT out = r;
    if (letterbox == 1) {
        int bar = (r.bottom - r.top) / 10;
        out.top += bar;
        out.bottom -= bar;
    } else if (letterbox == 2) {
        int bar = (r.right - r.left) / 10;
        out.left += bar;
        out.right -= bar;
    }
    return out;
}

// TRUE when DrawCell was handed a picture to show: three planes, their
// pitches and a size of at least 1 x 1; otherwise the cell shows its icon.
inline BOOL HasPicturePlanes(int width, int height, BYTE* const planes[3], const int pitches[3]) {
    return planes && planes[0] && planes[1] && planes[2] && pitches && width >= 1 && height >= 1;
}
