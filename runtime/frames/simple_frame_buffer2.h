// CSimpleFrameBuffer2: a camera's newest decoded frame behind a writer-
// preferring reader/writer lock, with the picture's description ready for
// drawing. The camera's decode worker writes (SetFrame, one at a time); the
// display and the host read, under LockRead, at their own pace. GetFrame may
// be called from any thread with or without the read lock.
#pragma once

#include <tarn/camera_buffer.h>

#include "runtime/app/object_block.h"
#include "runtime/frames/read_write_lock.h"

class CSimpleFrameBuffer2 : public CUnknownObject<CSimpleFrameBuffer2, ICameraBuffer> {
public:
    static REFIID Iid() { return IID_ICameraBuffer; }

    CSimpleFrameBuffer2();
    ~CSimpleFrameBuffer2();

    void STDMETHODCALLTYPE LockRead() override { m_lock.LockRead(); }
    void STDMETHODCALLTYPE Unlock() override { m_lock.Unlock(); }
    LONGLONG STDMETHODCALLTYPE GetTime() override { return m_time; }
    LONGLONG STDMETHODCALLTYPE GetFrameCount() override { return m_frameCount; }
    const WCHAR* STDMETHODCALLTYPE GetText() override { return m_text[0] ? m_text : nullptr; }
    const BITMAPINFOHEADER* STDMETHODCALLTYPE GetFormat() override { return &m_format; }
    BYTE* STDMETHODCALLTYPE GetPlane0() override { return m_planes[0]; }
    BYTE* STDMETHODCALLTYPE GetPlane1() override { return m_planes[1]; }
    BYTE* STDMETHODCALLTYPE GetPlane2() override { return m_planes[2]; }
    int STDMETHODCALLTYPE GetPitch0() override { return m_pitches[0]; }
    int STDMETHODCALLTYPE GetPitch1() override { return m_pitches[1]; }
    int STDMETHODCALLTYPE GetPitch2() override { return m_pitches[2]; }
    int STDMETHODCALLTYPE GetFrame(IFrame** out) override;

    // Stores the frame (a reference kept) and describes it; NULL clears the
    // buffer and returns 0. Takes the write lock: never call it while holding
    // the read lock.
    int SetFrame(IFrame* frame);
    // Drops the frame and its description; the frame count stays.
    void Clear();

    CReadWriteLock& Lock() { return m_lock; }

private:
    int Update(IFrame* frame);   // write lock held
    void ClearLocked();          // write lock held
    // Exchanges the current frame under the lock's critical section (see GetFrame).
    IFrame* ExchangeFrame(IFrame* frame);

    CReadWriteLock m_lock;
    IFrame* m_frame = nullptr;     // one reference; exchanged under the lock's critical section
    LONGLONG m_time = 0;           // of the current frame (FILETIME units)
    LONGLONG m_frameCount = 0;     // frames set since construction
    BITMAPINFOHEADER m_format;     // "yv12" header of the current width and height
    BYTE* m_planes[3] = {};        // set for a type-16 frame with data
    int m_pitches[3] = {};
    WCHAR m_text[256];             // at most 255 written, terminator included
};
