// Huffman code books of JPEG: the decoder's lookup (a 9-bit first-level
// table, one that also holds the value of short AC codes with their extra
// bits, and for longer codes the canonical max-code walk of T.81 F.2.2.3)
// and the encoder's code/length per symbol (T.81 C.2), both built from the
// counts and symbols a DHT segment carries.
#pragma once

#include <cstdint>

#include "jpeg_tables.h"

struct JpegDecodeTable {
    enum { kFastBits = 9 };
    // Per kFastBits-bit prefix: code length (0: longer code) and symbol.
    uint8_t fastLength[1 << kFastBits];
    uint8_t fastSymbol[1 << kFastBits];
    // Per prefix whose AC code and magnitude bits both fit in it:
    // value * 256 + run * 16 + bits used; 0 for every other prefix.
    int32_t fastAc[1 << kFastBits];
    // Per length 1..16: largest code of that length + 1 (0: none), and the
    // index of its first symbol minus its first code.
    int32_t maxCode[18];
    int32_t delta[17];
    uint8_t symbols[256];
    bool defined = false;

    // false for counts that cannot form a prefix code or exceed 256 symbols.
    bool Build(const uint8_t counts[16], const uint8_t* symbols, int symbolCount);
};

struct JpegEncodeTable {
    uint16_t code[256];
    uint8_t length[256];   // 0: symbol has no code

    void Build(const JpegHuffmanSpec& spec);
};
