/*
 * Stores a grid of on/off cells as packed bits and paints the set ones with GDI. Draw scans each
 * row from left to right, joins neighbouring set cells into a run and fills the run with one
 * hatched rectangle at the first clear cell after it. Since GetCell reads false outside the grid,
 * a run touching the right edge ends like any other.
 */
#include "runtime/imaging/cell_mask.h"

#include <string.h>

#include "afx/gdi_guards.h"

namespace {

// Restores the device context's objects and background mode at scope end;
// declared after the objects it selects, so it runs before they are deleted.
class DcState {
public:
    explicit DcState(HDC dc) : m_dc(dc), m_saved(SaveDC(dc)) {}
    ~DcState() {
        if (m_saved)
            RestoreDC(m_dc, m_saved);
    }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    HDC m_dc;
    int m_saved;
};

}  // namespace

CCellMask::CCellMask() : m_enabled(0) {
    memset(m_bits, 0, sizeof m_bits);
}

bool CCellMask::GetCell(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return false;
    // Cells are numbered row by row: column 5 of row 2 is 2 x 48 + 5 = 101, held in bit 5 of word
    // 3.
    int i = row * kColumns + column;
    return (m_bits[i / 32] >> (i % 32)) & 1;
}

void CCellMask::SetCell(int column, int row, bool set) {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return;
    int i = row * kColumns + column;
    if (set)
        m_bits[i / 32] |= 1u << (i % 32);
    else
        m_bits[i / 32] &= ~(1u << (i % 32));
}

void CCellMask::Draw(HDC dc, COLORREF colour, const RECT* cell) const {
    if (!m_enabled || !dc || !cell)
        return;
    CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
    CGdiObject<HBRUSH> brush(CreateHatchBrush(HS_DIAGCROSS, colour));
    if (!pen.Get() || !brush.Get())
        return;
    DcState state(dc);
    // In opaque mode the gaps between the hatch lines would be filled with the background colour
    // and hide the video.
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, pen.Get());
    SelectObject(dc, brush.Get());
    const LONG width = cell->right - cell->left;
    const LONG height = cell->bottom - cell->top;
    // Multiplying before dividing keeps rounding errors from adding up: at width 100, column 1
    // starts at 2 and column 24 at 50. Neighbouring cells get the same value for their common
    // edge.
    auto xAt = [&](int k) { return static_cast<int>(cell->left + width * k / kColumns); };
    auto yAt = [&](int j) { return static_cast<int>(cell->top + height * j / kRows); };
    auto line = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    // One row and one column beyond the grid close the runs at the right and
    // bottom edges.
    for (int j = 0; j <= kRows; ++j) {
        int startX = 0, startY = 0;
        for (int k = 0; k <= kColumns; ++k) {
            bool cur = GetCell(k, j);
            bool left = (j < kRows) && GetCell(k - 1, j);
            bool up = (j > 0) && GetCell(k, j - 1);
            if (cur) {
                if (!left) {
                    startX = xAt(k);
                    startY = yAt(j);
                }
                if (!up)
                    line(xAt(k), yAt(j), xAt(k + 1), yAt(j));
            } else {
                if (left) {
                    int endY = yAt(j + 1) + 1;
                    // The null pen keeps Rectangle from outlining the run, which would draw lines
                    // between set rows; the two sides are drawn separately below. Without a pen
                    // the rectangle comes out one pixel smaller to the right and below, hence the
                    // + 1 on both.
                    SelectObject(dc, GetStockObject(NULL_PEN));
                    Rectangle(dc, startX, startY, xAt(k) + 1, endY);
                    SelectObject(dc, pen.Get());
                    line(startX, startY, startX, endY);
                    line(xAt(k) - 1, startY, xAt(k) - 1, endY);
                }
                // Bottom border of the set cell above; for row 35 it is drawn when j is 36.
                if (up)
                    line(xAt(k), yAt(j), xAt(k + 1), yAt(j));
            }
        }
    }
}
