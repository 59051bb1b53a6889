// CViewAdjust: how one display channel shows its camera's picture: a zoom
// region that selects the part of the picture filling the cell, and four
// picture values (brightness, contrast, saturation, sharpness) that every
// view adjustment of the library keeps at 0.
//
// Region units: 0..10000 of the picture's width (left, right) and height
// (top, bottom); an empty region means no zoom. Pictures are planar 4:2:0,
// the luma plane first.
#pragma once

#include <windows.h>

class CViewAdjust {
public:
    enum { kPictureValues = 4, kFullScale = 10000 };

    CViewAdjust() = default;

    // Stores the rectangle with its ends swapped where they are reversed;
    // NULL stores the empty region.
    void SetRegion(const RECT* rect);
    const RECT& GetRegion() const { return m_region; }
    int GetValue(int index) const;
    void SetValue(int index, int value);

    // A picture value differs or the regions are not equal.
    BOOL Differs(const CViewAdjust& other) const;
    // The region is not empty and leaves out part of the picture.
    BOOL IsZoomed() const;
    // Narrows the picture to the region in place, every coordinate made even;
    // FALSE, changing nothing, when that leaves the whole picture or nothing.
    // NULL planes stay NULL.
    BOOL Crop(int* width, int* height, BYTE* planes[3], const int pitches[3]) const;
    // Any picture value is non-zero.
    BOOL HasPicture() const;
    // Writes the picture adjusted by the four values into the destination
    // planes; 0 without effect for an empty picture, NULL planes or all
    // values 0.
    BOOL Adjust(int width, int height, const BYTE* const source[3], const int sourcePitches[3],
                BYTE* const destination[3], const int destinationPitches[3]) const;

private:
    // Picture values in order: 1 brightness and 2 contrast shape the luma
    // curve, 3 the saturation (chroma gain), 4 the sharpness (-1 soften, 1
    // sharpen).
    int m_values[kPictureValues] = {};
    RECT m_region = {0, 0, 0, 0};
};
