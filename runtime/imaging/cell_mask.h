// CCellMask: a 48 x 36 grid of cells drawn hatched over a video cell.
#pragma once

#include <windows.h>

class CCellMask {
public:
    enum { kColumns = 48, kRows = 36, kWords = (kColumns * kRows + 31) / 32 };

    CCellMask();

    int GetEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    // Cell (column, row); outside the grid reads 0 and is not stored.
    bool GetCell(int column, int row) const;
    void SetCell(int column, int row, bool set);

    // Draws the set cells over the rectangle in `colour`: hatched, each
    // horizontal run framed left and right, borders where a set cell meets a
    // clear one above or below. Nothing when not enabled.
    void Draw(HDC dc, COLORREF colour, const RECT* cell) const;

private:
    int m_enabled;                 // 0: nothing is drawn
    DWORD m_bits[kWords];          // cell (c, r) at bit r x 48 + c
};
