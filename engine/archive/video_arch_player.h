// The archive player as the archive browser sees it: one seek or play step
// per call, never blocking.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "runtime/app/object_block.h"

class CAppcCoreVideo;

class CVideoArchPlayer {
public:
    // Not virtual: objects are destroyed through the deleting destructor slot.
    ~CVideoArchPlayer() = default;

    // Destroys the player; bit 0 of flags also frees its memory.
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) { RunDeletingDestructor(this, flags); }
    virtual void STDMETHODCALLTYPE Enable(BOOL on) = 0;
    virtual BOOL STDMETHODCALLTYPE IsEnabled() = 0;
    // One step of the seek of `camera` (-1: every camera of `mask`) to
    // `time`: 1 when the seek has finished.
    virtual int STDMETHODCALLTYPE SeekStep(int camera, int64_t time, uint32_t mask, uint32_t unused) = 0;
    // One play step: 1 when a frame was delivered.
    virtual int STDMETHODCALLTYPE PlayStep(int mode) = 0;
    virtual int STDMETHODCALLTYPE Reset() = 0;
    virtual BOOL STDMETHODCALLTYPE HasError() = 0;
    // Always 1.
    virtual int STDMETHODCALLTYPE CanPlay() = 0;
    virtual int64_t STDMETHODCALLTYPE GetPosition() = 0;
    virtual int64_t STDMETHODCALLTYPE GetNextPosition() = 0;
    virtual int64_t STDMETHODCALLTYPE GetPreviousPosition() = 0;
    virtual uint32_t STDMETHODCALLTYPE GetValueA() = 0;
    virtual int STDMETHODCALLTYPE GetProgress() = 0;
    virtual void STDMETHODCALLTYPE SetCameras(CAppcCoreVideo* cameras) = 0;

protected:
    CVideoArchPlayer() = default;
    CVideoArchPlayer(const CVideoArchPlayer&) = delete;
    CVideoArchPlayer& operator=(const CVideoArchPlayer&) = delete;
};
