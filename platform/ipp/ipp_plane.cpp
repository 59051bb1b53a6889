#include "ipp/ipp_plane.h"

#include <string.h>

#include "ipp/ipp_cpu.h"
#include "ipp/ipp_rows.h"

// ---- row functions (reference) ----

void MaskedCopyRow_C(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i) {
        if (mask[i])
            dst[i] = src[i];
    }
}

void MedianRow_C(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                 int width, int threshold) {
    for (int i = 0; i < width; ++i) {
        int a = above[i], b = below[i], c = cur[i];
        int lo = a < b ? a : b;
        int hi = a < b ? b : a;
        int m = c < lo ? lo : (c > hi ? hi : c);
        int diff = c > m ? c - m : m - c;
        dst[i] = static_cast<uint8_t>(diff > threshold ? m : c);
    }
}

// ---- dispatchers ----

IppStatus CopyPlane(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi) {
    if (!src || !dst)
        return kIppErrNull;
    if (roi.width <= 0 || roi.height <= 0)
        return kIppErrSize;
    if (srcStep == roi.width && dstStep == roi.width) {
        memcpy(dst, src, static_cast<size_t>(roi.width) * roi.height);
        return kIppOk;
    }
    for (int j = 0; j < roi.height; ++j)
        memcpy(dst + j * dstStep, src + j * srcStep, static_cast<size_t>(roi.width));
    return kIppOk;
}

IppStatus CopyPlaneMasked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi,
                          const uint8_t* mask, int maskStep) {
    if (!src || !dst || !mask)
        return kIppErrNull;
    if (roi.width <= 0 || roi.height <= 0)
        return kIppErrSize;
    auto row = MaskedCopyRow_C;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuSse2)
        row = MaskedCopyRow_SSE2;
    if (level >= kIppCpuAvx2)
        row = MaskedCopyRow_AVX2;
    for (int j = 0; j < roi.height; ++j)
        row(src + j * srcStep, mask + j * maskStep, dst + j * dstStep, roi.width);
    return kIppOk;
}

IppStatus DeinterlaceMedian(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppSize roi,
                            int threshold, int field, int copyBorder) {
    if (!src || !dst)
        return kIppErrNull;
    if (roi.width <= 0 || roi.height <= 0)
        return kIppErrSize;
    if (threshold < 0 || threshold > 255 || (field != 0 && field != 1))
        return kIppErrBadArg;
    auto row = MedianRow_C;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuSse2)
        row = MedianRow_SSE2;
    if (level >= kIppCpuAvx2)
        row = MedianRow_AVX2;
    size_t width = static_cast<size_t>(roi.width);
    for (int j = 0; j < roi.height; ++j) {
        const uint8_t* s = src + j * srcStep;
        uint8_t* d = dst + j * dstStep;
        if ((j & 1) == field)
            memcpy(d, s, width);
        else if (j > 0 && j < roi.height - 1)
            row(s - srcStep, s, s + srcStep, d, roi.width, threshold);
        else if (copyBorder)
            memcpy(d, s, width);
    }
    return kIppOk;
}
