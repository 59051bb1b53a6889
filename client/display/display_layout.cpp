/*
 * Fills the table of cameras per cell, changes it by swapping two entries, and passes it with the
 * other fields through a property store.
 */
#include "client/display/display_layout.h"

#include <windows.h>

#include "runtime/storage/storage.h"

CDisplayLayout::CDisplayLayout(int patternIndex, int firstCamera)
    : time(5), selected(-1), pattern(patternIndex) {
    for (int i = 0; i < kCells; ++i) {
        int camera = (i + firstCamera) % kChannels;
        // The remainder takes the sign of the dividend: with firstCamera -3, cell 0 computes -3
        // and stores 509.
        m_cameras[i] = camera < 0 ? camera + kChannels : camera;
    }
}

int CDisplayLayout::CameraOfCell(int cell) const {
    if (cell < 0 || cell >= kCells)
        return 0;
    return m_cameras[cell];
}

int CDisplayLayout::SetCameraOfCell(int cell, int camera) {
    if (cell < 0 || cell >= kCells)
        return 0;
    int previous = m_cameras[cell];
    // With cells 0, 1, 2, putting camera 2 into cell 0 gives 2, 1, 0. If the cell itself is the
    // first match, both writes leave it unchanged.
    for (int j = 0; j < kCells; ++j) {
        if (m_cameras[j] == camera) {
            m_cameras[j] = previous;
            break;
        }
    }
    m_cameras[cell] = camera;
    return previous;
}

void CDisplayLayout::Exchange(CStorage* storage, BOOL withPattern) {
    storage->ExchangeInt("time", &time, 1, 99, "");
    storage->ExchangeString("name", &name, 0, 99, "");
    storage->ExchangeIntArray("cameras", m_cameras, kCells, 0, kChannels - 1, "Cameras");
    storage->ExchangeInt("selected", &selected, -1, kChannels - 1, "");
    if (withPattern)
        storage->ExchangeInt("pattern", &pattern, 0, 18, "Pattern.");
}
