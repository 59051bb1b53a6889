// Patterns and rectangles of the pattern, cell-map and back-end tests.
#pragma once

#include <windows.h>

#include <string>

#include "client/display/display_pattern.h"

// A columns x rows lattice with one area per lattice cell, row by row (at
// most 64).
inline CDisplayPattern Lattice(int columns, int rows) {
    CDisplayPattern pattern;
    pattern.ClearAreas();
    pattern.SetLattice(columns, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            pattern.AddArea({x, y, x + 1, y + 1});
    return pattern;
}

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}
