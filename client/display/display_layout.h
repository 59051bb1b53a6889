// CDisplayLayout: which camera channel (0..511) shows in each of the 64 cells
// of a video window, and which screen pattern arranges them. A plain value,
// exchanged through the property store as named properties.
#pragma once

#include <windows.h>

#include <string>

class CStorage;

class CDisplayLayout {
public:
    enum { kCells = 64, kChannels = 512 };

    // Empty name, time 5, nothing selected, cameras[i] = (i + firstCamera)
    // modulo 512.
    explicit CDisplayLayout(int pattern = 0, int firstCamera = 0);

    // cameras[cell] for a cell 0..63, else 0.
    int CameraOfCell(int cell) const;
    int* GetCameras() { return m_cameras; }
    const int* GetCameras() const { return m_cameras; }
    // Puts the camera into the cell and returns the cell's previous camera. A
    // cell that already showed the camera (the first in cell order) receives
    // the previous camera, so the two swap. A cell outside 0..63 changes
    // nothing and gives 0.
    int SetCameraOfCell(int cell, int camera);

    // "time", "name", "cameras", "selected" and, with withPattern, "pattern",
    // under the storage's prefix.
    void Exchange(CStorage* storage, BOOL withPattern);

    std::string name;   // 0..99 characters
    int time;           // 1..99; only the exchange carries it
    int selected;       // channel selected when the layout is applied; -1 none
    int pattern;        // index into the surface's pattern list

private:
    int m_cameras[kCells];
};
