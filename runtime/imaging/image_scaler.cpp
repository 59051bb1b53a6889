/*
 * Resizes planar 4:2:0 pictures one plane at a time and can convert the result to 24-bit colour.
 * ScaleToBgr24 lays out an intermediate picture in m_picture, has ScaleYuv420 fill it and converts
 * from there. Buffers and tables belong to the object, so each call may overwrite what the last
 * one left in them.
 */
#include "runtime/imaging/image_scaler.h"

#include "ipp/ipp_resize.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/picture_convert.h"

void STDMETHODCALLTYPE CImageScaler::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

BOOL CImageScaler::ScaleYuv420(int srcW, int srcH, const BYTE* const srcPlanes[3], const int srcSteps[3],
                               int dstW, int dstH, BYTE* const dstPlanes[3], const int dstSteps[3], BOOL linear) {
    // A zero height would make an infinite row factor.
    if (dstW <= 0 || srcW <= 0 || dstH <= 0 || srcH <= 0)
        return FALSE;
    const int interpolation = linear ? kIppInterLinear : kIppInterNearest;
    int bytes = 0;
    // Sized for the luma destination, the largest of the three planes, so one work area serves
    // them all in turn.
    if (GetResizeBufferSize({dstW, dstH}, 1, interpolation, &bytes) != kIppOk)
        return FALSE;
    m_work.SetSize(bytes + 100, FALSE);
    if (!m_work.GetData())
        return FALSE;
    // Destination over source, taken from the luma sizes. Widths 5 to 10 give 2.0 for chroma too,
    // although its rounded widths, 2 and 5, would give 2.5 and shift colour against brightness.
    const double xFactor = static_cast<double>(dstW) / srcW;
    const double yFactor = static_cast<double>(dstH) / srcH;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes: all sizes halved, the same factors. Their statuses
        // are not checked: a chroma plane of a 1-pixel picture is empty.
        int sw = plane ? srcW / 2 : srcW, sh = plane ? srcH / 2 : srcH;
        int dw = plane ? dstW / 2 : dstW, dh = plane ? dstH / 2 : dstH;
        ResizePlaneKept(srcPlanes[plane], {sw, sh}, srcSteps[plane], {0, 0, sw, sh}, dstPlanes[plane],
                        dstSteps[plane], {0, 0, dw, dh}, xFactor, yFactor, 0, 0, interpolation,
                        &m_tables[plane ? 1 : 0], m_work.GetData());
    }
    return TRUE;
}

BOOL CImageScaler::ScaleToBgr24(int srcW, int srcH, const BYTE* const srcPlanes[3], const int srcSteps[3],
                                int dstW, int dstH, BYTE* destination, int destinationStep, BOOL linear) {
    if (dstW <= 0 || dstH <= 0)
        return FALSE;
    // One and a half bytes per pixel: 320 x 240 takes 115200 bytes, 76800 for luma and 19200 for
    // each chroma plane.
    m_picture.SetSize((dstW * dstH * 3) / 2, FALSE);
    BYTE* base = m_picture.GetData();
    if (!base)
        return FALSE;
    BYTE* planes[3] = {GetYuv420Plane0(base, dstW, dstH), GetYuv420Plane1(base, dstW, dstH),
                       GetYuv420Plane2(base, dstW, dstH)};
    // The planes are packed without padding, so the pitches equal the plane widths. The source
    // sizes are checked inside ScaleYuv420.
    int steps[3] = {dstW, dstW / 2, dstW / 2};
    if (!ScaleYuv420(srcW, srcH, srcPlanes, srcSteps, dstW, dstH, planes, steps, linear))
        return FALSE;
    return Yuv420ToBgr24(dstW, dstH, planes[0], steps[0], planes[1], steps[1], planes[2], steps[2], destination,
                         destinationStep) ? TRUE : FALSE;
}
