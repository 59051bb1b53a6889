/*
 * Does two separate jobs on a planar 4:2:0 picture: Crop narrows it by moving the plane pointers,
 * without copying pixels, and Adjust writes a changed copy through lookup tables. The zoom region
 * is held in fractions of the picture, so one region fits pictures of any size. IsZoomed and
 * HasPicture tell the two jobs whether the stored settings ask for anything. A job that returns
 * FALSE has changed nothing.
 */
#include "client/display/view_adjust.h"

#include <algorithm>

namespace {

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

BYTE ClampByte(int value) { return static_cast<BYTE>(Clamp(value, 0, 255)); }

// Even by halving and doubling (101 -> 100).
LONG MakeEven(LONG value) { return value / 2 * 2; }

// size x units / 10000 toward zero, in 64 bits so large pictures cannot overflow.
LONG Scale(int size, LONG units) {
    return static_cast<LONG>(static_cast<LONGLONG>(size) * units / CViewAdjust::kFullScale);
}

}  // namespace

void CViewAdjust::SetRegion(const RECT* rect) {
    if (!rect) {
        SetRectEmpty(&m_region);
        return;
    }
    m_region = *rect;
    // A reversed rectangle would count as empty for IsRectEmpty and so as no zoom; swapping the
    // ends keeps it usable.
    if (m_region.left > m_region.right)
        std::swap(m_region.left, m_region.right);
    if (m_region.top > m_region.bottom)
        std::swap(m_region.top, m_region.bottom);
}

// Indices start at 0, while the comments number the values from 1: value 1 is m_values[0]. An
// index out of range reads as 0.
int CViewAdjust::GetValue(int index) const {
    return index >= 0 && index < kPictureValues ? m_values[index] : 0;
}

void CViewAdjust::SetValue(int index, int value) {
    if (index >= 0 && index < kPictureValues)
        m_values[index] = value;
}

// Compares what is stored, not what is shown: an empty region and a full one both mean no zoom,
// yet they differ here.
BOOL CViewAdjust::Differs(const CViewAdjust& other) const {
    for (int i = 0; i < kPictureValues; ++i) {
        if (m_values[i] != other.m_values[i])
            return TRUE;
    }
    return !EqualRect(&m_region, &other.m_region);
}

BOOL CViewAdjust::IsZoomed() const {
    if (IsRectEmpty(&m_region))
        return FALSE;
    return m_region.top > 0 || m_region.left > 0 || m_region.bottom < kFullScale ||
           m_region.right < kFullScale;
}

BOOL CViewAdjust::HasPicture() const {
    for (int value : m_values) {
        if (value != 0)
            return TRUE;
    }
    return FALSE;
}

// For 1920 x 1080 and the region 2500..7500 both ways, the crop is 480..1440 by 270..810. The size
// becomes 960 x 540, luma starts at row 270, column 480, and chroma at row 135, column 240.
BOOL CViewAdjust::Crop(int* width, int* height, BYTE* planes[3], const int pitches[3]) const {
    if (!width || !height || !planes || !pitches)
        return FALSE;
    const RECT full = {0, 0, *width, *height};
    RECT crop = full;
    if (IsZoomed() && !IsRectEmpty(&full)) {
        const RECT pixels = {Scale(*width, Clamp(m_region.left, 0, kFullScale)),
                             Scale(*height, Clamp(m_region.top, 0, kFullScale)),
                             Scale(*width, Clamp(m_region.right, 0, kFullScale)),
                             Scale(*height, Clamp(m_region.bottom, 0, kFullScale))};
        if (!IntersectRect(&crop, &full, &pixels))
            SetRectEmpty(&crop);
    }
    // One chroma sample covers 2 x 2 luma pixels, so an odd start would shift colour against
    // brightness. This also applies without zoom: 321 x 241 is cropped to 320 x 240 and returns
    // TRUE.
    crop.left = MakeEven(crop.left);
    crop.top = MakeEven(crop.top);
    crop.right = MakeEven(crop.right);
    crop.bottom = MakeEven(crop.bottom);
    if (EqualRect(&crop, &full) || IsRectEmpty(&crop))
        return FALSE;
    *width = crop.right - crop.left;
    *height = crop.bottom - crop.top;
    if (planes[0])
        planes[0] += pitches[0] * crop.top + crop.left;
    for (int i = 1; i < 3; ++i) {
        if (planes[i])
            planes[i] += pitches[i] * (crop.top / 2) + crop.left / 2;
    }
    return TRUE;
}

BOOL CViewAdjust::Adjust(int width, int height, const BYTE* const source[3], const int sourcePitches[3],
                         BYTE* const destination[3], const int destinationPitches[3]) const {
    if (width <= 0 || height <= 0 || !HasPicture() || !source || !sourcePitches || !destination ||
        !destinationPitches)
        return FALSE;
    for (int i = 0; i < 3; ++i) {
        if (!source[i] || !destination[i])
            return FALSE;
    }
    // Luma curve: value 1 is a brightness offset in levels, value 2 a
    // contrast gain in percent around mid-grey:
    //   out = 128 + (in - 128) x (100 + value 2) / 100 + value 1, clamped to 0..255.
    // Chroma: 128 + (in - 128) x (value 3 + 100) / 50, clamped to 0..255.
    BYTE luma[256];
    BYTE chroma[256];
    for (int i = 0; i < 256; ++i) {
        // Example: brightness 10 and contrast 50 turn level 100 into 128 - 28 x 150 / 100 + 10 =
        // 96.
        luma[i] = ClampByte(128 + (i - 128) * (100 + m_values[1]) / 100 + m_values[0]);
        chroma[i] = ClampByte(128 + (i - 128) * (m_values[2] + 100) / 50);
    }

    const int sharpness = m_values[3];
    for (int y = 0; y < height; ++y) {
        const BYTE* row = source[0] + sourcePitches[0] * y;
        BYTE* out = destination[0] + destinationPitches[0] * y;
        // Border pixels lack a neighbour on some side, so they get only the luma curve. A
        // sharpness other than -1 or 1 filters nothing.
        const bool inner = y > 0 && y < height - 1 && (sharpness == -1 || sharpness == 1);
        for (int x = 0; x < width; ++x) {
            int value = row[x];
            if (inner && x > 0 && x < width - 1) {
                // Neighbours come from the source, so when filtering, the destination must be a
                // different plane, or rows already written would feed into later ones.
                const int around = row[x - sourcePitches[0]] + row[x + sourcePitches[0]] + row[x - 1] + row[x + 1];
                // The weights add up to 8 when softening and 4 when sharpening, hence the shifts.
                // A pixel of 100 among neighbours of 80 becomes 90 or 120. Clamping before the
                // shift keeps the result a valid index into luma.
                if (sharpness == -1)
                    value = (around + 4 * value) >> 3;
                else
                    value = Clamp((8 * value - around), 0, 255 * 4) >> 2;
            }
            out[x] = luma[value];
        }
    }
    // Halves round down; sizes narrowed by Crop are even, so there the chroma planes are covered
    // completely.
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < chromaHeight; ++y) {
            const BYTE* row = source[plane] + sourcePitches[plane] * y;
            BYTE* out = destination[plane] + destinationPitches[plane] * y;
            for (int x = 0; x < chromaWidth; ++x)
                out[x] = chroma[row[x]];
        }
    }
    return TRUE;
}
