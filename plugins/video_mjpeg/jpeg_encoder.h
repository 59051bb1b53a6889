// CJpegEncoder: baseline JFIF pictures (4:2:0, the Annex K Huffman tables,
// its quantisation tables scaled by a quality of 1..100) from planar 4:2:0
// input. Pictures whose size is not a multiple of 16 repeat their last
// column and row up to the next MCU. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_huffman.h"

class CJpegEncoder {
public:
    CJpegEncoder();

    // Clamped to 1..100; 75 until set.
    void SetQuality(int quality);
    int Quality() const { return m_quality; }
    // MCUs between restart markers; 0 (the default) writes none.
    void SetRestartInterval(int mcus) { m_restartInterval = mcus < 0 ? 0 : mcus > 65535 ? 65535 : mcus; }

    // Encodes one picture; false for bad arguments or when memory runs out.
    // The result stays in Output() until the next call.
    bool Encode(const uint8_t* const planes[3], const int steps[3], int width, int height);
    const std::vector<uint8_t>& Output() const { return m_out; }

private:
    class BitWriter;

    void WriteHeaders(int width, int height);
    void EncodeBlock(BitWriter& bits, const uint8_t* samples, int stride, const uint16_t* quant,
                     const JpegEncodeTable& dc, const JpegEncodeTable& ac, int* dcPred);

    int m_quality = 75;
    int m_restartInterval = 0;
    uint16_t m_quant[2][64];   // natural order
    JpegEncodeTable m_dc[2], m_ac[2];
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_edge;   // an MCU row padded to whole MCUs
};
