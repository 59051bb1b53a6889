// Byte shuffle tables (pshufb) of the packed 24-bit rows, built at compile time.
#pragma once

#include <stdint.h>

namespace ipp_shuffles {

constexpr int8_t kZero = static_cast<int8_t>(0x80);  // pshufb: write 0

// Interleaving 16 B, 16 G and 16 R bytes into 48 bytes B, G, R: for output
// register o (bytes 16 o .. 16 o + 15) and colour c, the byte of each output
// position taken from the colour register, or 0.
struct InterleaveTable {
    alignas(16) int8_t m[3][3][16];
};

constexpr InterleaveTable MakeInterleave() {
    InterleaveTable t{};
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 16; ++j) {
                int pos = 16 * o + j;
                t.m[o][c][j] = (pos % 3 == c) ? static_cast<int8_t>(pos / 3) : kZero;
            }
    return t;
}

// Four 24-bit pixels (12 bytes) to 16-bit pairs (R, G) and (B, G); `r` is
// the byte of R in a pixel (0 for R, G, B order, 2 for B, G, R). With shift 4
// the pixels are bytes 4..15 of the register (a load that ends at the pixels'
// end, so it never reads past a row).
struct PairTable {
    alignas(16) int8_t rg[16];
    alignas(16) int8_t bg[16];
};

constexpr PairTable MakePairs(int r, int shift) {
    PairTable t{};
    for (int p = 0; p < 4; ++p) {
        t.rg[4 * p + 0] = static_cast<int8_t>(shift + 3 * p + r);
        t.rg[4 * p + 1] = kZero;
        t.rg[4 * p + 2] = static_cast<int8_t>(shift + 3 * p + 1);
        t.rg[4 * p + 3] = kZero;
        t.bg[4 * p + 0] = static_cast<int8_t>(shift + 3 * p + 2 - r);
        t.bg[4 * p + 1] = kZero;
        t.bg[4 * p + 2] = static_cast<int8_t>(shift + 3 * p + 1);
        t.bg[4 * p + 3] = kZero;
    }
    return t;
}

// Indexed by PixelOrder, then by shift 0 or 4.
constexpr PairTable kPairTables[2][2] = {{MakePairs(0, 0), MakePairs(0, 4)}, {MakePairs(2, 0), MakePairs(2, 4)}};

}  // namespace ipp_shuffles
