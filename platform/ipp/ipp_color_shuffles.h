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

// One pshufb table.
struct ByteTable {
    alignas(16) int8_t m[16];
};

// Four 24-bit pixels (12 bytes from byte `shift` of the register) to the
// bytes B, G, R, G of each, for the luma's byte products (pmaddubsw: B, G
// and R, G pairs). `r` is the byte of R in a pixel (0 for R, G, B order, 2
// for B, G, R). With shift 4 the pixels are bytes 4..15 of a load that ends
// at the pixels' end, so it never reads past a row.
constexpr ByteTable MakeLumaBytes(int r, int shift) {
    ByteTable t{};
    for (int p = 0; p < 4; ++p) {
        t.m[4 * p + 0] = static_cast<int8_t>(shift + 3 * p + 2 - r);
        t.m[4 * p + 1] = static_cast<int8_t>(shift + 3 * p + 1);
        t.m[4 * p + 2] = static_cast<int8_t>(shift + 3 * p + r);
        t.m[4 * p + 3] = static_cast<int8_t>(shift + 3 * p + 1);
    }
    return t;
}

// The same four pixels as two horizontal pairs (chroma blocks): B of the
// pair's two pixels, then R of both, at bytes `at` .. `at` + 7 (the rest 0),
// so that byte products with 1 give the pairs' sums of B and of R.
constexpr ByteTable MakeBlockBytes(int r, int shift, int at) {
    ByteTable t{};
    for (int j = 0; j < 16; ++j)
        t.m[j] = kZero;
    for (int k = 0; k < 2; ++k) {
        t.m[at + 4 * k + 0] = static_cast<int8_t>(shift + 6 * k + 2 - r);
        t.m[at + 4 * k + 1] = static_cast<int8_t>(shift + 6 * k + 5 - r);
        t.m[at + 4 * k + 2] = static_cast<int8_t>(shift + 6 * k + r);
        t.m[at + 4 * k + 3] = static_cast<int8_t>(shift + 6 * k + 3 + r);
    }
    return t;
}

// Indexed by PixelOrder, then by shift 0 or 4.
constexpr ByteTable kLumaBytes[2][2] = {{MakeLumaBytes(0, 0), MakeLumaBytes(0, 4)},
                                        {MakeLumaBytes(2, 0), MakeLumaBytes(2, 4)}};
// Indexed by PixelOrder, then: pixels 0..3 to bytes 0..7; pixels 4..7 to
// bytes 8..15 with shift 0; the same with shift 4.
constexpr ByteTable kBlockBytes[2][3] = {
    {MakeBlockBytes(0, 0, 0), MakeBlockBytes(0, 0, 8), MakeBlockBytes(0, 4, 8)},
    {MakeBlockBytes(2, 0, 0), MakeBlockBytes(2, 0, 8), MakeBlockBytes(2, 4, 8)}};

}  // namespace ipp_shuffles
