// Fixed tables of baseline JPEG (ITU-T T.81): the zig-zag order, the example
// quantisation tables and the typical Huffman tables of Annex K, which the
// encoder always uses and the decoder falls back on when a Motion JPEG frame
// carries no Huffman tables of its own.
#pragma once

#include <cstdint>

// kJpegZigzag[k]: the natural (row-major) index of the k-th coefficient in
// zig-zag order; 16 spare entries of 63 keep a corrupt run from indexing past it.
extern const uint8_t kJpegZigzag[64 + 16];

// Table K.1 (luminance) and K.2 (chrominance), natural order, quality 50.
extern const uint8_t kJpegLumaQuant[64];
extern const uint8_t kJpegChromaQuant[64];

// A Huffman table as the DHT segment carries it: code counts per length 1..16
// and the symbols in code order.
struct JpegHuffmanSpec {
    uint8_t counts[16];
    const uint8_t* symbols;
    int symbolCount;
};

// Tables K.3 to K.6.
extern const JpegHuffmanSpec kJpegLumaDc;
extern const JpegHuffmanSpec kJpegLumaAc;
extern const JpegHuffmanSpec kJpegChromaDc;
extern const JpegHuffmanSpec kJpegChromaAc;
