/*
 * Keeps two parallel arrays, sized once by the constructor: the borrowed camera buffers and the
 * texts last converted for them. Format, planes, pitches, time and frame count are read through
 * Forward, which looks the buffer up and falls back to the empty value its caller names. GetText
 * does its own lookup because it has to convert the text into the cache.
 */
#include "client/display/multi_frame_buffer.h"

#include "runtime/app/object_block.h"
#include "runtime/imaging/picture_convert.h"

// A negative count makes an empty group. Both arrays get the same length, so an index that finds a
// buffer is also valid for m_texts.
CMultiFrameBuffer::CMultiFrameBuffer(int count)
    : m_texts(static_cast<size_t>(count > 0 ? count : 0)),
      m_buffers(static_cast<size_t>(count > 0 ? count : 0), nullptr) {
    InitYv12BitmapInfo(&m_emptyFormat, 0, 0);
}

void STDMETHODCALLTYPE CMultiFrameBuffer::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

ICameraBuffer* CMultiFrameBuffer::GetCameraBuffer(int camera) const {
    if (camera < 0 || camera >= GetCount())
        return nullptr;
    return m_buffers[static_cast<size_t>(camera)];
}

void CMultiFrameBuffer::SetCameraBuffer(int camera, ICameraBuffer* buffer) {
    if (camera < 0 || camera >= GetCount())
        return;
    m_buffers[static_cast<size_t>(camera)] = buffer;
}

// Unlock looks the buffer up afresh, so the camera's buffer must not be exchanged between the two
// calls; otherwise the lock would be taken on one buffer and released on another.
void STDMETHODCALLTYPE CMultiFrameBuffer::LockRead(int camera) {
    if (ICameraBuffer* buffer = GetCameraBuffer(camera))
        buffer->LockRead();
}

void STDMETHODCALLTYPE CMultiFrameBuffer::Unlock(int camera) {
    if (ICameraBuffer* buffer = GetCameraBuffer(camera))
        buffer->Unlock();
}

// One read of the camera's buffer, or `empty` without one.
template <class R>
R CMultiFrameBuffer::Forward(int camera, R (STDMETHODCALLTYPE ICameraBuffer::*read)(), R empty) const {
    ICameraBuffer* buffer = GetCameraBuffer(camera);
    return buffer ? (buffer->*read)() : empty;
}

// Without a buffer the result points at a member, so it is not NULL and stays valid as long as
// this object.
const BITMAPINFOHEADER* STDMETHODCALLTYPE CMultiFrameBuffer::GetFormat(int camera) {
    return Forward<const BITMAPINFOHEADER*>(camera, &ICameraBuffer::GetFormat, &m_emptyFormat);
}

BYTE* STDMETHODCALLTYPE CMultiFrameBuffer::GetPlane0(int camera) {
    return Forward<BYTE*>(camera, &ICameraBuffer::GetPlane0, nullptr);
}

BYTE* STDMETHODCALLTYPE CMultiFrameBuffer::GetPlane1(int camera) {
    return Forward<BYTE*>(camera, &ICameraBuffer::GetPlane1, nullptr);
}

BYTE* STDMETHODCALLTYPE CMultiFrameBuffer::GetPlane2(int camera) {
    return Forward<BYTE*>(camera, &ICameraBuffer::GetPlane2, nullptr);
}

int STDMETHODCALLTYPE CMultiFrameBuffer::GetPitch0(int camera) {
    return Forward<int>(camera, &ICameraBuffer::GetPitch0, 0);
}

int STDMETHODCALLTYPE CMultiFrameBuffer::GetPitch1(int camera) {
    return Forward<int>(camera, &ICameraBuffer::GetPitch1, 0);
}

int STDMETHODCALLTYPE CMultiFrameBuffer::GetPitch2(int camera) {
    return Forward<int>(camera, &ICameraBuffer::GetPitch2, 0);
}

LONGLONG STDMETHODCALLTYPE CMultiFrameBuffer::GetTime(int camera) {
    return Forward<LONGLONG>(camera, &ICameraBuffer::GetTime, 0);
}

LONGLONG STDMETHODCALLTYPE CMultiFrameBuffer::GetFrameCount(int camera) {
    return Forward<LONGLONG>(camera, &ICameraBuffer::GetFrameCount, 0);
}

// NULL means no buffer or no text, while an empty text gives an empty string. The returned string
// is overwritten by the next call for the same camera.
const std::string* STDMETHODCALLTYPE CMultiFrameBuffer::GetText(int camera) {
    ICameraBuffer* buffer = GetCameraBuffer(camera);
    if (!buffer)
        return nullptr;
    const WCHAR* wide = buffer->GetText();
    if (!wide)
        return nullptr;
    // Converted into the cache entry in place: its storage is reused from one
    // frame to the next, so drawing a text cell allocates nothing.
    std::string& text = m_texts[static_cast<size_t>(camera)];
    // With length -1 the size includes the terminator: "abc" needs 4 bytes in a single-byte code
    // page. So 1 is an empty text and 0 a failed conversion.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        text.clear();
    } else {
        text.resize(static_cast<size_t>(bytes));
        WideCharToMultiByte(CP_ACP, 0, wide, -1, &text[0], bytes, nullptr, nullptr);
        // The terminator needed room during the conversion but is not part of the string's length.
        text.resize(static_cast<size_t>(bytes - 1));
    }
    return &text;
}
