// CImageScaler: planar 4:2:0 resize, optionally followed by conversion to
// 24-bit B, G, R. It keeps its picture and work buffers between calls and only
// grows them, so rescaling every frame of a stream does not allocate, and it
// keeps the resize position tables of the last geometry (luma and chroma), so
// a stream of one size computes them once. One scaler serves one thread at a
// time.
#pragma once

#include <windows.h>

#include "ipp/ipp_resize.h"
#include "runtime/frames/base_buffer.h"

class CImageScaler {
public:
    CImageScaler() = default;
    ~CImageScaler() = default;
    CImageScaler(const CImageScaler&) = delete;
    CImageScaler& operator=(const CImageScaler&) = delete;

    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags);

    // Resizes the three planes (chroma at half the sizes, rounded down), by
    // linear interpolation when `linear` is non-zero, else nearest neighbour.
    // FALSE (nothing written) unless all four sizes are positive.
    BOOL ScaleYuv420(int srcW, int srcH, const BYTE* const srcPlanes[3], const int srcSteps[3], int dstW, int dstH,
                     BYTE* const dstPlanes[3], const int dstSteps[3], BOOL linear);

    // Resizes into the scaler's own 4:2:0 picture of dstW x dstH and converts
    // that into `destination` (a negative step writes upwards: pass the last
    // row of a bottom-up DIB). FALSE when nothing was converted.
    BOOL ScaleToBgr24(int srcW, int srcH, const BYTE* const srcPlanes[3], const int srcSteps[3], int dstW,
                      int dstH, BYTE* destination, int destinationStep, BOOL linear);

private:
    CBaseBuffer m_picture;  // the scaled 4:2:0 picture of ScaleToBgr24
    CBaseBuffer m_work;     // the resize work area
    IppResizeTables m_tables[2];   // luma, chroma (both chroma planes share them)
};
