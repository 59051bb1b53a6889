#include "client/avi/avi_writer.h"

#include <string.h>

namespace {

// The 'LIST' of 'movi' starts here; the headers before it never need more
// than 336 bytes (two streams), the rest is a 'JUNK' chunk.
constexpr LONGLONG kMoviList = 2048;
constexpr LONGLONG kMoviFourcc = kMoviList + 8;
constexpr LONGLONG kFirstChunk = kMoviList + 12;

constexpr DWORD kAvifHasIndex = 0x10;
constexpr DWORD kAviifKeyFrame = 0x10;
constexpr DWORD kWaveFormatPcm = 1;

LONGLONG g_maxFileBytes = 0x7FFFFFFF;

constexpr DWORD FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// Little-endian record builder for the header block.
class CBytes {
public:
    explicit CBytes(std::vector<BYTE>& out) : m_out(out) {}
    void U32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    void U16(WORD v) {
        m_out.push_back(static_cast<BYTE>(v));
        m_out.push_back(static_cast<BYTE>(v >> 8));
    }
    // A chunk or list header whose size is patched by End.
    size_t Begin(DWORD id) {
        U32(id);
        size_t at = m_out.size();
        U32(0);
        return at;
    }
    void End(size_t at) {
        DWORD size = static_cast<DWORD>(m_out.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = static_cast<BYTE>(size >> (8 * i));
    }
    size_t Size() const { return m_out.size(); }

private:
    std::vector<BYTE>& m_out;
};

}  // namespace

CAviWriter::CAviWriter() = default;

CAviWriter::~CAviWriter() {
    Close();
}

LONGLONG CAviWriter::MaxFileBytes() {
    return g_maxFileBytes;
}

void CAviWriter::SetMaxFileBytes(LONGLONG bytes) {
    g_maxFileBytes = bytes;
}

BOOL CAviWriter::Create(const wchar_t* name) {
    Close();
    if (!name || !*name)
        return FALSE;
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    m_file = file;
    m_moviEnd = kFirstChunk;
    std::vector<BYTE> headers;
    BuildHeaders(headers);
    if (!WriteAt(0, headers.data(), static_cast<DWORD>(headers.size()))) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        DeleteFileW(name);
        ClearStreams();
        return FALSE;
    }
    return TRUE;
}

void CAviWriter::Close() {
    if (m_file != INVALID_HANDLE_VALUE) {
        // The index, then the headers with the final sizes and lengths.
        std::vector<BYTE> index;
        CBytes bytes(index);
        size_t at = bytes.Begin(FourCc('i', 'd', 'x', '1'));
        index.reserve(8 + m_index.size() * sizeof(IndexEntry));
        for (const IndexEntry& e : m_index) {
            bytes.U32(e.chunkId);
            bytes.U32(e.flags);
            bytes.U32(e.offset);
            bytes.U32(e.size);
        }
        bytes.End(at);
        if (WriteAt(m_moviEnd, index.data(), static_cast<DWORD>(index.size()))) {
            std::vector<BYTE> headers;
            BuildHeaders(headers);
            WriteAt(0, headers.data(), static_cast<DWORD>(headers.size()));
        }
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    ClearStreams();
}

void CAviWriter::ClearStreams() {
    m_bytesWritten = 0;
    m_videoFourcc = 0;
    m_videoWidth = m_videoHeight = m_videoFrameRate = 0;
    m_soundRate = 0;
    m_video = Stream();
    m_sound = Stream();
    m_streamCount = 0;
    m_moviEnd = 0;
    m_largestChunk = 0;
    std::vector<IndexEntry>().swap(m_index);
}

BOOL CAviWriter::AddVideoStream(DWORD fourcc, int width, int height, int frameRate) {
    if (!IsOpen() || HasVideo() || !fourcc || width <= 0 || height <= 0 || frameRate <= 0 || width > 32767 ||
        height > 32767)
        return FALSE;
    m_video.number = m_streamCount++;
    m_video.chunkId = FourCc('0', static_cast<char>('0' + m_video.number), 'd', 'c');
    m_videoFourcc = fourcc;
    m_videoWidth = width;
    m_videoHeight = height;
    m_videoFrameRate = frameRate;
    return TRUE;
}

BOOL CAviWriter::AddSoundStream(int sampleRate) {
    if (!IsOpen() || HasSound() || sampleRate <= 0)
        return FALSE;
    m_sound.number = m_streamCount++;
    m_sound.chunkId = FourCc('0', static_cast<char>('0' + m_sound.number), 'w', 'b');
    m_soundRate = sampleRate;
    return TRUE;
}

LONGLONG CAviWriter::GetFileBytes() const {
    if (!IsOpen())
        return 0;
    return m_moviEnd + 8 + static_cast<LONGLONG>(m_index.size()) * sizeof(IndexEntry);
}

LONGLONG CAviWriter::VideoCost(LONG position, int size) const {
    LONGLONG gaps = position > m_video.length ? static_cast<LONGLONG>(position) - m_video.length : 0;
    return gaps * ChunkCost(0) + ChunkCost(size < 0 ? 0 : size);
}

BOOL CAviWriter::WriteVideo(const void* data, int size, BOOL key, LONG position) {
    if (!HasVideo() || size < 0 || (size > 0 && !data) || position < m_video.length)
        return FALSE;
    if (GetFileBytes() + VideoCost(position, size) > g_maxFileBytes)
        return FALSE;
    // Skipped positions stay in the timeline as empty samples.
    while (m_video.length < position) {
        if (!WriteChunk(m_video, nullptr, 0, 0))
            return FALSE;
    }
    return WriteChunk(m_video, data, static_cast<DWORD>(size), key ? kAviifKeyFrame : 0);
}

BOOL CAviWriter::WriteSound(LONG position, int samples, const void* data, int size) {
    if (!HasSound() || samples <= 0 || !data || size != samples * 2 || position != m_sound.length ||
        position > 0x7FFFFFFF - samples)
        return FALSE;
    if (GetFileBytes() + ChunkCost(size) > g_maxFileBytes)
        return FALSE;
    if (!WriteChunk(m_sound, data, static_cast<DWORD>(size), kAviifKeyFrame))
        return FALSE;
    m_sound.length += samples - 1;   // WriteChunk counted one
    return TRUE;
}

BOOL CAviWriter::WriteChunk(Stream& stream, const void* data, DWORD size, DWORD flags) {
    BYTE header[8];
    memcpy(header, &stream.chunkId, 4);
    memcpy(header + 4, &size, 4);
    static const BYTE kPad = 0;
    LONGLONG at = m_moviEnd;
    bool ok = WriteAt(at, header, 8) && (size == 0 || WriteAt(at + 8, data, size)) &&
              ((size & 1) == 0 || WriteAt(at + 8 + size, &kPad, 1));
    if (!ok) {
        // Cut the partial chunk so that the file ends at its last whole one.
        LARGE_INTEGER end;
        end.QuadPart = m_moviEnd;
        if (SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN))
            SetEndOfFile(m_file);
        return FALSE;
    }
    try {
        m_index.push_back({stream.chunkId, flags, static_cast<DWORD>(at - kMoviFourcc), size});
    } catch (...) {
        return FALSE;   // no memory for the index: the chunk stays unindexed
    }
    m_moviEnd = at + 8 + ((size + 1) & ~1u);
    m_bytesWritten += size;
    stream.length += 1;
    if (size > stream.largest)
        stream.largest = size;
    if (size > m_largestChunk)
        m_largestChunk = size;
    return TRUE;
}

BOOL CAviWriter::WriteAt(LONGLONG offset, const void* bytes, DWORD length) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN))
        return FALSE;
    DWORD written = 0;
    return WriteFile(m_file, bytes, length, &written, nullptr) && written == length;
}

void CAviWriter::BuildHeaders(std::vector<BYTE>& out) const {
    out.clear();
    out.reserve(static_cast<size_t>(kFirstChunk));
    CBytes b(out);
    LONGLONG fileEnd = GetFileBytes();
    b.U32(FourCc('R', 'I', 'F', 'F'));
    b.U32(static_cast<DWORD>(fileEnd > 8 ? fileEnd - 8 : 0));
    b.U32(FourCc('A', 'V', 'I', ' '));

    size_t hdrl = b.Begin(FourCc('L', 'I', 'S', 'T'));
    b.U32(FourCc('h', 'd', 'r', 'l'));
    size_t avih = b.Begin(FourCc('a', 'v', 'i', 'h'));
    DWORD videoScale = m_videoFrameRate > 0 ? static_cast<DWORD>(1000000 / m_videoFrameRate) : 0;
    b.U32(videoScale);                                   // microseconds per frame
    b.U32(0);                                            // max bytes per second
    b.U32(0);                                            // padding granularity
    b.U32(kAvifHasIndex);
    b.U32(static_cast<DWORD>(m_video.length));           // total frames
    b.U32(0);                                            // initial frames
    b.U32(static_cast<DWORD>(m_streamCount));
    b.U32(m_largestChunk);                               // suggested buffer size
    b.U32(static_cast<DWORD>(m_videoWidth));
    b.U32(static_cast<DWORD>(m_videoHeight));
    for (int i = 0; i < 4; ++i)
        b.U32(0);
    b.End(avih);

    for (int number = 0; number < m_streamCount; ++number) {
        bool video = m_video.number == number;
        size_t strl = b.Begin(FourCc('L', 'I', 'S', 'T'));
        b.U32(FourCc('s', 't', 'r', 'l'));
        size_t strh = b.Begin(FourCc('s', 't', 'r', 'h'));
        if (video) {
            DWORD imageSize = static_cast<DWORD>(((m_videoWidth * 3 + 3) / 4) * 4 * m_videoHeight);
            b.U32(FourCc('v', 'i', 'd', 's'));
            b.U32(m_videoFourcc);                        // handler
            b.U32(0);                                    // flags
            b.U16(0);                                    // priority
            b.U16(0);                                    // language
            b.U32(0);                                    // initial frames
            b.U32(videoScale);
            b.U32(1000000);                              // rate
            b.U32(0);                                    // start
            b.U32(static_cast<DWORD>(m_video.length));
            b.U32(imageSize);                            // suggested buffer size
            b.U32(0);                                    // quality
            b.U32(0);                                    // sample size
            b.U16(0);
            b.U16(0);
            b.U16(static_cast<WORD>(m_videoWidth));
            b.U16(static_cast<WORD>(m_videoHeight));
            b.End(strh);
            size_t strf = b.Begin(FourCc('s', 't', 'r', 'f'));
            b.U32(40);                                   // BITMAPINFOHEADER
            b.U32(static_cast<DWORD>(m_videoWidth));
            b.U32(static_cast<DWORD>(m_videoHeight));
            b.U16(1);                                    // planes
            b.U16(24);                                   // bit count
            b.U32(m_videoFourcc);                        // compression
            b.U32(imageSize);
            for (int i = 0; i < 4; ++i)
                b.U32(0);                                // resolutions, colour counts
            b.End(strf);
        } else {
            b.U32(FourCc('a', 'u', 'd', 's'));
            b.U32(0);                                    // handler
            b.U32(0);                                    // flags
            b.U16(0);
            b.U16(0);
            b.U32(0);                                    // initial frames
            b.U32(1);                                    // scale
            b.U32(static_cast<DWORD>(m_soundRate));      // rate
            b.U32(0);                                    // start
            b.U32(static_cast<DWORD>(m_sound.length));   // samples
            b.U32(0);                                    // suggested buffer size
            b.U32(0xFFFFFFFF);                           // quality -1
            b.U32(2);                                    // sample size
            for (int i = 0; i < 4; ++i)
                b.U16(0);                                // empty frame rectangle
            b.End(strh);
            size_t strf = b.Begin(FourCc('s', 't', 'r', 'f'));
            b.U16(kWaveFormatPcm);
            b.U16(1);                                    // channels
            b.U32(static_cast<DWORD>(m_soundRate));
            b.U32(static_cast<DWORD>(m_soundRate) * 2);  // bytes per second
            b.U16(2);                                    // block alignment
            b.U16(16);                                   // bits per sample
            b.U16(18);                                   // extra size field as the format has always carried it
            b.End(strf);
        }
        b.End(strl);
    }
    b.End(hdrl);

    size_t junk = b.Begin(FourCc('J', 'U', 'N', 'K'));
    while (b.Size() < static_cast<size_t>(kMoviList))
        out.push_back(0);
    b.End(junk);

    b.U32(FourCc('L', 'I', 'S', 'T'));
    b.U32(static_cast<DWORD>(m_moviEnd - kMoviFourcc));
    b.U32(FourCc('m', 'o', 'v', 'i'));
}
