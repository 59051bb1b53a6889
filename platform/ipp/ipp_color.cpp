#include "ipp/ipp_color.h"

#include "ipp/ipp_color_coefs.h"
#include "ipp/ipp_cpu.h"
#include "ipp/ipp_rows.h"

namespace {

inline uint8_t Clip255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Checks shared by the 4:2:0 conversions; `evenRoi` gets the even part.
IppStatus CheckYuv420(const void* const planes[3], const void* packed, IppSize roi, IppSize* evenRoi) {
    if (!planes || !planes[0] || !planes[1] || !planes[2] || !packed)
        return kIppErrNull;
    if (roi.width <= 0 || roi.height <= 0)
        return kIppErrSize;
    evenRoi->width = roi.width & ~1;
    evenRoi->height = roi.height & ~1;
    return (evenRoi->width == roi.width && evenRoi->height == roi.height) ? kIppOk : kIppWarnOddSize;
}

}  // namespace

// ---- row functions (reference) ----

void Yuy2Row_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    for (int i = 0; i < width / 2; ++i) {
        dst[4 * i + 0] = y[2 * i];
        dst[4 * i + 1] = u[i];
        dst[4 * i + 2] = y[2 * i + 1];
        dst[4 * i + 3] = v[i];
    }
}

void Bgr24Row_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
    for (int i = 0; i < width / 2; ++i) {
        int uu = u[i] - 128;
        int vv = v[i] - 128;
        int dr = (kRv * vv + kChromaRound) >> kChromaShift;
        int dg = (-kGu * uu - kGv * vv + kChromaRound) >> kChromaShift;
        int db = (kBu * uu + kChromaRound) >> kChromaShift;
        for (int k = 0; k < 2; ++k) {
            int yy = y[2 * i + k];
            uint8_t* p = dst + 3 * (2 * i + k);
            p[0] = Clip255(yy + db);
            p[1] = Clip255(yy + dg);
            p[2] = Clip255(yy + dr);
        }
    }
}

void Yuv420Rows_C(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1,
                  uint8_t* u, uint8_t* v, int width, int order) {
    const int r = order == kOrderBgr ? 2 : 0;  // byte of R in a pixel; B is at 2 - r
    const int b = 2 - r;
    for (int i = 0; i < width / 2; ++i) {
        int sumB = 0, sumR = 0, columns = 0;
        for (int k = 0; k < 2; ++k) {
            const uint8_t* p = rgb0 + 3 * (2 * i + k);
            const uint8_t* q = rgb1 + 3 * (2 * i + k);
            int t0 = kYr * p[r] + kYg * p[1] + kYb * p[b];
            int t1 = kYr * q[r] + kYg * q[1] + kYb * q[b];
            y0[2 * i + k] = static_cast<uint8_t>((t0 + kYRound) >> kYShift);
            y1[2 * i + k] = static_cast<uint8_t>((t1 + kYRound) >> kYShift);
            columns += (t0 + t1 + 1) >> 1;
            sumB += p[b] + q[b];
            sumR += p[r] + q[r];
        }
        int sumY = (columns + kSumYRound) >> kSumYShift;
        u[i] = Clip255(128 + ((kUScale * (sumB - sumY) + kUvRound) >> kUvShift));
        v[i] = Clip255(128 + ((kVScale * (sumR - sumY) + kUvRound) >> kUvShift));
    }
}

// ---- dispatchers ----

namespace {

using PackedRow = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
using PackedPlane = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int steps[3],
                             uint8_t* dst, int dstStep, int width, int height);

// Rows 2j and 2j + 1 take chroma row j; planes in the order Y, U, V. `plane`,
// when given, does the whole picture in place of `row`.
IppStatus Planar420ToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int steps[3],
                            uint8_t* dst, int dstStep, IppSize roi, PackedRow row, PackedPlane plane = nullptr) {
    const void* planes[3] = {y, u, v};
    IppSize even;
    IppStatus status = CheckYuv420(planes, dst, roi, &even);
    if (status < 0)
        return status;
    if (!steps)
        return kIppErrNull;
    if (plane) {
        plane(y, u, v, steps, dst, dstStep, even.width, even.height);
        return status;
    }
    for (int j = 0; j < even.height; ++j)
        row(y + j * steps[0], u + (j / 2) * steps[1], v + (j / 2) * steps[2], dst + j * dstStep, even.width);
    return status;
}

}  // namespace

IppStatus ConvertYv12ToYuy2(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                            IppSize roi) {
    if (!src || !srcStep)
        return kIppErrNull;
    PackedRow row = Yuy2Row_C;
    PackedPlane plane = nullptr;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuSse2)
        row = Yuy2Row_SSE2;
    if (level >= kIppCpuAvx2)
        plane = Yuy2Plane_AVX2;
    // src holds Y, V, U.
    const int steps[3] = {srcStep[0], srcStep[2], srcStep[1]};
    return Planar420ToPacked(src[0], src[2], src[1], steps, dst, dstStep, roi, row, plane);
}

IppStatus ConvertYuv420ToBgr24(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                               IppSize roi) {
    if (!src)
        return kIppErrNull;
    PackedRow row = Bgr24Row_C;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuSse2)
        row = Bgr24Row_SSE2;
    if (level >= kIppCpuSsse3)
        row = Bgr24Row_SSSE3;
    if (level >= kIppCpuAvx2)
        row = Bgr24Row_AVX2;
    return Planar420ToPacked(src[0], src[1], src[2], srcStep, dst, dstStep, roi, row);
}

namespace {

IppStatus Packed24ToYuv420(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                           IppSize roi, int order) {
    IppSize even;
    IppStatus status = CheckYuv420(reinterpret_cast<const void* const*>(dst), src, roi, &even);
    if (status < 0)
        return status;
    if (!dstStep)
        return kIppErrNull;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuAvx2) {
        Yuv420Plane_AVX2(src, srcStep, dst, dstStep, even.width, even.height, order);
        return status;
    }
    auto rows = Yuv420Rows_C;
    if (level >= kIppCpuSsse3)
        rows = Yuv420Rows_SSSE3;
    for (int j = 0; j < even.height; j += 2) {
        rows(src + j * srcStep, src + (j + 1) * srcStep, dst[0] + j * dstStep[0], dst[0] + (j + 1) * dstStep[0],
             dst[1] + (j / 2) * dstStep[1], dst[2] + (j / 2) * dstStep[2], even.width, order);
    }
    return status;
}

}  // namespace

IppStatus ConvertRgb24ToYuv420(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                               IppSize roi) {
    return Packed24ToYuv420(src, srcStep, dst, dstStep, roi, kOrderRgb);
}

IppStatus ConvertBgr24ToYuv420(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                               IppSize roi) {
    return Packed24ToYuv420(src, srcStep, dst, dstStep, roi, kOrderBgr);
}
