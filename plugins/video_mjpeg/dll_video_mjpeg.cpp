#include "dll_video_mjpeg.h"

#include <cstring>
#include <new>

namespace {

const WCHAR kPluginName[] = L"MJPEG VIDEO";
const int kVideoTypes[] = {VIDEO_CODEC_MJPEG, VIDEO_CODEC_JPEG, VIDEO_CODEC_MPEG4};
constexpr int kVideoTypeCount = sizeof(kVideoTypes) / sizeof(kVideoTypes[0]);
// Largest creation size: 16384 a side, 64 Mpixels.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

CDllVideoMjpeg g_entry;

bool IsServedType(int type) {
    return type == VIDEO_CODEC_MJPEG || type == VIDEO_CODEC_JPEG;
}

bool IsUsableSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<long long>(width) * height <= kMaxPixels;
}

// The start-of-image marker: at the start, or behind a length prefix.
const BYTE* FindPictureStart(const BYTE* data, int length) {
    for (int i = 0; i + 2 < length; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i + 2] == 0xFF)
            return data + i;
    }
    return nullptr;
}

template <class T, class I>
I* HandOut(T* object, REFIID iid) {
    I* out = nullptr;
    QueryNewObject(&out, object, iid);
    return out;
}

}  // namespace

CDllVideoMjpeg& VideoMjpegEntry() {
    return g_entry;
}

int VVideoDecoderMjpeg::Decode(const BYTE* data, int length, BYTE* planes[3], int steps[3], int* a, int* b,
                               int* downscaled) {
    if (!planes || !steps || !data || length <= 0)
        return 0;
    try {
        const BYTE* start = FindPictureStart(data, length);
        if (!start || !m_jpeg.Decode(start, length - static_cast<int>(start - data)))
            return 0;
        int w = (m_width + 1) & ~1, h = (m_height + 1) & ~1;
        size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(w / 2) * (h / 2);
        m_picture.resize(luma + 2 * chroma);
        planes[0] = m_picture.data();
        planes[1] = planes[0] + luma;
        planes[2] = planes[1] + chroma;
        steps[0] = w;
        steps[1] = steps[2] = w / 2;
        m_jpeg.ToYuv420(planes, steps, w, h);
        if (a)
            *a = m_jpeg.Width();
        if (b)
            *b = m_jpeg.Height();
        if (downscaled)
            *downscaled = 0;
        return 1;
    } catch (...) {
        return 0;   // no memory for the picture
    }
}

int HandOutPicture(const std::vector<uint8_t>& picture, BYTE* out, int* bytes, BYTE* frameType, int capacity) {
    if (picture.size() > static_cast<size_t>(capacity))
        return 0;
    std::memcpy(out, picture.data(), picture.size());
    *bytes = static_cast<int>(picture.size());
    if (frameType)
        *frameType = 1;
    return 1;
}

const WCHAR* CDllVideoMjpeg::GetName() {
    return kPluginName;
}

int CDllVideoMjpeg::GetTypeCount() {
    return kVideoTypeCount;
}

int CDllVideoMjpeg::GetTypeAt(int index) {
    return index >= 0 && index < kVideoTypeCount ? kVideoTypes[index] : VIDEO_CODEC_MJPEG;
}

VVideoDecoder* CDllVideoMjpeg::CreateDecoder(int type, int width, int height) {
    if (!IsServedType(type) || !IsUsableSize(width, height))
        return nullptr;
    return HandOut<VVideoDecoderMjpeg, VVideoDecoder>(new (std::nothrow) VVideoDecoderMjpeg(width, height),
                                                      IID_VVideoDecoderMjpeg);
}

VVideoEncoder* CDllVideoMjpeg::CreateEncoder(int type, int width, int height) {
    if (!IsUsableSize(width, height))
        return nullptr;
    if (type == VIDEO_CODEC_MPEG4)
        return HandOut<VVideoEncoderMpeg4, VVideoEncoder>(new (std::nothrow) VVideoEncoderMpeg4(),
                                                          IID_VVideoEncoderMpeg4);
    if (!IsServedType(type))
        return nullptr;
    return HandOut<VVideoEncoderMjpeg, VVideoEncoder>(new (std::nothrow) VVideoEncoderMjpeg(),
                                                      IID_VVideoEncoderMjpeg);
}
