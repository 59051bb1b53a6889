/*
 * Keeps a DIB section and the memory DC it is selected into as a pair: both are held or neither
 * is. Create builds the parts in locals and stores them once all exist, so a failure leaves the
 * empty state set by Free. The header also records the current size for Resize.
 */
#include "runtime/imaging/dib_section24.h"

#include <string.h>

#include "runtime/imaging/imaging.h"

CDibSection24::CDibSection24() : m_dc(nullptr), m_bits(nullptr), m_bitmap(nullptr), m_previous(nullptr) {
    InitDibHeader24(&m_header, 0, 0);
}

CDibSection24::~CDibSection24() {
    Free();
}

void CDibSection24::Free() {
    if (m_dc) {
        // GDI does not delete a bitmap while it is selected into a DC, so ours is taken out first.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    if (m_bitmap)
        DeleteObject(m_bitmap);
    InitDibHeader24(&m_header, 0, 0);
    m_dc = nullptr;
    m_bits = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
}

BOOL CDibSection24::Create(int w, int h) {
    Free();
    if (w <= 0 || h <= 0)
        return FALSE;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDibSection24(w, h, &bits);
    if (!bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        return FALSE;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(bitmap);
        return FALSE;
    }
    m_bitmap = bitmap;
    m_bits = bits;
    m_dc = dc;
    m_previous = SelectObject(dc, bitmap);
    InitDibHeader24(&m_header, w, h);
    memset(m_bits, 0, m_header.biSizeImage);
    return TRUE;
}

BOOL CDibSection24::Resize(int w, int h) {
    // A failed Create leaves 0 x 0 here, so the next request for a real size tries again.
    if (w == m_header.biWidth && h == m_header.biHeight)
        return m_bitmap != nullptr;
    return Create(w, h);
}
