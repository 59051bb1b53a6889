#include "runtime/imaging/picture_convert.h"

#include "ipp/ipp_color.h"
#include "ipp/ipp_core.h"
#include "ipp/ipp_plane.h"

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
    if (!bits || w <= 0 || h <= 0)
        return 0;
    // The conversion reads the B, G, R pixels where they are, from the top
    // row (stored last) downwards: the same result as reversing the bytes and
    // the rows into a top-down R, G, B copy first, without the copy.
    const int stride = GetRgb24Stride(w);
    const BYTE* top = bits + static_cast<size_t>(stride) * (h - 1);
    BYTE* planes[3] = {y, u, v};
    int steps[3] = {stepY, stepU, stepV};
    return ConvertBgr24ToYuv420(top, -stride, planes, steps, {w, h}) == kIppOk;
}

int Rgb24DibToYuv420Frame(int w, int h, const BYTE* bits, BYTE* data) {
    if (!data)
        return 0;
    return Rgb24DibToYuv420(w, h, bits, GetYuv420Plane0(data, w, h), w, GetYuv420Plane1(data, w, h), w / 2,
                            GetYuv420Plane2(data, w, h), w / 2);
}
