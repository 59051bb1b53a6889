// CAviWriter: one AVI 1.0 file with up to one video and one 16-bit mono PCM
// sound stream, written by the library itself.
//
// Streams are made from the first frame of their kind, possibly after samples
// of the other stream are in the file, which the system's AVI file functions
// do not allow; so the file is laid out here:
//   RIFF 'AVI '
//     LIST 'hdrl': 'avih', then LIST 'strl' ('strh', 'strf') per stream in
//                  creation order
//     'JUNK'       up to a fixed header reserve (the headers are rewritten
//                  in place at Close)
//     LIST 'movi': 'NNdc' video and 'NNwb' sound chunks, data padded to even
//     'idx1':      one entry per chunk, offsets from the 'movi' fourcc
// Lengths, the main header's totals and every size are written at Close.
// No lock: used by one thread at a time.
#pragma once

#include <windows.h>

#include <vector>

class CAviWriter {
public:
    CAviWriter();
    virtual ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Closes any open file, then creates `name` anew (an existing file is
    // replaced) with the header reserve and no stream. FALSE when it cannot
    // be created.
    BOOL Create(const wchar_t* name);
    // Writes the index and the final headers and closes the file; clears the
    // byte count and the stream fields. Nothing without a file.
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    // Needs an open file without a video stream and four positive values.
    BOOL AddVideoStream(DWORD fourcc, int width, int height, int frameRate);
    // Needs an open file without a sound stream and a positive rate.
    BOOL AddSoundStream(int sampleRate);
    // One sample at `position` (never below the stream's length; positions
    // skipped before it become empty chunks). FALSE without a video stream,
    // for a bad size or position, or when the write fails.
    BOOL WriteVideo(const void* data, int size, BOOL key, LONG position);
    // `samples` 16-bit samples (size = samples x 2) at `position`, which must
    // be the stream's length: PCM cannot hold a gap, the caller fills it.
    BOOL WriteSound(LONG position, int samples, const void* data, int size);

    // Stream data written to this file (chunk payloads, no headers).
    LONGLONG GetBytesWritten() const { return m_bytesWritten; }
    // Size of the file once closed: headers, chunks and index.
    LONGLONG GetFileBytes() const;
    // What a video sample of `size` at `position` adds to GetFileBytes, gap
    // chunks included; a sound block of `size` bytes alone.
    LONGLONG VideoCost(LONG position, int size) const;
    static LONGLONG ChunkCost(LONGLONG size) { return 8 + ((size + 1) & ~1LL) + 16; }
    bool HasChunks() const { return !m_index.empty(); }

    // Largest file the writer lets a recording reach: 2 GiB less one byte,
    // so that every RIFF size fits a signed 32-bit reader. Tests lower it.
    static LONGLONG MaxFileBytes();
    static void SetMaxFileBytes(LONGLONG bytes);

    bool HasVideo() const { return m_video.number >= 0; }
    bool HasSound() const { return m_sound.number >= 0; }
    DWORD VideoFourcc() const { return m_videoFourcc; }
    int VideoWidth() const { return m_videoWidth; }
    int VideoHeight() const { return m_videoHeight; }
    int VideoFrameRate() const { return m_videoFrameRate; }
    int SoundRate() const { return m_soundRate; }
    // Next free position of each stream (samples written or skipped).
    LONG VideoLength() const { return m_video.length; }
    LONG SoundLength() const { return m_sound.length; }

private:
    struct Stream {
        int number = -1;        // creation order: the NN of its chunk ids; -1 absent
        DWORD chunkId = 0;      // 'NNdc' or 'NNwb'
        LONG length = 0;        // samples (video: positions) so far
        DWORD largest = 0;      // largest chunk payload
    };
    struct IndexEntry {
        DWORD chunkId;
        DWORD flags;
        DWORD offset;           // from the 'movi' fourcc to the chunk header
        DWORD size;
    };

    // One chunk at the end of 'movi', its index entry and the byte count.
    BOOL WriteChunk(Stream& stream, const void* data, DWORD size, DWORD flags);
    BOOL Put(const void* bytes, DWORD length);
    BOOL Flush();
    BOOL WriteAt(LONGLONG offset, const void* bytes, DWORD length);
    void BuildHeaders(std::vector<BYTE>& out) const;
    void ClearStreams();

    LONGLONG m_bytesWritten = 0;
    DWORD m_videoFourcc = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    int m_videoFrameRate = 0;
    int m_soundRate = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;   // owned
    Stream m_video;
    Stream m_sound;
    int m_streamCount = 0;
    LONGLONG m_moviEnd = 0;                 // file offset after the last chunk
    DWORD m_largestChunk = 0;
    std::vector<IndexEntry> m_index;
    std::vector<BYTE> m_pending;            // chunk bytes not yet in the file
    bool m_failed = false;                  // a write failed: the file is cut at Close
};
