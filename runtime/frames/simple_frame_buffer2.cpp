/*
 * Keeps the latest frame together with a description derived from it, so that readers holding the
 * read lock see both change as one. SetFrame and Clear take the write lock and leave the work to
 * Update and ClearLocked. The frame pointer is also exchanged under the lock's inner critical
 * section, which lets GetFrame take a reference without waiting for readers or a writer to finish.
 */
#include "runtime/frames/simple_frame_buffer2.h"

#include "runtime/frames/frame_utils.h"
#include "runtime/imaging/picture_convert.h"

CSimpleFrameBuffer2::CSimpleFrameBuffer2() {
    m_text[0] = 0;
    InitYv12BitmapInfo(&m_format, 0, 0);
    Clear();
}

CSimpleFrameBuffer2::~CSimpleFrameBuffer2() {
    if (m_frame)
        m_frame->Release();
}

// The old pointer goes back with its reference; callers release it after the critical section,
// which keeps a frame's destruction out of it.
IFrame* CSimpleFrameBuffer2::ExchangeFrame(IFrame* frame) {
    EnterCriticalSection(m_lock.Guard());
    IFrame* old = m_frame;
    m_frame = frame;
    LeaveCriticalSection(m_lock.Guard());
    return old;
}

int STDMETHODCALLTYPE CSimpleFrameBuffer2::GetFrame(IFrame** out) {
    if (!out)
        return 0;
    // Reading the pointer and adding the reference under the same critical
    // section as the exchange: the frame cannot be released in between.
    EnterCriticalSection(m_lock.Guard());
    IFrame* frame = m_frame;
    if (frame)
        frame->AddRef();
    LeaveCriticalSection(m_lock.Guard());
    *out = frame;
    return 1;
}

int CSimpleFrameBuffer2::SetFrame(IFrame* frame) {
    m_lock.LockWrite();
    int result = Update(frame);
    m_lock.Unlock();
    return result;
}

void CSimpleFrameBuffer2::Clear() {
    m_lock.LockWrite();
    ClearLocked();
    m_lock.Unlock();
}

int CSimpleFrameBuffer2::Update(IFrame* frame) {
    if (!frame) {
        ClearLocked();
        return 0;
    }
    ++m_frameCount;
    // Setting the current frame again counts it and refreshes the description but leaves the one
    // held reference alone.
    if (frame != m_frame) {
        frame->AddRef();
        IFrame* old = ExchangeFrame(frame);
        if (old)
            old->Release();
    }
    IFrameMeta* meta = frame->GetMeta();
    m_time = meta->GetTime();
    InitYv12BitmapInfo(&m_format, meta->GetWidth(), meta->GetHeight());
    UINT_PTR table[6];
    // The table is all 0 for a frame that is not a picture, which replaces plane pointers of the
    // frame just released.
    GetFramePlaneTable(table, frame);
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = reinterpret_cast<BYTE*>(table[i]);
        m_pitches[i] = static_cast<int>(table[3 + i]);
    }
    GetTextFrameTextW(frame, m_text);
    return 1;
}

void CSimpleFrameBuffer2::ClearLocked() {
    m_time = 0;
    InitYv12BitmapInfo(&m_format, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = nullptr;
        m_pitches[i] = 0;
    }
    m_text[0] = 0;
    IFrame* old = ExchangeFrame(nullptr);
    if (old)
        old->Release();
}
