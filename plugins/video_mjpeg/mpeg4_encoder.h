// CMpeg4Encoder: MPEG-4 Part 2 (ISO/IEC 14496-2) simple profile pictures,
// intra only, from planar 4:2:0 input.
//
// Every picture is one I-VOP behind the visual object sequence, visual
// object and video object layer headers, so that any picture can open a
// file. Rectangular shape, H.263 quantisation with one quantiser per picture
// (from the quality), intra DC VLCs with the standard's adaptive DC
// prediction, no AC prediction, no resync markers; AC coefficients are coded
// with the fixed-length third escape. Sizes are multiples of 8; edge
// macroblocks repeat the last column and row. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

class CMpeg4Encoder {
public:
    // Clamped to 1..100; 75 until set. Quality 100 is quantiser 1, 0 is 31.
    void SetQuality(int quality);
    int Quality() const { return m_quality; }
    int Quantiser() const;

    // One picture of at most maxBytes: a picture too detailed for that at
    // the quality's quantiser is coded again with coarser ones. False for
    // bad arguments (a size that is not a positive multiple of 8, beyond
    // 8191, missing planes), when even quantiser 31 does not fit, or when
    // memory runs out. The result stays in Output() until the next call.
    bool Encode(const uint8_t* const planes[3], const int steps[3], int width, int height,
                size_t maxBytes = static_cast<size_t>(-1));
    // The quantiser of the last picture.
    int LastQuantiser() const { return m_lastQuantiser; }
    const std::vector<uint8_t>& Output() const { return m_out; }

private:
    class BitWriter;

    void WriteHeaders(BitWriter& bits, int width, int height, int quantiser);
    void PadPlanes(const uint8_t* const planes[3], const int steps[3], int width, int height);
    void EncodeMacroblock(BitWriter& bits, int mbx, int mby, int quantiser);

    int m_quality = 75;
    int m_lastQuantiser = 0;
    int m_mbWidth = 0;
    int m_mbHeight = 0;
    // The picture padded to whole macroblocks: luma, then Cb, then Cr.
    std::vector<uint8_t> m_padded[3];
    int m_paddedStep[3] = {};
    // Reconstructed DC values (QF x dc_scaler) of every block, for the
    // prediction of the blocks right of and below them.
    std::vector<int> m_dc[3];
    std::vector<uint8_t> m_out;
};
