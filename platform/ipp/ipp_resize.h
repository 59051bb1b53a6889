// Resize of one 8-bit plane by nearest neighbour or linear interpolation.
//
// Destination pixel X (column of the destination picture) takes its value
// from source position sx = (X + 0.5 - xShift) / xFactor - 0.5 relative to the
// source region, with pixel centres at integers; rows likewise with yFactor
// and yShift.
//   Nearest: source column floor(sx + 0.5), clipped to the region.
//   Linear:  sx clipped to [0, w - 1], x0 = floor(sx), f = the fraction in
//            1/256 units (rounded half up); first every needed source row is
//            interpolated across, t = (s[x0] (256 - f) + s[x0 + 1] f + 128) >> 8,
//            then two such rows r0, r1 down with the row fraction g:
//            (r0 (256 - g) + r1 g + 128) >> 8.
// A region one pixel wide or high repeats that pixel.
#pragma once

#include <vector>

#include "ipp/ipp_types.h"

// The position tables of one resize geometry: per destination column the
// source column (linear: the first of two) and, linear only, the packed
// weights (256 - f) | f << 16; per destination row the source row (linear:
// the first of two) and, linear only, the row fraction 0..256. Building them
// costs a division and a rounding per column and row, as much as the 2:1
// row kernels themselves, so a caller resizing a stream of pictures keeps
// them: ResizePlaneKept rebuilds them only when the geometry changes.
struct IppResizeTables {
    // The geometry they were built for (interpolation 0: none yet).
    IppSize roiSize = {0, 0};
    IppRect dstRoi = {0, 0, 0, 0};
    double xFactor = 0, yFactor = 0, xShift = 0, yShift = 0;
    int interpolation = 0;

    std::vector<int32_t> x, weights, y, yFractions;
    bool identity = false;  // nearest: the columns are a run of the source's
    bool skip = false;      // nearest: every second source column
    bool halving = false;   // linear: each column halfway between two, two apart
    bool everySecondRow = false;  // rows y[0] + 2j (linear: each halfway to the next)
    // Nearest: x[i + period] = x[i] + periodStep for every i, one period
    // within 32 source bytes, and the byte shuffles of one period (period 0:
    // no such pattern).
    int period = 0, periodStep = 0;
    uint8_t periodMasks[32] = {};
};

// Bytes of work area that ResizePlane needs for a destination of this size;
// `channels` must be 1.
IppStatus GetResizeBufferSize(IppSize dstSize, int channels, int interpolation, int* bufferSize);

// Resizes the source region (clipped to srcSize) into the destination region.
// dst addresses the destination picture's pixel (0, 0); dstRoi selects the
// pixels written. `buffer` holds the GetResizeBufferSize bytes of dstRoi's size.
IppStatus ResizePlane(const uint8_t* src, IppSize srcSize, int srcStep, IppRect srcRoi, uint8_t* dst,
                      int dstStep, IppRect dstRoi, double xFactor, double yFactor, double xShift,
                      double yShift, int interpolation, uint8_t* buffer);

// ResizePlane with the caller's position tables: used as they are when they
// hold this geometry, else rebuilt (kIppErrMemory when that fails). The
// result is the same either way.
IppStatus ResizePlaneKept(const uint8_t* src, IppSize srcSize, int srcStep, IppRect srcRoi, uint8_t* dst,
                          int dstStep, IppRect dstRoi, double xFactor, double yFactor, double xShift,
                          double yShift, int interpolation, IppResizeTables* tables, uint8_t* buffer);
