// The frame ring of the archive media reader: 40 records whose byte buffers
// are made once and only grow, so steady frame intake allocates nothing.
//
// Empty when the read and write indices are equal, so at most 39 frames
// wait; a push into a full ring drops the oldest unread frame. Not locked:
// the media reader's lock guards it.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "runtime/frames/base_buffer.h"

// One archive frame as message 1004 brought it.
struct ArchFrameRecord {
    uint32_t camera = 0;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    int64_t time = 0;            // 100-ns units, local time
    int64_t position = 0;
    int64_t nextPosition = 0;
    CBaseBuffer data;            // the video payload (with its payload header)
    uint32_t marker = 0;         // 10 asks for the next read request
    BYTE kind = 0;               // frame type byte for the camera's intake
};

class CArchMediaReader21 {
public:
    static const int kRecordCount = 40;

    CArchMediaReader21() = default;
    ~CArchMediaReader21() = default;
    CArchMediaReader21(const CArchMediaReader21&) = delete;
    CArchMediaReader21& operator=(const CArchMediaReader21&) = delete;

    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags);

    // Empties the ring.
    void Reset();
    // Appends a frame from a message 1004 payload whose size the socket has
    // checked (64 + the length at +56). When 39 frames already wait, the
    // oldest of them is dropped first.
    void Push(const BYTE* payload, int length);
    // Takes the oldest frame into *out: its fields are copied and its buffer
    // is exchanged with out's, so the bytes stay with *out (unchanged by
    // later pushes) and the slot reuses out's old buffer. 0 when empty.
    int Pop(ArchFrameRecord* out);
    // Frames waiting.
    int Count() const;

private:
    ArchFrameRecord m_records[kRecordCount];
    int m_readIndex = 0;    // 0..39
    int m_writeIndex = 0;   // 0..39
};
