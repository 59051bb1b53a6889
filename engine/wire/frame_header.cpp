/*
 * Recognises what a video payload starts with and builds the eight header bytes for an outgoing
 * one. Parse tries a bare JFIF picture, then a prefixed one, and only then reads the first four
 * bytes as a size code. The prefix test uses the width and height left by the previous Parse, Set
 * or Clear, so one object has to see a stream's payloads in order. EncodeFrameSize and
 * DecodeFrameSize are the two directions of the size code.
 */
#include "engine/wire/frame_header.h"

#include <string.h>
#include "engine/wire/jpeg_header_parser.h"
#include "engine/wire/wire_fields.h"

namespace {
const BYTE kJfifStart[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
const int kLargePictureBlocks = 32000;   // width x height / 64 above this: 32-bit length prefix
}  // namespace

bool IsJfif(const BYTE* data, int length) {
    return data && length >= 11 && memcmp(data, kJfifStart, sizeof(kJfifStart)) == 0;
}

uint32_t EncodeFrameSize(int width, int height, int codecType) {
    // A unit count has to fit one byte, so 8-pixel units stop at 255 x 8 = 2040. 1920 x 1080 uses
    // them because 1080 is not a multiple of 16: 135 and 240 units; with codec type 1 the checksum
    // is (0x81 + 135 + 240) & 0xFF = 0xF8.
    bool eighths = (width % 16 != 0 || height % 16 != 0) && width <= 2040 && height <= 2040;
    int unit = eighths ? 8 : 16;
    BYTE b1 = eighths ? static_cast<BYTE>(codecType | 0x80) : static_cast<BYTE>(codecType & 0x7F);
    BYTE b2 = static_cast<BYTE>(height / unit);
    BYTE b3 = static_cast<BYTE>(width / unit);
    BYTE b0 = static_cast<BYTE>(b1 + b2 + b3);
    return static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16) |
           (static_cast<uint32_t>(b3) << 24);
}

void DecodeFrameSize(uint32_t sizeCode, int* codecType, int* width, int* height) {
    BYTE b0 = static_cast<BYTE>(sizeCode);
    BYTE b1 = static_cast<BYTE>(sizeCode >> 8);
    BYTE b2 = static_cast<BYTE>(sizeCode >> 16);
    BYTE b3 = static_cast<BYTE>(sizeCode >> 24);
    int type = 0, w = 0, h = 0;
    // The cast cuts the sum to 8 bits as the encoder does; without it a sum above 255 would never
    // match.
    if (b0 == static_cast<BYTE>(b1 + b2 + b3)) {
        int unit = (b1 & 0x80) ? 8 : 16;
        type = b1 & 0x7F;
        w = b3 * unit;
        h = b2 * unit;
    }
    if (codecType)
        *codecType = type;
    if (width)
        *width = w;
    if (height)
        *height = h;
}

bool CFrameHeader::IsPrefixedJpeg(const BYTE* data, int length) const {
    if (!data || length <= 2)
        return false;
    int64_t n = ReadLeI16(data);
    // A prefix of 20 puts the picture at 2 + 3 = 5. A negative prefix can give a negative skip, so
    // n > 0 is tested before data + skip is read.
    int64_t skip = (n >> 3) + 3;
    // 1600 x 1200 gives 30000 and keeps the 16-bit prefix; 1920 x 1080 gives 32400 and takes the
    // 32-bit one.
    if (static_cast<int64_t>(m_width) * m_height / 64 > kLargePictureBlocks) {
        if (length < 4)
            return false;
        n = ReadLeI32(data);
        skip = (n >> 3) + 5;
    }
    // length > skip + 10 keeps the ten bytes at +skip inside the data.
    return n > 0 && length > skip + 10 && memcmp(data + skip, kJfifStart, sizeof(kJfifStart)) == 0;
}

int CFrameHeader::Parse(const BYTE* data, int length) {
    if (!data || length < kHeaderSize)
        return 1;
    m_secondWord = ReadLeU32(data + 4);
    if (IsJfif(data, length)) {
        m_codecType = 0;
        JpegFrameSize(data, length, &m_width, &m_height);
    } else if (IsPrefixedJpeg(data, length)) {
        m_codecType = 0;   // the previous picture's size stays
    } else {
        DecodeFrameSize(ReadLeU32(data), &m_codecType, &m_width, &m_height);
    }
    m_sizeCode = ReadLeU32(data);
    if (m_codecType != 0) {
        memcpy(m_headerBytes, data, kHeaderSize);
        m_headerByteCount = kHeaderSize;
    } else {
        m_headerByteCount = 0;   // JPEG and bad-checksum payloads pass on whole
    }
    return 1;
}

int CFrameHeader::Set(int codecType, int width, int height, BYTE flagsByte) {
    m_width = width;
    m_height = height;
    m_codecType = codecType;
    if (codecType != 0 && width > 0 && height > 0) {
        m_secondWord = static_cast<uint32_t>(flagsByte) << 24;
        m_sizeCode = EncodeFrameSize(width, height, codecType);
        WriteLeU32(m_headerBytes, m_sizeCode);
        WriteLeU32(m_headerBytes + 4, m_secondWord);
        m_headerByteCount = kHeaderSize;
    } else {
        m_sizeCode = 0;
        m_headerByteCount = 0;
    }
    return 1;
}

int CFrameHeader::Clear() {
    // Zero dimensions also put IsPrefixedJpeg back to the 16-bit prefix until a size is known
    // again.
    m_width = 0;
    m_height = 0;
    m_codecType = 0;
    m_sizeCode = 0;
    m_headerByteCount = 0;
    return 1;
}
