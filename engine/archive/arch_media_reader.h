// The archive media reader as the archive player sees it: positions the
// server's archive stream and takes the frames it sends, every operation a
// poll that returns at once.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "runtime/app/object_block.h"

class CArchMediaReader {
public:
    // Not virtual: objects are destroyed through the deleting destructor slot.
    ~CArchMediaReader() = default;

    // Destroys the reader; bit 0 of flags also frees its memory.
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) { RunDeletingDestructor(this, flags); }
    // Starts (on) or ends archive access; the reader forgets every request.
    virtual void STDMETHODCALLTYPE Enable(BOOL on) = 0;
    virtual BOOL STDMETHODCALLTYPE IsEnabled() = 0;
    // Positions the cameras of cameraMask at `time`: 1 once the server has
    // answered the seek successfully (with the mask of the cameras it
    // repositioned), 0 while it is on its way or when it failed.
    virtual int STDMETHODCALLTYPE Seek(int64_t time, uint32_t cameraMask, uint32_t* repositionedMask, uint32_t flags,
                                       uint32_t extra) = 0;
    // Takes the next frame: 1 with its camera, time, bytes (valid until the
    // next ReadFrame), length and kind; 0 when none is there or on failure.
    virtual int STDMETHODCALLTYPE ReadFrame(uint32_t* camera, int64_t* time, const BYTE** data, int* length,
                                            BYTE* kind, uint32_t flags) = 0;
    virtual int64_t STDMETHODCALLTYPE GetNextPosition() = 0;
    virtual int64_t STDMETHODCALLTYPE GetPosition() = 0;
    virtual uint32_t STDMETHODCALLTYPE GetValueB() = 0;
    virtual uint32_t STDMETHODCALLTYPE GetValueA() = 0;
    virtual BOOL STDMETHODCALLTYPE HasError() = 0;
    virtual void STDMETHODCALLTYPE ClearError() = 0;

protected:
    CArchMediaReader() = default;
    CArchMediaReader(const CArchMediaReader&) = delete;
    CArchMediaReader& operator=(const CArchMediaReader&) = delete;
};
