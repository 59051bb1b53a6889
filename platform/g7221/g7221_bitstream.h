// Bit packing of a G.722.1 frame, in this one place for both directions.
//
// A frame is a string of bits, most significant bit first, carried as 16-bit
// words in network byte order (high byte first), the way the RTP payload
// format for G.722.1 sends it. So bit i of the frame is bit 7 - i % 8 of byte
// i / 8. Multi-bit fields are written most significant bit first.
#pragma once

#include <stdint.h>
#include <string.h>

namespace g7221 {

// Reads bits of one frame; never reads past its end (a read beyond it gives
// 0 bits and is not counted). Callers check Left() before each read where the
// frame layout says a bit may be missing.
class BitReader {
public:
    BitReader(const uint8_t* data, int bits) : m_data(data), m_bits(bits) {}

    int Left() const { return m_bits - m_pos; }
    int Position() const { return m_pos; }

    int ReadBit() {
        if (m_pos >= m_bits)
            return 0;
        int bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return bit;
    }

    // count 0..16 bits, first bit most significant.
    unsigned ReadBits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | static_cast<unsigned>(ReadBit());
        return value;
    }

private:
    const uint8_t* m_data;
    int m_bits;
    int m_pos = 0;
};

// Writes bits of one frame into a buffer of `bits` bits (a multiple of 8);
// a write that would pass the end writes nothing and sets Overflowed().
class BitWriter {
public:
    BitWriter(uint8_t* data, int bits) : m_data(data), m_bits(bits) {
        memset(m_data, 0, static_cast<size_t>(bits / 8));
    }

    int Left() const { return m_bits - m_pos; }
    int Position() const { return m_pos; }
    bool Overflowed() const { return m_overflow; }

    // The low `count` bits of value (count 0..16), most significant first.
    void WriteBits(unsigned value, int count) {
        if (count > Left()) {
            m_overflow = true;
            return;
        }
        for (int i = count - 1; i >= 0; --i) {
            if ((value >> i) & 1)
                m_data[m_pos >> 3] |= static_cast<uint8_t>(0x80 >> (m_pos & 7));
            ++m_pos;
        }
    }

    // The frame's unused bits are ones, as the decoder checks them.
    void PadWithOnes() {
        while (m_pos < m_bits) {
            m_data[m_pos >> 3] |= static_cast<uint8_t>(0x80 >> (m_pos & 7));
            ++m_pos;
        }
    }

private:
    uint8_t* m_data;
    int m_bits;
    int m_pos = 0;
    bool m_overflow = false;
};

}  // namespace g7221
