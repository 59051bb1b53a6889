// Reads the picture size from a JPEG's baseline start-of-frame segment. Reads
// past the end of the data yield 0xFF and touch nothing; a segment length
// below 2 or one that runs past the data makes the picture malformed.
#pragma once

#include <windows.h>

class CJpegHeaderParser {
public:
    struct Component {
        BYTE id;
        BYTE horizontal;   // sampling factor, at least 1
        BYTE vertical;
        BYTE quantTable;
    };

    // True with the size (each raised to a multiple of 8) at the first
    // baseline start of frame, or with 0 x 0 at an end-of-image marker that
    // comes first; false (0 x 0) for anything malformed or unsupported.
    bool Parse(const BYTE* data, int length, int* width, int* height);

    int ComponentCount() const { return m_componentCount; }
    const Component& ComponentAt(int i) const { return m_components[i]; }

private:
    BYTE ReadByte();
    int ReadBe16();
    bool ParseStartOfFrame();

    const BYTE* m_cursor = nullptr;
    const BYTE* m_end = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_componentCount = 0;
    Component m_components[3] = {};
};

// CJpegHeaderParser::Parse; on failure both outputs are 0.
void JpegFrameSize(const BYTE* data, int length, int* width, int* height);
