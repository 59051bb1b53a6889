#include "fake_video_plugin.h"

#include <cstring>

namespace fake {

Decoder::Decoder(CallLog* log, int width, int height) : log(log), width(width), height(height) {}

ULONG Decoder::Release() {
    LONG n = InterlockedDecrement(&refs);
    if (n == 0) {
        log->Add("decoder.release " + std::to_string(width) + "x" + std::to_string(height));
        delete this;
    }
    return n;
}

int Decoder::Decode(const BYTE* data, int length, BYTE* planes[3], int steps[3], int* a, int* b,
                    int* downscaled) {
    log->Add("decoder.decode " + std::to_string(length));
    if (decodesRunning)
        InterlockedIncrement(decodesRunning);
    if (blockUntil)
        WaitForSingleObject(blockUntil, INFINITE);
    if (decodesRunning)
        InterlockedDecrement(decodesRunning);
    if (!data || length <= 0 || data[0] == kFailByte)
        return 0;
    int w = (width + 1) & ~1, h = (height + 1) & ~1;
    int s0 = w + 16, s1 = w / 2 + 16;
    picture.assign(static_cast<size_t>(s0) * h + 2 * static_cast<size_t>(s1) * (h / 2), 0);
    BYTE luma = data[0], chroma = length > 1 ? data[1] : 128;
    std::memset(picture.data(), luma, static_cast<size_t>(s0) * h);
    std::memset(picture.data() + static_cast<size_t>(s0) * h, chroma, 2 * static_cast<size_t>(s1) * (h / 2));
    planes[0] = picture.data();
    planes[1] = picture.data() + static_cast<size_t>(s0) * h;
    planes[2] = planes[1] + static_cast<size_t>(s1) * (h / 2);
    steps[0] = s0;
    steps[1] = steps[2] = s1;
    if (forgetChroma) {
        planes[1] = planes[2] = nullptr;
        steps[1] = steps[2] = 0;
    }
    *a = 7;
    *b = 9;
    *downscaled = 0;
    return 1;
}

ULONG Encoder::Release() {
    LONG n = InterlockedDecrement(&refs);
    if (n == 0) {
        log->Add("encoder.release " + std::to_string(width) + "x" + std::to_string(height));
        delete this;
    }
    return n;
}

int Encoder::Encode(const BYTE* const planes[3], const int steps[3], int w, int h, BYTE* out, int* bytes,
                    BYTE* frameType, int capacity) {
    log->Add("encoder.encode " + std::to_string(w) + "x" + std::to_string(h) + " cap " +
             std::to_string(capacity));
    int n = claimBytes >= 0 ? claimBytes : w;
    if (!result || !planes || !steps) {
        *bytes = n;   // a plug-in that leaves garbage behind on failure
        return 0;
    }
    if (n > capacity) {
        *bytes = n;
        return result;
    }
    std::memset(out, 0x5A, static_cast<size_t>(n));
    *bytes = n;
    *frameType = 1;
    return result;
}

void* Plugin::GetInterface(REFIID iid) {
    if (memcmp(&iid, &IID_IVideoFactory, sizeof(GUID)) == 0)
        return static_cast<IVideoFactory*>(this);
    return nullptr;
}

VVideoDecoder* Plugin::CreateDecoder(int type, int width, int height) {
    log.Add("create.decoder " + std::to_string(type) + " " + std::to_string(width) + "x" +
            std::to_string(height));
    if (failCreate)
        return nullptr;
    lastDecoder = new Decoder(&log, width, height);
    lastDecoder->blockUntil = blockUntil;
    lastDecoder->decodesRunning = &decodesRunning;
    return lastDecoder;
}

VVideoEncoder* Plugin::CreateEncoder(int type, int width, int height) {
    log.Add("create.encoder " + std::to_string(type) + " " + std::to_string(width) + "x" +
            std::to_string(height));
    if (failCreate)
        return nullptr;
    lastEncoder = new Encoder(&log, width, height);
    return lastEncoder;
}

}  // namespace fake
