// CDisplayCellMap: a layout turned into pixel rectangles of one window. It
// answers which cell shows a channel, where a cell lies and which cell or
// channel is under a point. Cells 0..63, channels 0..511; a channel in two
// cells maps to the later one. A plain value without a lock: its owner
// serialises it.
#pragma once

#include <windows.h>

struct IDisplayPattern;

class CDisplayCellMap {
public:
    enum { kCells = 64, kChannels = 512 };

    // gap: pixels taken off the right and bottom of every mapped rectangle.
    // Starts with cameras 0..63 and the default pattern over (0, 0, 10, 10).
    explicit CDisplayCellMap(int gap);
    CDisplayCellMap(const CDisplayCellMap&) = default;
    CDisplayCellMap& operator=(const CDisplayCellMap&) = default;

    // Copies the cameras (kept when NULL), maps the pattern over the rectangle
    // and rebuilds the channel index.
    void SetLayout(int left, int top, int right, int bottom, IDisplayPattern* pattern, const int cameras[64]);
    // Stores panel, rectangles and cameras as given and rebuilds the index.
    void Set(int left, int top, int right, int bottom, const RECT rects[64], const int cameras[64]);
    // Panel and cells from the pattern over the window rectangle; all empty
    // for an empty rectangle or no pattern. At most 64 areas are mapped.
    void Compute(IDisplayPattern* pattern, const RECT* window);

    int GetGap() const { return m_gap; }
    // -1 for a channel outside 0..511 or in no cell.
    int CellOfCamera(int channel) const;
    // -1 for a cell outside 0..63.
    int CameraOfCell(int cell) const;
    RECT* GetCellRect(RECT* out, int cell) const;      // empty outside 0..63
    RECT* GetCameraRect(RECT* out, int channel) const; // empty when the channel shows nowhere
    RECT* GetPanel(RECT* out) const;
    void GetCellRects(RECT out[64]) const;
    // The back-ends' GetLayout: the 64 cell rectangles and the panel, each
    // skipped when its out pointer is NULL.
    void GetLayout(RECT cellRects[64], RECT* panel) const;
    const RECT* CellRects() const { return m_cellRects; }
    // The first cell in cell order whose rectangle holds the point, else -1.
    int HitTest(POINT point) const;
    // The channel of the hit cell, else -1.
    int CameraAtPoint(POINT point) const;

private:
    // Cameras outside 0..511 (possible only when cameras are set directly)
    // map no cell.
    void RebuildIndex();

    int m_gap;
    RECT m_panel;
    int m_cameras[kCells];
    RECT m_cellRects[kCells];
    int m_cellOfCamera[kChannels];
};
