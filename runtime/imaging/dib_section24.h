// CDibSection24: a bottom-up 24-bit DIB section selected into its own memory
// device context. Owns the DC and the bitmap; used on one thread at a time.
#pragma once

#include <windows.h>

class CDibSection24 {
public:
    CDibSection24();
    ~CDibSection24();
    CDibSection24(const CDibSection24&) = delete;
    CDibSection24& operator=(const CDibSection24&) = delete;

    // Releases the DC and the bitmap; the header becomes 0 x 0.
    void Free();
    // A w x h section, all pixels 0. FALSE (and nothing held) when w or h is
    // not positive or the section, or its DC, cannot be made.
    BOOL Create(int w, int h);
    // Create unless the size is already w x h (the pixels are kept then).
    BOOL Resize(int w, int h);

    HDC GetDC() const { return m_dc; }
    BYTE* GetBits() const { return static_cast<BYTE*>(m_bits); }
    HBITMAP GetBitmap() const { return m_bitmap; }
    const BITMAPINFOHEADER* GetHeader() const { return &m_header; }
    int GetWidth() const { return m_header.biWidth; }
    int GetHeight() const { return m_header.biHeight; }

private:
    HDC m_dc;                  // memory DC, compatible with the screen
    BITMAPINFOHEADER m_header; // as InitDibHeader24 builds it
    void* m_bits;              // the section's pixels
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;        // the DC's bitmap before ours, selected back on Free
};
