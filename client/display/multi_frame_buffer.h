// CMultiFrameBuffer: the pictures of one server group's cameras for the
// display surface, by camera index. Each call forwards to that camera's
// ICameraBuffer; a camera without a buffer, or an index outside the group,
// answers as an empty buffer (the 0 x 0 "yv12" header, NULL, 0) without
// calling anything.
//
// No lock of its own: the display surface calls it under its critical section,
// and the picture itself is read between LockRead and Unlock of the camera's
// buffer. The buffers are borrowed: the cameras that own them outlive it.
#pragma once

#include <tarn/camera_buffer.h>

#include <string>
#include <vector>

#include "runtime/frames/frame_buffer.h"

class CMultiFrameBuffer : public CFrameBuffer {
public:
    explicit CMultiFrameBuffer(int count);
    ~CMultiFrameBuffer() = default;
    CMultiFrameBuffer(const CMultiFrameBuffer&) = delete;
    CMultiFrameBuffer& operator=(const CMultiFrameBuffer&) = delete;

    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    void STDMETHODCALLTYPE LockRead(int camera) override;
    void STDMETHODCALLTYPE Unlock(int camera) override;
    const BITMAPINFOHEADER* STDMETHODCALLTYPE GetFormat(int camera) override;
    BYTE* STDMETHODCALLTYPE GetPlane0(int camera) override;
    BYTE* STDMETHODCALLTYPE GetPlane1(int camera) override;
    BYTE* STDMETHODCALLTYPE GetPlane2(int camera) override;
    int STDMETHODCALLTYPE GetPitch0(int camera) override;
    int STDMETHODCALLTYPE GetPitch1(int camera) override;
    int STDMETHODCALLTYPE GetPitch2(int camera) override;
    LONGLONG STDMETHODCALLTYPE GetTime(int camera) override;
    // Converts the buffer's wide text into the camera's cache entry (read
    // lock held by the caller, as for every other read of the buffer).
    const std::string* STDMETHODCALLTYPE GetText(int camera) override;
    virtual LONGLONG STDMETHODCALLTYPE GetFrameCount(int camera);

    // NULL removes the camera's buffer; an index outside the group is ignored.
    void SetCameraBuffer(int camera, ICameraBuffer* buffer);
    ICameraBuffer* GetCameraBuffer(int camera) const;
    int GetCount() const { return static_cast<int>(m_buffers.size()); }

private:
    template <class R>
    R Forward(int camera, R (STDMETHODCALLTYPE ICameraBuffer::*read)(), R empty) const;

    BITMAPINFOHEADER m_emptyFormat;        // 0 x 0 "yv12"
    std::vector<std::string> m_texts;      // per camera, what GetText handed out last
    std::vector<ICameraBuffer*> m_buffers; // per camera, borrowed; NULL = none
};
