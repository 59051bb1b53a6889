#include "mpeg4_encoder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "jpeg_dct.h"
#include "jpeg_tables.h"

namespace {

// Start codes (14496-2 6.2.1, table 6-3).
constexpr uint32_t kVisualObjectSequenceStart = 0x1B0;
constexpr uint32_t kVisualObjectStart = 0x1B5;
constexpr uint32_t kVideoObjectStart = 0x100;
constexpr uint32_t kVideoObjectLayerStart = 0x120;
constexpr uint32_t kVopStart = 0x1B6;
constexpr int kProfileSimpleL3 = 0x03;
constexpr int kSimpleObjectType = 1;
// vop_time_increment_resolution; every VOP carries increment 0, the
// container gives the times.
constexpr int kTimeResolution = 30;
constexpr int kTimeIncrementBits = 5;   // bits for 0..kTimeResolution-1
constexpr int kMaxSide = 8191;          // 13-bit layer sizes

struct Vlc {
    uint16_t code;
    uint8_t length;
};
// mcbpc of I-VOPs, macroblock type 3 (intra), cbpc 0..3 (table B-6).
const Vlc kMcbpcIntra[4] = {{0x1, 1}, {0x1, 3}, {0x2, 3}, {0x3, 3}};
// cbpy of intra macroblocks, by the four luma bits (table B-8).
const Vlc kCbpyIntra[16] = {{0x3, 4}, {0x5, 5}, {0x4, 5}, {0x9, 4}, {0x3, 5}, {0x7, 4}, {0x2, 6}, {0xB, 4},
                            {0x2, 5}, {0x3, 6}, {0x5, 4}, {0xA, 4}, {0x4, 4}, {0x8, 4}, {0x6, 4}, {0x3, 2}};
// dct_dc_size_luminance and dct_dc_size_chrominance, sizes 0..12 (tables
// B-13 and B-14).
const Vlc kDcSizeLuma[13] = {{0x3, 3}, {0x3, 2}, {0x2, 2}, {0x2, 3}, {0x1, 3}, {0x1, 4}, {0x1, 5},
                             {0x1, 6}, {0x1, 7}, {0x1, 8}, {0x1, 9}, {0x1, 10}, {0x1, 11}};
const Vlc kDcSizeChroma[13] = {{0x3, 2}, {0x2, 2}, {0x1, 2}, {0x1, 3}, {0x1, 4}, {0x1, 5}, {0x1, 6},
                               {0x1, 7}, {0x1, 8}, {0x1, 9}, {0x1, 10}, {0x1, 11}, {0x1, 12}};
// The TCOEF escape (table B-16) followed by "11": the third, fixed-length
// escape of last (1), run (6), marker, level (12, two's complement), marker.
constexpr uint32_t kEscape = 0x3;
constexpr int kEscapeLength = 7;

// dc_scaler of table 7-1.
int DcScaler(int quantiser, bool luma) {
    if (quantiser <= 4)
        return 8;
    if (luma)
        return quantiser <= 8 ? 2 * quantiser : quantiser <= 24 ? quantiser + 8 : 2 * quantiser - 16;
    return quantiser <= 24 ? (quantiser + 13) / 2 : quantiser - 6;
}

// "//" of the standard: division rounded to nearest, halves away from zero.
int DivRound(int a, int b) {
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

int BitsOf(int magnitude) {
    int n = 0;
    while (magnitude) {
        ++n;
        magnitude >>= 1;
    }
    return n;
}

}  // namespace

class CMpeg4Encoder::BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_used == 8) {
                m_out.push_back(m_byte);
                m_used = 0;
                m_byte = 0;
            }
        }
    }
    void Put(const Vlc& vlc) { Put(vlc.code, vlc.length); }
    void Marker() { Put(1, 1); }
    // next_start_code(): a zero bit, then ones up to the byte boundary.
    void StuffToByte() {
        Put(0, 1);
        while (m_used)
            Put(1, 1);
    }
    void StartCode(uint32_t code) { Put(code, 32); }

private:
    std::vector<uint8_t>& m_out;
    uint8_t m_byte = 0;
    int m_used = 0;
};

void CMpeg4Encoder::SetQuality(int quality) {
    m_quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
}

int CMpeg4Encoder::Quantiser() const {
    // 100 -> 1, 90 -> 4, 50 -> 16, 1 -> 31.
    int q = 1 + ((100 - m_quality) * 30 + 50) / 99;
    return q < 1 ? 1 : q > 31 ? 31 : q;
}

bool CMpeg4Encoder::Encode(const uint8_t* const planes[3], const int steps[3], int width, int height,
                           size_t maxBytes) {
    if (!planes || !steps || !planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0 ||
        width % 8 || height % 8 || width > kMaxSide || height > kMaxSide)
        return false;
    try {
        m_mbWidth = (width + 15) / 16;
        m_mbHeight = (height + 15) / 16;
        PadPlanes(planes, steps, width, height);
        m_dc[0].assign(static_cast<size_t>(m_mbWidth) * 2 * m_mbHeight * 2, 0);
        m_dc[1].assign(static_cast<size_t>(m_mbWidth) * m_mbHeight, 0);
        m_dc[2].assign(static_cast<size_t>(m_mbWidth) * m_mbHeight, 0);
        for (int quantiser = Quantiser();; quantiser = quantiser * 2 > 31 ? 31 : quantiser * 2) {
            m_out.clear();
            m_out.reserve(static_cast<size_t>(width) * height / 2 + 256);
            BitWriter bits(m_out);
            WriteHeaders(bits, width, height, quantiser);
            for (int mby = 0; mby < m_mbHeight; ++mby)
                for (int mbx = 0; mbx < m_mbWidth; ++mbx)
                    EncodeMacroblock(bits, mbx, mby, quantiser);
            bits.StuffToByte();
            m_lastQuantiser = quantiser;
            if (m_out.size() <= maxBytes)
                return true;
            if (quantiser == 31) {
                m_out.clear();
                return false;
            }
        }
    } catch (...) {
        m_out.clear();
        return false;
    }
}

void CMpeg4Encoder::PadPlanes(const uint8_t* const planes[3], const int steps[3], int width, int height) {
    for (int p = 0; p < 3; ++p) {
        int w = p ? width / 2 : width, h = p ? height / 2 : height;
        int pw = p ? m_mbWidth * 8 : m_mbWidth * 16, ph = p ? m_mbHeight * 8 : m_mbHeight * 16;
        m_padded[p].resize(static_cast<size_t>(pw) * ph);
        m_paddedStep[p] = pw;
        for (int y = 0; y < ph; ++y) {
            const uint8_t* src = planes[p] + static_cast<ptrdiff_t>(y < h ? y : h - 1) * steps[p];
            uint8_t* dst = m_padded[p].data() + static_cast<size_t>(y) * pw;
            std::memcpy(dst, src, static_cast<size_t>(w));
            std::memset(dst + w, src[w - 1], static_cast<size_t>(pw - w));
        }
    }
}

void CMpeg4Encoder::WriteHeaders(BitWriter& bits, int width, int height, int quantiser) {
    // visual_object_sequence and visual_object (6.2.2): one video object.
    bits.StartCode(kVisualObjectSequenceStart);
    bits.Put(kProfileSimpleL3, 8);
    bits.StartCode(kVisualObjectStart);
    bits.Put(0, 1);   // is_visual_object_identifier
    bits.Put(1, 4);   // visual_object_type: video
    bits.Put(0, 1);   // video_signal_type
    bits.StuffToByte();
    bits.StartCode(kVideoObjectStart);
    // video_object_layer (6.2.3), version 1 syntax.
    bits.StartCode(kVideoObjectLayerStart);
    bits.Put(1, 1);                   // random_accessible_vol: intra only
    bits.Put(kSimpleObjectType, 8);   // video_object_type_indication
    bits.Put(0, 1);                   // is_object_layer_identifier
    bits.Put(1, 4);                   // aspect_ratio_info: square pixels
    bits.Put(0, 1);                   // vol_control_parameters
    bits.Put(0, 2);                   // video_object_layer_shape: rectangular
    bits.Marker();
    bits.Put(kTimeResolution, 16);    // vop_time_increment_resolution
    bits.Marker();
    bits.Put(0, 1);                   // fixed_vop_rate
    bits.Marker();
    bits.Put(static_cast<uint32_t>(width), 13);
    bits.Marker();
    bits.Put(static_cast<uint32_t>(height), 13);
    bits.Marker();
    bits.Put(0, 1);   // interlaced
    bits.Put(1, 1);   // obmc_disable
    bits.Put(0, 1);   // sprite_enable
    bits.Put(0, 1);   // not_8_bit
    bits.Put(0, 1);   // quant_type: H.263
    bits.Put(1, 1);   // complexity_estimation_disable
    bits.Put(1, 1);   // resync_marker_disable
    bits.Put(0, 1);   // data_partitioned
    bits.Put(0, 1);   // scalability
    bits.StuffToByte();
    // video_object_plane (6.2.5): an I-VOP.
    bits.StartCode(kVopStart);
    bits.Put(0, 2);   // vop_coding_type: I
    bits.Put(0, 1);   // modulo_time_base: no whole second
    bits.Marker();
    bits.Put(0, kTimeIncrementBits);
    bits.Marker();
    bits.Put(1, 1);   // vop_coded
    bits.Put(0, 3);   // intra_dc_vlc_thr: intra DC VLCs throughout
    bits.Put(static_cast<uint32_t>(quantiser), 5);
}

void CMpeg4Encoder::EncodeMacroblock(BitWriter& bits, int mbx, int mby, int quantiser) {
    static const uint16_t kUnitQuant[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int16_t levels[6][64];   // quantised, zig-zag order; [0] the DC difference
    int dcSize[6];
    int cbp = 0;             // bit 5 block 0 ... bit 0 block 5
    for (int b = 0; b < 6; ++b) {
        int plane = b < 4 ? 0 : b - 3;
        bool luma = plane == 0;
        // Block position in its plane's grid of 8 x 8 blocks.
        int bx = luma ? mbx * 2 + (b & 1) : mbx, by = luma ? mby * 2 + (b >> 1) : mby;
        int gridWidth = luma ? m_mbWidth * 2 : m_mbWidth;
        const uint8_t* samples = m_padded[plane].data() + static_cast<size_t>(by) * 8 * m_paddedStep[plane] + bx * 8;
        int16_t coef[64];
        JpegForwardDct(samples, m_paddedStep[plane], kUnitQuant, coef);

        // DC: the transform works on samples less 128; the standard's DC is
        // eight times the block mean.
        int scaler = DcScaler(quantiser, luma);
        int dc = coef[0] + 1024;
        int qdc = DivRound(dc < 0 ? 0 : dc, scaler);
        std::vector<int>& grid = m_dc[plane];
        const int kOutside = 1024;
        int fa = bx > 0 ? grid[by * gridWidth + bx - 1] : kOutside;
        int fb = bx > 0 && by > 0 ? grid[(by - 1) * gridWidth + bx - 1] : kOutside;
        int fc = by > 0 ? grid[(by - 1) * gridWidth + bx] : kOutside;
        int predicted = std::abs(fa - fb) < std::abs(fb - fc) ? fc : fa;
        grid[by * gridWidth + bx] = qdc * scaler;
        levels[b][0] = static_cast<int16_t>(qdc - DivRound(predicted, scaler));
        dcSize[b] = BitsOf(std::abs(levels[b][0]));

        // AC: H.263 intra quantisation, |level| = |coef| / (2 x quantiser).
        bool any = false;
        for (int i = 1; i < 64; ++i) {
            int c = coef[kJpegZigzag[i]];
            int level = std::abs(c) / (2 * quantiser);
            if (level > 2047)
                level = 2047;
            levels[b][i] = static_cast<int16_t>(c < 0 ? -level : level);
            any |= level != 0;
        }
        if (any)
            cbp |= 1 << (5 - b);
    }

    bits.Put(kMcbpcIntra[cbp & 3]);
    bits.Put(0, 1);   // ac_pred_flag
    bits.Put(kCbpyIntra[cbp >> 2]);
    for (int b = 0; b < 6; ++b) {
        int diff = levels[b][0], size = dcSize[b];
        bits.Put(b < 4 ? kDcSizeLuma[size] : kDcSizeChroma[size]);
        if (size) {
            bits.Put(static_cast<uint32_t>(diff >= 0 ? diff : diff + (1 << size) - 1), size);
            if (size > 8)
                bits.Marker();
        }
        if (!(cbp & (1 << (5 - b))))
            continue;
        int last = 63;
        while (levels[b][last] == 0)
            --last;
        int run = 0;
        for (int i = 1; i <= last; ++i) {
            int level = levels[b][i];
            if (!level) {
                ++run;
                continue;
            }
            bits.Put(kEscape, kEscapeLength);
            bits.Put(3, 2);
            bits.Put(i == last ? 1 : 0, 1);
            bits.Put(static_cast<uint32_t>(run), 6);
            bits.Marker();
            bits.Put(static_cast<uint32_t>(level) & 0xFFF, 12);
            bits.Marker();
            run = 0;
        }
    }
}
