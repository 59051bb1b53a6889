#include "jpeg_encoder.h"

#include <algorithm>
#include <cstring>

#include "jpeg_dct.h"

// Entropy-coded bytes with 0x00 stuffed after every 0xFF (T.81 F.1.2.3).
class CJpegEncoder::BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void Put(uint32_t code, int length) {
        m_acc = (m_acc << length) | (code & ((1u << length) - 1));
        m_count += length;
        while (m_count >= 8) {
            uint8_t byte = static_cast<uint8_t>(m_acc >> (m_count - 8));
            m_out.push_back(byte);
            if (byte == 0xFF)
                m_out.push_back(0x00);
            m_count -= 8;
        }
    }

    // Pads the last byte with 1 bits.
    void Flush() {
        if (m_count > 0)
            Put(0x7F, 8 - m_count);
    }

private:
    std::vector<uint8_t>& m_out;
    uint32_t m_acc = 0;
    int m_count = 0;
};

namespace {

// Bits of the magnitude category (T.81 F.1.2.1) and the value's low bits.
inline int Category(int v) {
    v = v < 0 ? -v : v;
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

inline uint32_t ValueBits(int v, int category) {
    return static_cast<uint32_t>(v < 0 ? v + (1 << category) - 1 : v);
}

void PutBe16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutHuffmanSpec(std::vector<uint8_t>& out, int classAndId, const JpegHuffmanSpec& spec) {
    out.push_back(static_cast<uint8_t>(classAndId));
    out.insert(out.end(), spec.counts, spec.counts + 16);
    out.insert(out.end(), spec.symbols, spec.symbols + spec.symbolCount);
}

}  // namespace

CJpegEncoder::CJpegEncoder() {
    m_dc[0].Build(kJpegLumaDc);
    m_dc[1].Build(kJpegChromaDc);
    m_ac[0].Build(kJpegLumaAc);
    m_ac[1].Build(kJpegChromaAc);
    SetQuality(75);
}

void CJpegEncoder::SetQuality(int quality) {
    m_quality = std::min(100, std::max(1, quality));
    // The usual scaling of the Annex K tables: 50 keeps them, 100 makes all 1.
    int scale = m_quality < 50 ? 5000 / m_quality : 200 - 2 * m_quality;
    for (int i = 0; i < 64; ++i) {
        m_quant[0][i] = static_cast<uint16_t>(std::min(255, std::max(1, (kJpegLumaQuant[i] * scale + 50) / 100)));
        m_quant[1][i] = static_cast<uint16_t>(std::min(255, std::max(1, (kJpegChromaQuant[i] * scale + 50) / 100)));
    }
}

void CJpegEncoder::WriteHeaders(int width, int height) {
    static const uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                     0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    m_out.insert(m_out.end(), kStart, kStart + sizeof kStart);
    // Quantisation tables, zig-zag order.
    m_out.push_back(0xFF);
    m_out.push_back(0xDB);
    PutBe16(m_out, 2 + 2 * 65);
    for (int t = 0; t < 2; ++t) {
        m_out.push_back(static_cast<uint8_t>(t));
        for (int k = 0; k < 64; ++k)
            m_out.push_back(static_cast<uint8_t>(m_quant[t][kJpegZigzag[k]]));
    }
    // Baseline frame: Y 2x2 on table 0, Cb and Cr 1x1 on table 1.
    static const uint8_t kComponents[] = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    m_out.push_back(0xFF);
    m_out.push_back(0xC0);
    PutBe16(m_out, 8 + 3 * 3);
    m_out.push_back(8);
    PutBe16(m_out, height);
    PutBe16(m_out, width);
    m_out.push_back(3);
    m_out.insert(m_out.end(), kComponents, kComponents + sizeof kComponents);
    m_out.push_back(0xFF);
    m_out.push_back(0xC4);
    PutBe16(m_out, 2 + 4 * 17 + kJpegLumaDc.symbolCount + kJpegLumaAc.symbolCount +
                       kJpegChromaDc.symbolCount + kJpegChromaAc.symbolCount);
    PutHuffmanSpec(m_out, 0x00, kJpegLumaDc);
    PutHuffmanSpec(m_out, 0x10, kJpegLumaAc);
    PutHuffmanSpec(m_out, 0x01, kJpegChromaDc);
    PutHuffmanSpec(m_out, 0x11, kJpegChromaAc);
    if (m_restartInterval) {
        m_out.push_back(0xFF);
        m_out.push_back(0xDD);
        PutBe16(m_out, 4);
        PutBe16(m_out, m_restartInterval);
    }
    static const uint8_t kScan[] = {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    m_out.insert(m_out.end(), kScan, kScan + sizeof kScan);
}

void CJpegEncoder::EncodeBlock(BitWriter& bits, const uint8_t* samples, int stride, const uint16_t* quant,
                               const JpegEncodeTable& dc, const JpegEncodeTable& ac, int* dcPred) {
    int16_t coefs[64];
    JpegForwardDct(samples, stride, quant, coefs);
    int diff = coefs[0] - *dcPred;
    *dcPred = coefs[0];
    int category = Category(diff);
    bits.Put(dc.code[category], dc.length[category]);
    if (category)
        bits.Put(ValueBits(diff, category), category);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        int v = coefs[kJpegZigzag[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        while (run > 15) {
            bits.Put(ac.code[0xF0], ac.length[0xF0]);
            run -= 16;
        }
        // Magnitudes above the baseline's 10 bits cannot come from 8-bit
        // samples with quantisers of at least 1, but are clipped to be sure.
        v = std::max(-1023, std::min(1023, v));
        int c = Category(v);
        int symbol = (run << 4) | c;
        bits.Put(ac.code[symbol], ac.length[symbol]);
        bits.Put(ValueBits(v, c), c);
        run = 0;
    }
    if (run > 0)
        bits.Put(ac.code[0x00], ac.length[0x00]);
}

bool CJpegEncoder::Encode(const uint8_t* const planes[3], const int steps[3], int width, int height) {
    m_out.clear();
    if (!planes || !steps || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!planes[i] || steps[i] < (i ? std::max(1, width / 2) : width))
            return false;
    }
    try {
        m_out.reserve(static_cast<size_t>(width) * height / 2 + 1024);
        WriteHeaders(width, height);
        BitWriter bits(m_out);
        int mcusWide = (width + 15) / 16, mcusHigh = (height + 15) / 16;
        // Chroma planes of 4:2:0 frames are half the size rounded down.
        int chromaW = std::max(1, width / 2), chromaH = std::max(1, height / 2);
        // One MCU row of each plane, padded: luma 16 rows, chroma 8 rows.
        int lumaStride = mcusWide * 16, chromaStride = mcusWide * 8;
        m_edge.resize(static_cast<size_t>(lumaStride) * 16 + 2 * static_cast<size_t>(chromaStride) * 8);
        uint8_t* rowY = m_edge.data();
        uint8_t* rowC[2] = {rowY + lumaStride * 16, rowY + lumaStride * 16 + chromaStride * 8};
        int dcPred[3] = {0, 0, 0};
        for (int my = 0; my < mcusHigh; ++my) {
            for (int y = 0; y < 16; ++y) {
                const uint8_t* src = planes[0] + static_cast<size_t>(std::min(my * 16 + y, height - 1)) * steps[0];
                uint8_t* dst = rowY + y * lumaStride;
                std::memcpy(dst, src, width);
                std::memset(dst + width, src[width - 1], lumaStride - width);
            }
            for (int c = 0; c < 2; ++c) {
                for (int y = 0; y < 8; ++y) {
                    const uint8_t* src =
                        planes[1 + c] + static_cast<size_t>(std::min(my * 8 + y, chromaH - 1)) * steps[1 + c];
                    uint8_t* dst = rowC[c] + y * chromaStride;
                    std::memcpy(dst, src, chromaW);
                    std::memset(dst + chromaW, src[chromaW - 1], chromaStride - chromaW);
                }
            }
            for (int mx = 0; mx < mcusWide; ++mx) {
                int mcu = my * mcusWide + mx;
                if (m_restartInterval && mcu > 0 && mcu % m_restartInterval == 0) {
                    bits.Flush();
                    m_out.push_back(0xFF);
                    m_out.push_back(static_cast<uint8_t>(0xD0 + (mcu / m_restartInterval - 1) % 8));
                    dcPred[0] = dcPred[1] = dcPred[2] = 0;
                }
                for (int b = 0; b < 4; ++b) {
                    const uint8_t* block = rowY + (b >> 1) * 8 * lumaStride + mx * 16 + (b & 1) * 8;
                    EncodeBlock(bits, block, lumaStride, m_quant[0], m_dc[0], m_ac[0], &dcPred[0]);
                }
                for (int c = 0; c < 2; ++c)
                    EncodeBlock(bits, rowC[c] + mx * 8, chromaStride, m_quant[1], m_dc[1], m_ac[1], &dcPred[1 + c]);
            }
        }
        bits.Flush();
        m_out.push_back(0xFF);
        m_out.push_back(0xD9);
    } catch (...) {
        m_out.clear();
        return false;
    }
    return true;
}
