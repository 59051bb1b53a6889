#include "jpeg_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "jpeg_dct.h"

namespace {

// Largest picture accepted: 16384 pixels a side and 64 Mpixels.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

inline int Be16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

// T.81 F.2.2.1: the t-bit value v as a signed difference.
inline int Extend(int v, int t) {
    return v < (1 << (t - 1)) ? v - (1 << t) + 1 : v;
}

// A DC coefficient as the inverse transform takes it: a corrupt picture's
// predictor can leave 16 bits, which saturates.
inline int16_t Saturate16(int v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Eight 16-byte stores: cheaper than a library memset for 128 bytes.
inline void ClearBlock(int16_t block[64]) {
    for (int i = 0; i < 64; i += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + i), _mm_setzero_si128());
}

}  // namespace

// Entropy-coded bits of one scan. Bytes stop at the first marker (0xFF not
// followed by 0x00); bits asked for beyond it read as 0 and mark an overrun,
// which fails the scan.
//
// Each restart interval is first copied without its stuffed zero bytes into
// `buffer`; from there any bit position reads with one unaligned load, so the
// block decoder's whole bit state is that position, which stays in a register
// on 32-bit x86.
class CJpegDecoder::BitReader {
public:
    BitReader(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>& buffer)
        : m_p(p), m_end(end), m_buffer(buffer) {}

    // Takes the first interval; false when memory runs out or for more
    // than 256 MB of data (bit positions are 32-bit).
    bool Start() {
        if (m_end - m_p > (1 << 28))
            return false;
        try {
            // An interval is never longer than what is left of the data.
            m_buffer.resize(static_cast<size_t>(m_end - m_p) + kPad);
        } catch (...) {
            return false;
        }
        Unstuff();
        return true;
    }

    uint32_t Position() const { return m_pos; }
    void SetPosition(uint32_t pos) { m_pos = pos; }

    // The 32 bits from `pos` on (at least 25 of them meaningful); past the
    // interval's end they are 0.
    uint32_t Peek(uint32_t pos) const {
        uint32_t byte = pos >> 3;
        if (byte > m_bytes)
            byte = m_bytes;   // in the zero pad
        uint32_t word;
        std::memcpy(&word, m_bits + byte, 4);
        return __builtin_bswap32(word) << (pos & 7);
    }

    int Get(uint32_t& pos, int n) {
        if (n == 0)
            return 0;
        int v = static_cast<int>(Peek(pos) >> (32 - n));
        pos += n;
        return v;
    }

    // The next Huffman symbol, or -1 for a code the table does not have.
    int Decode(uint32_t& pos, const JpegDecodeTable& t) {
        uint32_t word = Peek(pos);
        unsigned prefix = word >> (32 - JpegDecodeTable::kFastBits);
        int length = t.fastLength[prefix];
        if (length) {
            pos += length;
            return t.fastSymbol[prefix];
        }
        return DecodeLong(word, pos, t);
    }

    // A code longer than the first-level table; word = Peek(pos).
    static int DecodeLong(uint32_t word, uint32_t& pos, const JpegDecodeTable& t) {
        for (int length = JpegDecodeTable::kFastBits + 1; length <= 16; ++length) {
            int code = static_cast<int>(word >> (32 - length));
            if (code < t.maxCode[length]) {
                int index = code + t.delta[length];
                if (index < 0 || index > 255)
                    return -1;
                pos += length;
                return t.symbols[index];
            }
        }
        return -1;
    }

    // The same on the reader's own position.
    int Get(int n) { return Get(m_pos, n); }
    int Decode(const JpegDecodeTable& t) { return Decode(m_pos, t); }

    // Expects a restart marker (after any 0xFF fill bytes) right after the
    // interval's data and steps over it. More than 32 bits of data left over
    // mean the marker is not where the interval ends.
    bool Restart() {
        if (Overrun() || m_bytes * 8 - m_pos > 32)
            return false;
        while (m_p + 1 < m_end && m_p[0] == 0xFF && m_p[1] == 0xFF)
            ++m_p;
        if (m_p + 1 < m_end && m_p[0] == 0xFF && (m_p[1] & 0xF8) == 0xD0) {
            m_p += 2;
            Unstuff();
            return true;
        }
        return false;
    }

    // Bits read beyond the interval's data.
    bool Overrun() const { return m_pos > m_bytes * 8; }

    // The first marker after the scan that is not a restart marker.
    const uint8_t* EndOfScan() const {
        const uint8_t* p = m_p;
        while (p + 1 < m_end) {
            if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF && (p[1] & 0xF8) != 0xD0)
                return p;
            ++p;
        }
        return m_end;
    }

private:
    // Zero bytes behind an interval's data: a read at the last data byte or
    // beyond stays inside.
    static constexpr size_t kPad = 8;

    static bool NoFF(uint32_t four) {
        // A byte is 0xFF exactly when its complement is 0.
        uint32_t x = ~four;
        return ((x - 0x01010101u) & ~x & 0x80808080u) == 0;
    }

    // Copies the data from m_p up to the next marker (m_p stays on it),
    // dropping the 0x00 stuffed after each 0xFF.
    void Unstuff() {
        uint8_t* begin = m_buffer.data();
        uint8_t* out = begin;
        const uint8_t* p = m_p;
        while (p < m_end) {
            if (m_end - p >= 4) {
                uint32_t four;
                std::memcpy(&four, p, 4);
                if (NoFF(four)) {
                    std::memcpy(out, p, 4);
                    out += 4;
                    p += 4;
                    continue;
                }
            }
            if (*p == 0xFF) {
                if (p + 1 < m_end && p[1] == 0x00) {
                    *out++ = 0xFF;
                    p += 2;
                    continue;
                }
                break;   // a marker
            }
            *out++ = *p++;
        }
        std::memset(out, 0, kPad);
        m_p = p;
        m_bits = begin;
        m_bytes = static_cast<uint32_t>(out - begin);
        m_pos = 0;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    std::vector<uint8_t>& m_buffer;
    const uint8_t* m_bits = nullptr;   // the interval's data
    uint32_t m_bytes = 0;              // its length
    uint32_t m_pos = 0;                // bits read
};

bool CJpegDecoder::Decode(const uint8_t* data, int length) {
    m_frameSeen = false;
    m_progressive = false;
    m_restartInterval = 0;
    m_width = m_height = m_componentCount = 0;
    for (int i = 0; i < 4; ++i) {
        m_dc[i].defined = m_ac[i].defined = false;
        m_quantDefined[i] = false;
    }
    if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // The scan copy is sized by the input it came from; one much larger than
    // this picture (left by a damaged or padded payload) is given back.
    if (m_unstuffed.size() > 65536 && m_unstuffed.size() / 2 > static_cast<size_t>(length))
        std::vector<uint8_t>().swap(m_unstuffed);
    bool sawScan = false;
    int pos = 2;
    for (;;) {
        while (pos < length && data[pos] != 0xFF)
            ++pos;
        while (pos < length && data[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            break;   // no end-of-image marker: what was decoded stands
        int marker = data[pos++];
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;   // markers without a segment
        if (length - pos < 2)
            return false;
        int segment = Be16(data + pos);
        if (segment < 2 || segment > length - pos)
            return false;
        const uint8_t* body = data + pos + 2;
        int bodyLength = segment - 2;
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (!ReadFrameHeader(body, bodyLength, marker))
                return false;
            break;
        case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA:
        case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            return false;   // lossless, hierarchical or arithmetic coding
        case 0xC4:
            if (!ReadHuffmanTables(body, bodyLength))
                return false;
            break;
        case 0xDB:
            if (!ReadQuantTables(body, bodyLength))
                return false;
            break;
        case 0xDD:
            if (bodyLength < 2)
                return false;
            m_restartInterval = Be16(body);
            break;
        case 0xDA: {
            if (!m_frameSeen)
                return false;
            int used = 0;
            int after = pos + segment;
            if (!ReadScan(body, bodyLength, data + after, length - after, &used))
                return false;
            sawScan = true;
            pos = after + used;
            continue;
        }
        default:
            break;   // application segments, comments
        }
        pos += segment;
    }
    if (!sawScan)
        return false;
    // A component no scan covered would show the previous picture's samples.
    for (int i = 0; i < m_componentCount; ++i) {
        if (!m_components[i].scanned)
            return false;
    }
    if (m_progressive)
        FinishProgressive();
    return true;
}

bool CJpegDecoder::ReadFrameHeader(const uint8_t* p, int length, int marker) {
    if (m_frameSeen || length < 6 || p[0] != 8)
        return false;
    int height = Be16(p + 1), width = Be16(p + 3), count = p[5];
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels)
        return false;
    if ((count != 1 && count != 3) || length < 6 + 3 * count)
        return false;
    m_hMax = m_vMax = 1;
    int blocksPerMcu = 0;
    for (int i = 0; i < count; ++i) {
        Component& c = m_components[i];
        c.id = p[6 + 3 * i];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        c.quant = p[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3)
            return false;
        for (int j = 0; j < i; ++j) {
            if (m_components[j].id == c.id)
                return false;
        }
        if (count == 1)
            c.h = c.v = 1;   // a single component is one block per MCU
        m_hMax = std::max(m_hMax, c.h);
        m_vMax = std::max(m_vMax, c.v);
        blocksPerMcu += c.h * c.v;
    }
    if (blocksPerMcu > 10)
        return false;
    m_width = width;
    m_height = height;
    m_componentCount = count;
    m_progressive = marker == 0xC2;
    m_mcusWide = (width + 8 * m_hMax - 1) / (8 * m_hMax);
    m_mcusHigh = (height + 8 * m_vMax - 1) / (8 * m_vMax);
    try {
        for (int i = 0; i < count; ++i) {
            Component& c = m_components[i];
            c.scanned = false;
            c.width = (width * c.h + m_hMax - 1) / m_hMax;
            c.height = (height * c.v + m_vMax - 1) / m_vMax;
            c.blocksWide = m_mcusWide * c.h;
            c.blocksHigh = m_mcusHigh * c.v;
            c.stride = c.blocksWide * 8;
            c.samples.resize(static_cast<size_t>(c.stride) * c.blocksHigh * 8);
            if (m_progressive)
                c.coefs.assign(static_cast<size_t>(c.blocksWide) * c.blocksHigh * 64, 0);
        }
    } catch (...) {
        return false;
    }
    m_frameSeen = true;
    return true;
}

bool CJpegDecoder::ReadQuantTables(const uint8_t* p, int length) {
    while (length > 0) {
        int precision = p[0] >> 4, id = p[0] & 15;
        int need = 1 + 64 * (precision + 1);
        if (precision > 1 || id > 3 || length < need)
            return false;
        for (int k = 0; k < 64; ++k) {
            int q = precision ? Be16(p + 1 + 2 * k) : p[1 + k];
            m_quant[id][kJpegZigzag[k]] = static_cast<uint16_t>(q ? q : 1);
        }
        m_quantDefined[id] = true;
        p += need;
        length -= need;
    }
    return true;
}

bool CJpegDecoder::ReadHuffmanTables(const uint8_t* p, int length) {
    while (length > 0) {
        if (length < 17)
            return false;
        int tableClass = p[0] >> 4, id = p[0] & 15;
        if (tableClass > 1 || id > 3)
            return false;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += p[1 + i];
        if (length < 17 + total)
            return false;
        JpegDecodeTable& table = tableClass ? m_ac[id] : m_dc[id];
        if (!table.Build(p + 1, p + 17, total))
            return false;
        p += 17 + total;
        length -= 17 + total;
    }
    return true;
}

void CJpegDecoder::EnsureDefaultHuffmanTables() {
    // Motion JPEG frames often leave the Huffman tables out and mean these.
    const JpegHuffmanSpec* dc[2] = {&kJpegLumaDc, &kJpegChromaDc};
    const JpegHuffmanSpec* ac[2] = {&kJpegLumaAc, &kJpegChromaAc};
    for (int i = 0; i < 2; ++i) {
        if (!m_dc[i].defined)
            m_dc[i].Build(dc[i]->counts, dc[i]->symbols, dc[i]->symbolCount);
        if (!m_ac[i].defined)
            m_ac[i].Build(ac[i]->counts, ac[i]->symbols, ac[i]->symbolCount);
    }
}

bool CJpegDecoder::ReadScan(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                            int* used) {
    if (headerLength < 1)
        return false;
    m_scanCount = header[0];
    if (m_scanCount < 1 || m_scanCount > m_componentCount || headerLength < 1 + 2 * m_scanCount + 3)
        return false;
    EnsureDefaultHuffmanTables();
    for (int i = 0; i < m_scanCount; ++i) {
        int id = header[1 + 2 * i], tables = header[2 + 2 * i];
        int found = -1;
        for (int c = 0; c < m_componentCount; ++c) {
            if (m_components[c].id == id)
                found = c;
        }
        for (int j = 0; j < i; ++j) {
            if (m_scanComponents[j] == found)
                found = -1;
        }
        if (found < 0 || (tables >> 4) > 3 || (tables & 15) > 3)
            return false;
        m_components[found].dcTable = tables >> 4;
        m_components[found].acTable = tables & 15;
        m_components[found].dcPred = 0;
        m_components[found].scanned = true;
        m_scanComponents[i] = found;
    }
    const uint8_t* tail = header + 1 + 2 * m_scanCount;
    m_ss = tail[0];
    m_se = tail[1];
    m_ah = tail[2] >> 4;
    m_al = tail[2] & 15;
    m_eobRun = 0;
    if (m_progressive) {
        if (m_ss > m_se || m_se > 63 || (m_ss == 0 && m_se != 0) || (m_ss > 0 && m_scanCount != 1) ||
            m_al > 13)
            return false;
    } else {
        m_ss = 0;
        m_se = 63;
        m_ah = m_al = 0;
    }
    for (int i = 0; i < m_scanCount; ++i) {
        const Component& c = m_components[m_scanComponents[i]];
        bool needDc = !m_progressive || (m_ss == 0 && m_ah == 0);
        bool needAc = !m_progressive || m_ss > 0;
        if ((needDc && !m_dc[c.dcTable].defined) || (needAc && !m_ac[c.acTable].defined))
            return false;
        if (!m_progressive && !m_quantDefined[c.quant])
            return false;
    }

    BitReader bits(data, data + length, m_unstuffed);
    if (!bits.Start())
        return false;
    Component& first = m_components[m_scanComponents[0]];
    int across = m_scanCount == 1 ? (first.width + 7) / 8 : m_mcusWide;
    int down = m_scanCount == 1 ? (first.height + 7) / 8 : m_mcusHigh;
    int total = across * down;
    int untilRestart = m_restartInterval;
    alignas(16) int16_t block[64] = {};
    for (int m = 0; m < total; ++m) {
        if (m_restartInterval) {
            if (untilRestart == 0) {
                if (!bits.Restart())
                    return false;
                untilRestart = m_restartInterval;
                for (int i = 0; i < m_scanCount; ++i)
                    m_components[m_scanComponents[i]].dcPred = 0;
                m_eobRun = 0;
            }
            --untilRestart;
        }
        int mx = m % across, my = m / across;
        for (int i = 0; i < m_scanCount; ++i) {
            Component& c = m_components[m_scanComponents[i]];
            int hs = m_scanCount == 1 ? 1 : c.h, vs = m_scanCount == 1 ? 1 : c.v;
            for (int v = 0; v < vs; ++v) {
                for (int h = 0; h < hs; ++h) {
                    int bx = mx * hs + h, by = my * vs + v;
                    if (m_progressive) {
                        int16_t* coefs = &c.coefs[(static_cast<size_t>(by) * c.blocksWide + bx) * 64];
                        if (!DecodeProgressiveBlock(bits, c, coefs))
                            return false;
                    } else {
                        if (!DecodeBaselineBlock(bits, c, block))
                            return false;
                        StoreBlock(c, bx, by, block, m_quant[c.quant]);
                        ClearBlock(block);   // ready for the next block
                    }
                }
            }
        }
        if (bits.Overrun())
            return false;
    }
    *used = static_cast<int>(bits.EndOfScan() - data);
    return true;
}

bool CJpegDecoder::DecodeBaselineBlock(BitReader& bits, Component& c, int16_t block[64]) {
    uint32_t pos = bits.Position();
    int t = bits.Decode(pos, m_dc[c.dcTable]);
    if (t < 0 || t > 11)
        return false;
    c.dcPred += t ? Extend(bits.Get(pos, t), t) : 0;
    block[0] = Saturate16(c.dcPred);
    const JpegDecodeTable& ac = m_ac[c.acTable];
    for (int k = 1; k < 64;) {
        uint32_t word = bits.Peek(pos);
        unsigned prefix = word >> (32 - JpegDecodeTable::kFastBits);
        // Short code and its magnitude bits in one look-up.
        int32_t fast = ac.fastAc[prefix];
        if (fast) {
            k += (fast >> 4) & 15;
            pos += fast & 15;
            if (k > 63)
                return false;
            block[kJpegZigzag[k]] = static_cast<int16_t>(fast >> 8);
            ++k;
            continue;
        }
        int rs;
        int length = ac.fastLength[prefix];
        if (length) {
            pos += length;
            rs = ac.fastSymbol[prefix];
        } else {
            rs = BitReader::DecodeLong(word, pos, ac);
        }
        if (rs < 0)
            return false;
        int r = rs >> 4, s = rs & 15;
        if (s == 0) {
            if (r != 15)
                break;   // end of block
            k += 16;
            continue;
        }
        k += r;
        if (k > 63 || s > 10)
            return false;
        block[kJpegZigzag[k]] = static_cast<int16_t>(Extend(bits.Get(pos, s), s));
        ++k;
    }
    bits.SetPosition(pos);
    return true;
}

// T.81 G.1.2: the four kinds of progressive scans on one block.
bool CJpegDecoder::DecodeProgressiveBlock(BitReader& bits, Component& c, int16_t* coefs) {
    if (m_ss == 0) {
        if (m_ah == 0) {
            int t = bits.Decode(m_dc[c.dcTable]);
            if (t < 0 || t > 11)
                return false;
            c.dcPred += t ? Extend(bits.Get(t), t) : 0;
            coefs[0] = static_cast<int16_t>(c.dcPred * (1 << m_al));
        } else if (bits.Get(1)) {
            coefs[0] = static_cast<int16_t>(coefs[0] | (1 << m_al));
        }
        return true;
    }
    const JpegDecodeTable& ac = m_ac[c.acTable];
    if (m_ah == 0) {   // first pass over a band
        if (m_eobRun > 0) {
            --m_eobRun;
            return true;
        }
        for (int k = m_ss; k <= m_se; ++k) {
            int rs = bits.Decode(ac);
            if (rs < 0)
                return false;
            int r = rs >> 4, s = rs & 15;
            if (s) {
                k += r;
                if (k > m_se || s > 10)
                    return false;
                coefs[kJpegZigzag[k]] = static_cast<int16_t>(Extend(bits.Get(s), s) * (1 << m_al));
            } else if (r == 15) {
                k += 15;
            } else {
                m_eobRun = (1 << r) - 1;
                if (r)
                    m_eobRun += bits.Get(r);
                break;
            }
        }
        return true;
    }
    // Refinement: one more bit of every coefficient already non-zero, and
    // new coefficients of magnitude 1 << Al.
    const int p1 = 1 << m_al, m1 = -(1 << m_al);
    int k = m_ss;
    auto refine = [&](int16_t& coef) {
        if (bits.Get(1) && (coef & p1) == 0)
            coef = static_cast<int16_t>(coef + (coef >= 0 ? p1 : m1));
    };
    if (m_eobRun == 0) {
        for (; k <= m_se; ++k) {
            int rs = bits.Decode(ac);
            if (rs < 0)
                return false;
            int r = rs >> 4, s = rs & 15;
            int value = 0;
            if (s) {
                if (s != 1)
                    return false;
                value = bits.Get(1) ? p1 : m1;
            } else if (r != 15) {
                m_eobRun = 1 << r;
                if (r)
                    m_eobRun += bits.Get(r);
                break;
            }
            // Skip r zero coefficients (refining the non-zero ones passed).
            while (k <= m_se) {
                int16_t& coef = coefs[kJpegZigzag[k]];
                if (coef != 0) {
                    refine(coef);
                } else {
                    if (r == 0)
                        break;
                    --r;
                }
                ++k;
            }
            if (value) {
                if (k > m_se)
                    return false;
                coefs[kJpegZigzag[k]] = static_cast<int16_t>(value);
            }
        }
    }
    if (m_eobRun > 0) {
        for (; k <= m_se; ++k) {
            int16_t& coef = coefs[kJpegZigzag[k]];
            if (coef != 0)
                refine(coef);
        }
        --m_eobRun;
    }
    return true;
}

void CJpegDecoder::StoreBlock(Component& c, int bx, int by, const int16_t block[64], const uint16_t quant[64]) {
    JpegInverseDct(block, quant, &c.samples[static_cast<size_t>(by) * 8 * c.stride + bx * 8], c.stride);
}

void CJpegDecoder::FinishProgressive() {
    for (int i = 0; i < m_componentCount; ++i) {
        Component& c = m_components[i];
        // A table never sent leaves the coefficients as they are (factor 1).
        const uint16_t* q = m_quant[c.quant];
        uint16_t ones[64];
        if (!m_quantDefined[c.quant]) {
            std::fill(ones, ones + 64, uint16_t(1));
            q = ones;
        }
        for (int by = 0; by < c.blocksHigh; ++by) {
            for (int bx = 0; bx < c.blocksWide; ++bx) {
                StoreBlock(c, bx, by, &c.coefs[(static_cast<size_t>(by) * c.blocksWide + bx) * 64], q);
            }
        }
    }
}

void CJpegDecoder::ToYuv420(uint8_t* const planes[3], const int steps[3], int width, int height) const {
    if (m_componentCount == 0 || width <= 0 || height <= 0)
        return;
    // Each output sample averages the component samples that cover its area
    // of the picture; the picture's last column and row repeat beyond it.
    for (int plane = 0; plane < 3; ++plane) {
        int outW = plane ? width / 2 : width, outH = plane ? height / 2 : height;
        int unit = plane ? 2 : 1;   // output sample size in luma samples
        uint8_t* out = planes[plane];
        if (plane && m_componentCount == 1) {
            for (int y = 0; y < outH; ++y)
                std::memset(out + static_cast<size_t>(y) * steps[plane], 128, outW);
            continue;
        }
        const Component& c = m_components[plane];
        // Source range per output column: [x0, x1) in component samples.
        auto range = [&](int o, int factor, int maxFactor, int limit, int* a, int* b) {
            int lo = o * unit * factor / maxFactor;
            int hi = ((o + 1) * unit * factor + maxFactor - 1) / maxFactor;
            if (hi <= lo)
                hi = lo + 1;
            lo = std::min(lo, limit - 1);
            hi = std::min(hi, limit);
            if (hi <= lo)
                hi = lo + 1;
            *a = lo;
            *b = hi;
        };
        bool direct = c.h * unit == m_hMax && c.v * unit == m_vMax;
        for (int y = 0; y < outH; ++y) {
            int y0, y1;
            range(y, c.v, m_vMax, c.height, &y0, &y1);
            uint8_t* row = out + static_cast<size_t>(y) * steps[plane];
            if (direct) {
                const uint8_t* src = &c.samples[static_cast<size_t>(y0) * c.stride];
                int copy = std::min(outW, c.width);
                std::memcpy(row, src, copy);
                if (outW > copy)
                    std::memset(row + copy, src[c.width - 1], outW - copy);
                continue;
            }
            for (int x = 0; x < outW; ++x) {
                int x0, x1;
                range(x, c.h, m_hMax, c.width, &x0, &x1);
                int sum = 0;
                for (int sy = y0; sy < y1; ++sy) {
                    const uint8_t* src = &c.samples[static_cast<size_t>(sy) * c.stride];
                    for (int sx = x0; sx < x1; ++sx)
                        sum += src[sx];
                }
                int n = (y1 - y0) * (x1 - x0);
                row[x] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
    }
}
