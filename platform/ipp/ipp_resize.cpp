#include "ipp/ipp_resize.h"

#include <math.h>
#include <string.h>

#include "ipp/ipp_cpu.h"
#include "ipp/ipp_rows.h"

// ---- row functions (reference) ----

void BlendRows_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width, int f) {
    int g = 256 - f;
    for (int i = 0; i < width; ++i)
        dst[i] = static_cast<uint8_t>((a[i] * g + b[i] * f + 128) >> 8);
}

void FilterCols_C(const uint8_t* src, uint8_t* dst, int width, const int32_t* x, const int32_t* weights) {
    for (int i = 0; i < width; ++i) {
        int w0 = weights[i] & 0xffff;
        int w1 = weights[i] >> 16;
        const uint8_t* s = src + x[i];
        int sum = s[0] * w0 + 128;
        if (w1)
            sum += s[1] * w1;
        dst[i] = static_cast<uint8_t>(sum >> 8);
    }
}

void HalveCols_C(const uint8_t* src, uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i)
        dst[i] = static_cast<uint8_t>((src[2 * i] + src[2 * i + 1] + 1) >> 1);
}

void HalveBox_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i) {
        int top = (a[2 * i] + a[2 * i + 1] + 1) >> 1;
        int bottom = (b[2 * i] + b[2 * i + 1] + 1) >> 1;
        dst[i] = static_cast<uint8_t>((top + bottom + 1) >> 1);
    }
}

void SkipCols_C(const uint8_t* src, uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i)
        dst[i] = src[2 * i];
}

void NearestCols_C(const uint8_t* src, uint8_t* dst, int width, const int32_t* x) {
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        dst[i] = src[x[i]];
        dst[i + 1] = src[x[i + 1]];
        dst[i + 2] = src[x[i + 2]];
        dst[i + 3] = src[x[i + 3]];
    }
    for (; i < width; ++i)
        dst[i] = src[x[i]];
}

namespace {

constexpr int kAlign = 32;

inline int AlignUp(int n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// Work area: two filtered rows.
struct ResizeWork {
    uint8_t* rows[2];
};

ResizeWork LayOut(uint8_t* buffer, int dstWidth) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(buffer) + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1);
    ResizeWork w;
    w.rows[0] = reinterpret_cast<uint8_t*>(p);
    p += AlignUp(dstWidth) + kAlign;
    w.rows[1] = reinterpret_cast<uint8_t*>(p);
    return w;
}

int WorkBytes(int dstWidth) {
    return kAlign + 2 * (AlignUp(dstWidth) + kAlign);
}

// Linear sample position: the first of the two source pixels and the weight
// of the second (0..256). A region of n >= 2 pixels never names pixel n - 1
// as the first, so the second always exists.
struct LinearPos {
    int first;
    int fraction;
};

LinearPos LinearPosition(int dstIndex, double factor, double shift, int n) {
    if (n == 1)
        return {0, 0};
    double s = (dstIndex + 0.5 - shift) / factor - 0.5;
    if (s < 0)
        s = 0;
    if (s > n - 1)
        s = n - 1;
    // s >= 0 here, so truncation is floor (and much cheaper than the C
    // library's floor, which these tables would call thousands of times).
    int first = static_cast<int>(s);
    int fraction = static_cast<int>((s - first) * 256 + 0.5);
    if (fraction >= 256) {
        ++first;
        fraction = 0;
    }
    if (first >= n - 1) {
        first = n - 2;
        fraction = 256;
    }
    return {first, fraction};
}

int NearestPosition(int dstIndex, double factor, double shift, int n) {
    double s = (dstIndex + 0.5 - shift) / factor;
    if (s < 0)
        return 0;  // floor of a negative position: clipped anyway
    if (s >= n)
        return n - 1;
    return static_cast<int>(s);  // floor for s >= 0
}

// A period of the nearest column table as PeriodicCols takes it: the
// smallest p with x[i + p] = x[i] + (x[p] - x[0]) everywhere, then the most
// whole periods that fit in 16 outputs and 32 source bytes. Four outputs a
// step at least, or none.
void FindPeriod(IppResizeTables& t, int width) {
    t.period = t.periodStep = 0;
    const int32_t* x = t.x.data();
    int p = 1;
    for (; p <= 16 && p < width; ++p) {
        int step = x[p] - x[0];
        int i = 0;
        while (i + p < width && x[i + p] - x[i] == step)
            ++i;
        if (i + p == width)
            break;
    }
    if (p > 16 || p >= width)
        return;
    int period = 0;
    for (int k = p; k <= 16 && k < width; k += p) {
        if (x[k - 1] - x[0] <= 31)
            period = k;
    }
    if (period < 4 || width < 16)
        return;
    for (int j = 0; j < 16; ++j) {
        int offset = j < period ? x[j] - x[0] : -1;
        t.periodMasks[j] = offset >= 0 && offset < 16 ? static_cast<uint8_t>(offset) : 0x80;
        t.periodMasks[16 + j] = offset >= 16 ? static_cast<uint8_t>(offset - 16) : 0x80;
    }
    t.period = period;
    t.periodStep = x[period] - x[0];
}

bool SameGeometry(const IppResizeTables& t, IppSize roiSize, IppRect dstRoi, double xFactor, double yFactor,
                  double xShift, double yShift, int interpolation) {
    return t.interpolation == interpolation && t.roiSize.width == roiSize.width &&
           t.roiSize.height == roiSize.height && t.dstRoi.x == dstRoi.x && t.dstRoi.y == dstRoi.y &&
           t.dstRoi.width == dstRoi.width && t.dstRoi.height == dstRoi.height && t.xFactor == xFactor &&
           t.yFactor == yFactor && t.xShift == xShift && t.yShift == yShift;
}

// false when memory runs out (the tables then hold no geometry).
bool BuildTables(IppResizeTables& t, IppSize roiSize, IppRect dstRoi, double xFactor, double yFactor,
                 double xShift, double yShift, int interpolation) {
    t.interpolation = 0;
    const int width = dstRoi.width, height = dstRoi.height;
    const bool linear = interpolation == kIppInterLinear;
    try {
        t.x.resize(width);
        t.y.resize(height);
        t.weights.resize(linear ? width : 0);
        t.yFractions.resize(linear ? height : 0);
    } catch (...) {
        return false;
    }
    if (linear) {
        t.halving = roiSize.width >= 2;
        for (int i = 0; i < width; ++i) {
            LinearPos p = LinearPosition(dstRoi.x + i, xFactor, xShift, roiSize.width);
            t.x[i] = p.first;
            t.weights[i] = (256 - p.fraction) | (p.fraction << 16);
            if (p.first != t.x[0] + 2 * i || p.fraction != 128)
                t.halving = false;
        }
        t.everySecondRow = roiSize.height >= 2;
        for (int j = 0; j < height; ++j) {
            LinearPos p = LinearPosition(dstRoi.y + j, yFactor, yShift, roiSize.height);
            t.y[j] = p.first;
            t.yFractions[j] = p.fraction;
            if (p.first != t.y[0] + 2 * j || p.fraction != 128)
                t.everySecondRow = false;
        }
    } else {
        t.identity = t.skip = true;
        for (int i = 0; i < width; ++i) {
            t.x[i] = NearestPosition(dstRoi.x + i, xFactor, xShift, roiSize.width);
            if (t.x[i] != t.x[0] + i)
                t.identity = false;
            if (t.x[i] != t.x[0] + 2 * i)
                t.skip = false;
        }
        FindPeriod(t, width);
        t.everySecondRow = true;
        for (int j = 0; j < height; ++j) {
            t.y[j] = NearestPosition(dstRoi.y + j, yFactor, yShift, roiSize.height);
            if (t.y[j] != t.y[0] + 2 * j)
                t.everySecondRow = false;
        }
    }
    t.roiSize = roiSize;
    t.dstRoi = dstRoi;
    t.xFactor = xFactor;
    t.yFactor = yFactor;
    t.xShift = xShift;
    t.yShift = yShift;
    t.interpolation = interpolation;
    return true;
}

void ResizeNearest(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const IppResizeTables& t) {
    const IppRect& dstRoi = t.dstRoi;
    const int width = dstRoi.width;
    const int32_t* x = t.x.data();
    // Gathers of single bytes: the AVX2 gather is slower than plain loads.
    int level = IppGetCpuLevel();
    auto skipCols = level >= kIppCpuAvx2 ? SkipCols_AVX2 : level >= kIppCpuSse2 ? SkipCols_SSE2 : SkipCols_C;
    if (t.skip && t.everySecondRow && level >= kIppCpuAvx2) {
        SkipPlane_AVX2(src + t.y[0] * srcStep + x[0], srcStep, dst + dstRoi.y * dstStep + dstRoi.x, dstStep, width,
                       dstRoi.height);
        return;
    }
    int lastRow = -1;
    uint8_t* lastDst = nullptr;
    for (int j = 0; j < dstRoi.height; ++j) {
        int sy = t.y[j];
        uint8_t* d = dst + (dstRoi.y + j) * dstStep + dstRoi.x;
        const uint8_t* s = src + sy * srcStep;
        if (sy == lastRow)
            memcpy(d, lastDst, static_cast<size_t>(width));
        else if (t.identity)
            memcpy(d, s + x[0], static_cast<size_t>(width));
        else if (t.skip)
            skipCols(s + x[0], d, width);
        else if (t.period && level >= kIppCpuSsse3)
            PeriodicCols_SSSE3(s, d, width, x, t.period, t.periodStep, t.periodMasks);
        else
            NearestCols_C(s, d, width, x);
        lastRow = sy;
        lastDst = d;
    }
}

void ResizeLinear(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const IppResizeTables& t,
                  const ResizeWork& work) {
    const IppRect& dstRoi = t.dstRoi;
    const int width = dstRoi.width;
    const int32_t* x = t.x.data();
    const int32_t* weights = t.weights.data();
    const bool halving = t.halving;
    const bool narrow = t.roiSize.width < 2;
    int level = IppGetCpuLevel();
    // Interpolates source row `sy` across into one of the two cached rows.
    int cached[2] = {-1, -1};
    auto filtered = [&](int sy, int keep) -> const uint8_t* {
        if (cached[0] == sy)
            return work.rows[0];
        if (cached[1] == sy)
            return work.rows[1];
        int slot = (cached[0] == keep) ? 1 : 0;
        const uint8_t* s = src + sy * srcStep;
        uint8_t* r = work.rows[slot];
        if (halving) {
            if (level >= kIppCpuAvx2)
                HalveCols_AVX2(s + x[0], r, width);
            else if (level >= kIppCpuSse2)
                HalveCols_SSE2(s + x[0], r, width);
            else
                HalveCols_C(s + x[0], r, width);
        } else if (narrow || level < kIppCpuSse2) {
            FilterCols_C(s, r, width, x, weights);
        } else {
            // AVX2 gathers lose to the SSE2 word inserts here.
            FilterCols_SSE2(s, r, width, x, weights);
        }
        cached[slot] = sy;
        return r;
    };
    auto blend = BlendRows_C;
    auto box = HalveBox_C;
    if (level >= kIppCpuSse2) {
        blend = BlendRows_SSE2;
        box = HalveBox_SSE2;
    }
    if (level >= kIppCpuAvx2) {
        blend = BlendRows_AVX2;
        box = HalveBox_AVX2;
    }
    if (halving && t.everySecondRow && level >= kIppCpuAvx2) {
        HalveBoxPlane_AVX2(src + t.y[0] * srcStep + x[0], srcStep, dst + dstRoi.y * dstStep + dstRoi.x, dstStep,
                           width, dstRoi.height);
        return;
    }
    for (int j = 0; j < dstRoi.height; ++j) {
        const int first = t.y[j], fraction = t.yFractions[j];
        uint8_t* d = dst + (dstRoi.y + j) * dstStep + dstRoi.x;
        if (fraction == 0) {
            memcpy(d, filtered(first, -1), static_cast<size_t>(width));
        } else if (halving && fraction == 128) {
            // Both halvings in one pass over the two source rows.
            const uint8_t* s0 = src + first * srcStep + x[0];
            box(s0, s0 + srcStep, d, width);
        } else if (fraction == 256) {
            memcpy(d, filtered(first + 1, -1), static_cast<size_t>(width));
        } else {
            const uint8_t* r0 = filtered(first, first + 1);
            const uint8_t* r1 = filtered(first + 1, first);
            blend(r0, r1, d, width, fraction);
        }
    }
}

}  // namespace

IppStatus GetResizeBufferSize(IppSize dstSize, int channels, int interpolation, int* bufferSize) {
    if (!bufferSize)
        return kIppErrNull;
    if (dstSize.width <= 0 || dstSize.height <= 0)
        return kIppErrSize;
    if (channels != 1 || (interpolation != kIppInterNearest && interpolation != kIppInterLinear))
        return kIppErrBadArg;
    *bufferSize = WorkBytes(dstSize.width);
    return kIppOk;
}

IppStatus ResizePlane(const uint8_t* src, IppSize srcSize, int srcStep, IppRect srcRoi, uint8_t* dst,
                      int dstStep, IppRect dstRoi, double xFactor, double yFactor, double xShift,
                      double yShift, int interpolation, uint8_t* buffer) {
    IppResizeTables tables;
    return ResizePlaneKept(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                           interpolation, &tables, buffer);
}

IppStatus ResizePlaneKept(const uint8_t* src, IppSize srcSize, int srcStep, IppRect srcRoi, uint8_t* dst,
                          int dstStep, IppRect dstRoi, double xFactor, double yFactor, double xShift,
                          double yShift, int interpolation, IppResizeTables* tables, uint8_t* buffer) {
    if (!src || !dst || !buffer || !tables)
        return kIppErrNull;
    if (srcSize.width <= 0 || srcSize.height <= 0 || dstRoi.width <= 0 || dstRoi.height <= 0 ||
        dstRoi.x < 0 || dstRoi.y < 0)
        return kIppErrSize;
    if (!(xFactor > 0) || !(yFactor > 0) || !isfinite(xFactor) || !isfinite(yFactor) || !isfinite(xShift) ||
        !isfinite(yShift))
        return kIppErrBadArg;
    if (interpolation != kIppInterNearest && interpolation != kIppInterLinear)
        return kIppErrBadArg;
    // The source region, clipped to the picture.
    int x0 = srcRoi.x < 0 ? 0 : srcRoi.x;
    int y0 = srcRoi.y < 0 ? 0 : srcRoi.y;
    long long x1 = static_cast<long long>(srcRoi.x) + srcRoi.width;
    long long y1 = static_cast<long long>(srcRoi.y) + srcRoi.height;
    if (x1 > srcSize.width)
        x1 = srcSize.width;
    if (y1 > srcSize.height)
        y1 = srcSize.height;
    if (x1 <= x0 || y1 <= y0)
        return kIppErrSize;
    IppSize roiSize = {static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    const uint8_t* origin = src + y0 * srcStep + x0;
    if (!SameGeometry(*tables, roiSize, dstRoi, xFactor, yFactor, xShift, yShift, interpolation) &&
        !BuildTables(*tables, roiSize, dstRoi, xFactor, yFactor, xShift, yShift, interpolation))
        return kIppErrMemory;
    if (interpolation == kIppInterNearest)
        ResizeNearest(origin, srcStep, dst, dstStep, *tables);
    else
        ResizeLinear(origin, srcStep, dst, dstStep, *tables, LayOut(buffer, dstRoi.width));
    return kIppOk;
}
