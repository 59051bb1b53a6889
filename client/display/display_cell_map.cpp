/*
 * Scales a pattern's areas from its lattice to window pixels and keeps a reverse table from
 * channel to cell. SetLayout and Set store the cameras and rectangles, then call RebuildIndex, so
 * the lookups only read finished arrays. Compute replaces the rectangles and panel alone and
 * leaves the cameras and the index untouched.
 */
#include "client/display/display_cell_map.h"

#include "client/display/display_pattern.h"
#include "runtime/imaging/imaging.h"

CDisplayCellMap::CDisplayCellMap(int gap) : m_gap(gap) {
    SetRectEmpty(&m_panel);
    // The first layout must pass cameras: with null, SetLayout would keep the still uninitialised
    // m_cameras.
    int cameras[kCells];
    for (int i = 0; i < kCells; ++i)
        cameras[i] = i;
    CDisplayPattern pattern;
    SetLayout(0, 0, 10, 10, &pattern, cameras);
}

void CDisplayCellMap::SetLayout(int left, int top, int right, int bottom, IDisplayPattern* pattern,
                                const int cameras[64]) {
    if (cameras)
        memcpy(m_cameras, cameras, sizeof m_cameras);
    RECT window = {left, top, right, bottom};
    Compute(pattern, &window);
    RebuildIndex();
}

void CDisplayCellMap::Set(int left, int top, int right, int bottom, const RECT rects[64],
                          const int cameras[64]) {
    SetRect(&m_panel, left, top, right, bottom);
    if (rects)
        memcpy(m_cellRects, rects, sizeof m_cellRects);
    if (cameras)
        memcpy(m_cameras, cameras, sizeof m_cameras);
    RebuildIndex();
}

void CDisplayCellMap::Compute(IDisplayPattern* pattern, const RECT* window) {
    SetRectEmpty(&m_panel);
    // Cleared first so that cells beyond the pattern's area count, or with no usable pattern, end
    // up empty and are never hit.
    for (RECT& cell : m_cellRects)
        SetRectEmpty(&cell);
    if (!window || IsRectEmpty(window) || !pattern)
        return;
    SIZE lattice = {0, 0};
    pattern->GetLattice(&lattice);
    RECT from = {0, 0, lattice.cx, lattice.cy};
    int count = pattern->GetAreaCount();
    if (count > kCells)
        count = kCells;
    for (int i = 0; i < count; ++i) {
        RECT area;
        pattern->GetArea(&area, i);
        RECT& cell = m_cellRects[i];
        MapRect(&cell, area.left, area.top, area.right, area.bottom, &from, window);
        // With a gap of 2, a mapped (100, 100, 200, 200) becomes (100, 100, 198, 198), leaving a
        // strip before the next cell.
        cell.right -= m_gap;
        cell.bottom -= m_gap;
    }
    RECT panel;
    pattern->GetPanel(&panel);
    // An empty panel stays empty rather than becoming a rectangle of minus
    // the gap.
    if (!IsRectEmpty(&panel)) {
        MapRect(&m_panel, panel.left, panel.top, panel.right, panel.bottom, &from, window);
        m_panel.right -= m_gap;
        m_panel.bottom -= m_gap;
    }
}

void CDisplayCellMap::RebuildIndex() {
    // Without this reset, a channel dropped from the layout would still point to its old cell.
    for (int& cell : m_cellOfCamera)
        cell = -1;
    for (int cell = 0; cell < kCells; ++cell) {
        int camera = m_cameras[cell];
        // The range check keeps a stray camera number from writing outside the table.
        if (camera >= 0 && camera < kChannels)
            m_cellOfCamera[camera] = cell;
    }
}

int CDisplayCellMap::CellOfCamera(int channel) const {
    if (channel < 0 || channel >= kChannels)
        return -1;
    return m_cellOfCamera[channel];
}

int CDisplayCellMap::CameraOfCell(int cell) const {
    if (cell < 0 || cell >= kCells)
        return -1;
    return m_cameras[cell];
}

RECT* CDisplayCellMap::GetCellRect(RECT* out, int cell) const {
    if (cell < 0 || cell >= kCells)
        SetRectEmpty(out);
    else
        *out = m_cellRects[cell];
    return out;
}

RECT* CDisplayCellMap::GetCameraRect(RECT* out, int channel) const {
    // A channel shown nowhere yields cell -1, which GetCellRect turns into an empty rectangle.
    return GetCellRect(out, CellOfCamera(channel));
}

RECT* CDisplayCellMap::GetPanel(RECT* out) const {
    *out = m_panel;
    return out;
}

void CDisplayCellMap::GetLayout(RECT cellRects[64], RECT* panel) const {
    if (panel)
        GetPanel(panel);
    if (cellRects)
        GetCellRects(cellRects);
}

void CDisplayCellMap::GetCellRects(RECT out[64]) const {
    memcpy(out, m_cellRects, sizeof m_cellRects);
}

int CDisplayCellMap::HitTest(POINT point) const {
    for (int cell = 0; cell < kCells; ++cell) {
        // PtInRect excludes the right and bottom edges, so a point in the gap belongs to no cell
        // unless another rectangle covers it.
        if (PtInRect(&m_cellRects[cell], point))
            return cell;
    }
    return -1;
}

int CDisplayCellMap::CameraAtPoint(POINT point) const {
    int cell = HitTest(point);
    // Returns the stored number unchecked, so it can lie outside 0..511 if Set was given such a
    // camera.
    return cell < 0 ? -1 : m_cameras[cell];
}
