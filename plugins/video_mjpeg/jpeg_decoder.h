// CJpegDecoder: baseline, extended-Huffman and progressive JPEG (8-bit
// samples, 1 or 3 components, sampling factors 1..4, restart intervals) into
// one plane per component at the component's own resolution, and from there
// into planar 4:2:0 of any size (cropped, or padded by repeating the last
// column and row).
//
// Every length, index and code of the input is checked; a corrupt or
// truncated picture fails as a whole. Not thread-safe: one per plug-in decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_huffman.h"

class CJpegDecoder {
public:
    // Decodes one picture that starts with the start-of-image marker. false
    // for malformed input or when memory runs out.
    bool Decode(const uint8_t* data, int length);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ComponentCount() const { return m_componentCount; }
    bool IsProgressive() const { return m_progressive; }

    // Writes the last picture as 4:2:0 planes of width x height (chroma
    // (width / 2) x (height / 2)); grey pictures get neutral chroma (128).
    void ToYuv420(uint8_t* const planes[3], const int steps[3], int width, int height) const;

private:
    struct Component {
        int id = 0;
        int h = 1, v = 1;        // sampling factors
        int quant = 0;           // quantisation table 0..3
        int dcTable = 0, acTable = 0;
        int width = 0, height = 0;      // samples of this component
        int blocksWide = 0, blocksHigh = 0;   // padded to whole MCUs
        int dcPred = 0;
        bool scanned = false;           // some scan of this picture covered it
        std::vector<int16_t> coefs;     // progressive: 64 per block
        std::vector<uint8_t> samples;   // blocksWide * 8 per row
        int stride = 0;
    };

    class BitReader;

    bool ReadFrameHeader(const uint8_t* p, int length, int marker);
    bool ReadQuantTables(const uint8_t* p, int length);
    bool ReadHuffmanTables(const uint8_t* p, int length);
    // Decodes the entropy-coded data from `data`; *used gets the bytes up to
    // the next marker that is not a restart marker.
    bool ReadScan(const uint8_t* header, int headerLength, const uint8_t* data, int length, int* used);
    // Writes the block's coefficients (as coded, not dequantised) into
    // `block`, all zero on entry.
    bool DecodeBaselineBlock(BitReader& bits, Component& c, int16_t block[64]);
    bool DecodeProgressiveBlock(BitReader& bits, Component& c, int16_t* coefs);
    // Dequantises and transforms one block into the component's samples.
    void StoreBlock(Component& c, int bx, int by, const int16_t block[64], const uint16_t quant[64]);
    void FinishProgressive();
    void EnsureDefaultHuffmanTables();

    int m_width = 0, m_height = 0;
    int m_componentCount = 0;
    bool m_progressive = false;
    bool m_frameSeen = false;
    int m_hMax = 1, m_vMax = 1;
    int m_mcusWide = 0, m_mcusHigh = 0;
    int m_restartInterval = 0;
    Component m_components[3];
    uint16_t m_quant[4][64] = {};
    bool m_quantDefined[4] = {};
    JpegDecodeTable m_dc[4], m_ac[4];
    // Scan parameters of the scan being decoded.
    int m_scanCount = 0;
    int m_scanComponents[4] = {};
    int m_ss = 0, m_se = 63, m_ah = 0, m_al = 0;
    int m_eobRun = 0;
    std::vector<uint8_t> m_unstuffed;   // the scan's data being read
};
