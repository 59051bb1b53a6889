// CFrameBuffer: the display's view of several cameras' frame buffers, each
// operation taking a camera index first (the multi-camera buffer implements
// it). Slot 0 is the deleting destructor; the rest mirror ICameraBuffer.
#pragma once

#include <windows.h>

#include <string>

class CFrameBuffer {
public:
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
    virtual void STDMETHODCALLTYPE LockRead(int camera) = 0;
    virtual void STDMETHODCALLTYPE Unlock(int camera) = 0;
    virtual const BITMAPINFOHEADER* STDMETHODCALLTYPE GetFormat(int camera) = 0;
    virtual BYTE* STDMETHODCALLTYPE GetPlane0(int camera) = 0;
    virtual BYTE* STDMETHODCALLTYPE GetPlane1(int camera) = 0;
    virtual BYTE* STDMETHODCALLTYPE GetPlane2(int camera) = 0;
    virtual int STDMETHODCALLTYPE GetPitch0(int camera) = 0;
    virtual int STDMETHODCALLTYPE GetPitch1(int camera) = 0;
    virtual int STDMETHODCALLTYPE GetPitch2(int camera) = 0;
    virtual LONGLONG STDMETHODCALLTYPE GetTime(int camera) = 0;
    // The camera's text as 8-bit (ANSI) text, NULL for none; the string is the
    // implementer's own and stays valid until the next GetText of that camera.
    virtual const std::string* STDMETHODCALLTYPE GetText(int camera) = 0;

protected:
    CFrameBuffer() = default;
    ~CFrameBuffer() = default;
};
