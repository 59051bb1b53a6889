#include "jpeg_huffman.h"

#include <cstring>

bool JpegDecodeTable::Build(const uint8_t counts[16], const uint8_t* source, int symbolCount) {
    defined = false;
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += counts[i];
    if (total > 256 || total > symbolCount)
        return false;
    std::memcpy(symbols, source, static_cast<size_t>(total));
    std::memset(fastLength, 0, sizeof fastLength);
    int code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        int n = counts[length - 1];
        delta[length] = index - code;
        for (int i = 0; i < n; ++i, ++code, ++index) {
            // Codes of one length must fit in that many bits; checked before
            // a code indexes the first-level table.
            if (code >= (1 << length))
                return false;
            if (length <= kFastBits) {
                int shift = kFastBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    fastLength[(code << shift) | fill] = static_cast<uint8_t>(length);
                    fastSymbol[(code << shift) | fill] = symbols[index];
                }
            }
        }
        maxCode[length] = n ? code : 0;
        code <<= 1;
    }
    maxCode[17] = 0x7FFFFFFF;
    for (int prefix = 0; prefix < (1 << kFastBits); ++prefix) {
        fastAc[prefix] = 0;
        int length = fastLength[prefix], run = fastSymbol[prefix] >> 4, size = fastSymbol[prefix] & 15;
        if (length == 0 || size == 0 || length + size > kFastBits)
            continue;
        int bits = (prefix >> (kFastBits - length - size)) & ((1 << size) - 1);
        // T.81 F.2.2.1: the size-bit value as a signed coefficient.
        int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        fastAc[prefix] = value * 256 + run * 16 + length + size;
    }
    defined = true;
    return true;
}

void JpegEncodeTable::Build(const JpegHuffmanSpec& spec) {
    std::memset(length, 0, sizeof length);
    int code = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < spec.counts[len - 1]; ++i, ++code, ++index) {
            this->code[spec.symbols[index]] = static_cast<uint16_t>(code);
            length[spec.symbols[index]] = static_cast<uint8_t>(len);
        }
        code <<= 1;
    }
}
