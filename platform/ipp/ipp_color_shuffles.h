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

// Five pixels (15 bytes) with their three bytes reversed; byte 15 is 0.
struct SwapTable {
    alignas(16) int8_t m[16];
};

constexpr SwapTable MakeSwap() {
    SwapTable t{};
    for (int j = 0; j < 15; ++j)
        t.m[j] = static_cast<int8_t>(3 * (j / 3) + 2 - j % 3);
    t.m[15] = kZero;
    return t;
}

// Four R, G, B pixels (12 bytes) to 16-bit pairs: (R, G) and (B, G).
struct PairTable {
    alignas(16) int8_t rg[16];
    alignas(16) int8_t bg[16];
};

constexpr PairTable MakePairs() {
    PairTable t{};
    for (int p = 0; p < 4; ++p) {
        t.rg[4 * p + 0] = static_cast<int8_t>(3 * p);
        t.rg[4 * p + 1] = kZero;
        t.rg[4 * p + 2] = static_cast<int8_t>(3 * p + 1);
        t.rg[4 * p + 3] = kZero;
        t.bg[4 * p + 0] = static_cast<int8_t>(3 * p + 2);
        t.bg[4 * p + 1] = kZero;
        t.bg[4 * p + 2] = static_cast<int8_t>(3 * p + 1);
        t.bg[4 * p + 3] = kZero;
    }
    return t;
}

}  // namespace ipp_shuffles
