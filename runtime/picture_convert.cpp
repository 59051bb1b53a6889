#include "runtime/picture_convert.h"

#include "ipp/ipp_color.h"
#include "ipp/ipp_core.h"
#include "ipp/ipp_plane.h"
#include "runtime/base_buffer.h"

void CopyBytesChecked(void* destination, const void* source, int n) {
    if (!destination || !source || n <= 0)
        return;
    CopyBytes(source, destination, n);
}

int GetRgb24Stride(int w) {
    return (w * 3 + 3) & ~3;
}

BYTE* GetYuv420Plane0(BYTE* base, int, int) {
    return base;
}

BYTE* GetYuv420Plane1(BYTE* base, int w, int h) {
    return base + w * h;
}

BYTE* GetYuv420Plane2(BYTE* base, int w, int h) {
    return base + w * h + (w * h) / 4;
}

int CopyYuv420Planes(int w, int h, const BYTE* srcY, int srcStepY, const BYTE* srcU, int srcStepU,
                     const BYTE* srcV, int srcStepV, BYTE* dstY, int dstStepY, BYTE* dstU, int dstStepU,
                     BYTE* dstV, int dstStepV) {
    CopyPlane(srcY, srcStepY, dstY, dstStepY, {w, h});
    CopyPlane(srcU, srcStepU, dstU, dstStepU, {w / 2, h / 2});
    CopyPlane(srcV, srcStepV, dstV, dstStepV, {w / 2, h / 2});
    return 1;
}

namespace {

constexpr DWORD FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

void InitYuvHeader(BITMAPINFOHEADER* header, int w, int h, WORD bits, DWORD fourcc, DWORD imageSize) {
    ZeroMemory(header, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biCompression = fourcc;
    header->biSizeImage = imageSize;
}

}  // namespace

void InitYv12BitmapInfo(BITMAPINFOHEADER* header, int w, int h) {
    InitYuvHeader(header, w, h, 12, FourCc('y', 'v', '1', '2'), static_cast<DWORD>((w * h * 3) / 2));
}

void InitYuy2BitmapInfo(BITMAPINFOHEADER* header, int w, int h) {
    InitYuvHeader(header, w, h, 16, FourCc('y', 'u', 'y', '2'), static_cast<DWORD>(w * h * 2));
}

int Yuv420ToYuy2(int w, int h, const BYTE* y, int stepY, const BYTE* u, int stepU, const BYTE* v, int stepV,
                 BYTE* destination, int destinationStep) {
    // The primitive takes the chroma planes in the order V, U.
    const BYTE* planes[3] = {y, v, u};
    int steps[3] = {stepY, stepV, stepU};
    return ConvertYv12ToYuy2(planes, steps, destination, destinationStep, {w, h}) == kIppOk;
}

int Yuv420ToBgr24(int w, int h, const BYTE* y, int stepY, const BYTE* u, int stepU, const BYTE* v, int stepV,
                  BYTE* destination, int destinationStep) {
    const BYTE* planes[3] = {y, u, v};
    int steps[3] = {stepY, stepU, stepV};
    return ConvertYuv420ToBgr24(planes, steps, destination, destinationStep, {w, h}) == kIppOk;
}

int Rgb24DibToYuv420(int w, int h, const BYTE* bits, BYTE* y, int stepY, BYTE* u, int stepU, BYTE* v, int stepV) {
    if (!bits || !y || !u || !v || w <= 0 || h <= 0)
        return 0;
    if ((w | h) & 1)
        return 0;  // the conversion reports odd sizes as a warning
    // Two bitmap rows at a time are turned into top-down R, G, B rows in a
    // small work buffer (it stays in the cache) and converted.
    const int stride = GetRgb24Stride(w);
    CBaseBuffer work;
    work.SetSize(2 * stride + 1000, FALSE);
    if (!work.GetData())
        return 0;
    BYTE* rows = work.GetData();
    for (int j = 0; j < h; j += 2) {
        const BYTE* first = bits + static_cast<size_t>(h - 1 - j) * stride;
        // Picture rows j and j + 1 are bitmap rows h-1-j and h-2-j: one step down.
        if (SwapChannels24(first, -stride, rows, stride, {w, 2}) != kIppOk)
            return 0;
        BYTE* planes[3] = {y + j * stepY, u + (j / 2) * stepU, v + (j / 2) * stepV};
        int steps[3] = {stepY, stepU, stepV};
        if (ConvertRgb24ToYuv420(rows, stride, planes, steps, {w, 2}) != kIppOk)
            return 0;
    }
    return 1;
}

int Rgb24DibToYuv420Frame(int w, int h, const BYTE* bits, BYTE* data) {
    if (!data)
        return 0;
    return Rgb24DibToYuv420(w, h, bits, GetYuv420Plane0(data, w, h), w, GetYuv420Plane1(data, w, h), w / 2,
                            GetYuv420Plane2(data, w, h), w / 2);
}
