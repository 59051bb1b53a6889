// The start of a video payload: a bare JFIF picture, a JFIF picture behind a
// length prefix, or an 8-byte header with the codec and the picture size:
//   +0 u8 checksum = (byte 1 + byte 2 + byte 3) & 0xFF
//   +1 u8 bit 7: sizes in 8-pixel units (else 16); bits 0-6: codec type 1..127
//   +2 u8 height in units, +3 u8 width in units
//   +4 u32 little-endian: bits 24-31 are the frame's flags byte
// Bytes 0-3 read as a little-endian u32 are the size code.
#pragma once

#include <windows.h>
#include <stdint.h>

class CFrameHeader {
public:
    static const int kHeaderSize = 8;

    // Always 1. With fewer than 8 bytes nothing changes; otherwise codec type,
    // size, size code, second word and header bytes describe this payload.
    int Parse(const BYTE* data, int length);
    // Always 1. Makes the header the encoder writes; codec 0 or a size not
    // above 0 leaves the size code 0 and no header bytes.
    int Set(int codecType, int width, int height, BYTE flagsByte);
    // Always 1. Size, codec and size code 0, no header bytes; the second word stays.
    int Clear();

    // A length prefix followed by a JFIF picture; the prefix is 32 bits
    // wide once the previous picture was large (width x height / 64 > 32000).
    bool IsPrefixedJpeg(const BYTE* data, int length) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int CodecType() const { return m_codecType; }
    uint32_t SizeCode() const { return m_sizeCode; }
    uint32_t SecondWord() const { return m_secondWord; }
    BYTE FlagsByte() const { return static_cast<BYTE>(m_secondWord >> 24); }
    // The bytes a reader skips before the codec data: 0 or 8.
    int HeaderByteCount() const { return m_headerByteCount; }
    const BYTE* HeaderBytes() const { return m_headerBytes; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_codecType = 0;
    uint32_t m_sizeCode = 0;
    uint32_t m_secondWord = 0;
    BYTE m_headerBytes[kHeaderSize] = {};
    int m_headerByteCount = 0;   // 0 or 8
};

uint32_t EncodeFrameSize(int width, int height, int codecType);
// A size code whose checksum fails gives type, width and height 0.
void DecodeFrameSize(uint32_t sizeCode, int* codecType, int* width, int* height);

// The ten bytes FF D8 FF E0 00 10 'J' 'F' 'I' 'F' at the start, in at least 11 bytes.
bool IsJfif(const BYTE* data, int length);
