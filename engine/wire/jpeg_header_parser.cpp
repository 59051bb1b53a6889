/*
 * Walks a JPEG's markers from the start-of-image bytes to the first baseline start of frame and
 * takes the picture size from it. Parse hops over other segments by their length fields, while
 * ReadByte and ReadBe16 move the shared m_cursor and stop at m_end. ParseStartOfFrame stores the
 * size only after its checks pass, and Parse resets it to 0 x 0 on failure.
 */
#include "engine/wire/jpeg_header_parser.h"

namespace {
const BYTE kMarkerStartOfFrameBaseline = 0xC0;
const BYTE kMarkerEndOfImage = 0xD9;

// 1080 stays 1080 and 1081 becomes 1088.
int RoundUpTo8(int v) { return (v + 7) / 8 * 8; }
}  // namespace

BYTE CJpegHeaderParser::ReadByte() {
    if (m_cursor >= m_end)
        return 0xFF;
    return *m_cursor++;
}

int CJpegHeaderParser::ReadBe16() {
    // The high byte is read in its own statement because C++ does not fix the order of two reads
    // within one expression.
    int high = ReadByte();
    return (high << 8) | ReadByte();
}

bool CJpegHeaderParser::Parse(const BYTE* data, int length, int* width, int* height) {
    m_width = 0;
    m_height = 0;
    m_componentCount = 0;
    bool ok = false;
    if (data && length >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        m_cursor = data + 2;
        m_end = data + length;
        while (m_cursor < m_end) {
            // Up to and past the next 0xFF and any fill bytes; the byte after is the marker.
            while (m_cursor < m_end && *m_cursor != 0xFF)
                ++m_cursor;
            while (m_cursor < m_end && *m_cursor == 0xFF)
                ++m_cursor;
            // At the end of the data this yields 0xFF, which takes the continue below and ends the
            // loop with ok still false.
            BYTE marker = ReadByte();
            if (marker == kMarkerStartOfFrameBaseline) {
                ok = ParseStartOfFrame();
                break;
            }
            if (marker == kMarkerEndOfImage) {
                ok = true;
                break;
            }
            // 0xFF 0x00 is an escaped data byte, not a marker, so no length follows it.
            if (marker == 0x00 || marker == 0xFF)
                continue;
            // Any other segment: skip it by its length, which counts its own two bytes.
            const BYTE* lengthField = m_cursor;
            int segment = ReadBe16();
            // The length is measured from its own first byte, so a segment ending exactly at m_end
            // is accepted.
            if (segment < 2 || m_end - lengthField < segment)
                break;   // malformed: a backwards step or a step past the data
            m_cursor = lengthField + segment;
        }
    }
    if (!ok) {
        m_width = 0;
        m_height = 0;
    }
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return ok;
}

bool CJpegHeaderParser::ParseStartOfFrame() {
    const BYTE* lengthField = m_cursor;
    int segment = ReadBe16();
    if (segment < 2 || m_end - lengthField < segment)
        return false;   // the segment runs past the data
    int precision = ReadByte();
    if (precision != 8)
        return false;
    int height = ReadBe16();
    int width = ReadBe16();
    int count = ReadByte();
    if (count != 1 && count != 3)
        return false;
    for (int i = 0; i < count; ++i) {
        Component& c = m_components[i];
        c.id = ReadByte();
        BYTE sampling = ReadByte();
        c.horizontal = static_cast<BYTE>(sampling >> 4);
        c.vertical = static_cast<BYTE>(sampling & 0x0F);
        c.quantTable = ReadByte();
        if (c.horizontal < 1 || c.vertical < 1)
            return false;
    }
    // The fixed fields take 8 bytes and each component 3, so the length must be 11 for one
    // component or 17 for three.
    if (segment != 8 + 3 * count)
        return false;
    m_componentCount = count;
    m_width = RoundUpTo8(width);
    m_height = RoundUpTo8(height);
    return true;
}

void JpegFrameSize(const BYTE* data, int length, int* width, int* height) {
    CJpegHeaderParser parser;
    parser.Parse(data, length, width, height);
}
