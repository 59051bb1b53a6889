// The display side of a camera's settings: what the display surface reads
// when it draws the camera's cells, and what the camera writes on behalf of
// the host. An in-library table (C++ only) of 15 __stdcall slots in this
// order, on the empty IDisplay base.
#pragma once

#include <windows.h>
#include <string>

#include "client/display/display.h"

class CDisplaySettings : public IDisplay {
public:
    virtual std::string STDMETHODCALLTYPE GetName() = 0;   // a copy
    virtual int STDMETHODCALLTYPE GetLevelA() = 0;
    virtual DWORD STDMETHODCALLTYPE GetFlags() = 0;
    virtual int STDMETHODCALLTYPE Unused3() = 0;           // -1
    virtual int STDMETHODCALLTYPE GetLevelB() = 0;
    virtual int STDMETHODCALLTYPE GetValueC() = 0;
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) = 0;
    virtual void STDMETHODCALLTYPE SetNameW(const wchar_t* text) = 0;   // converted to 8-bit
    virtual void STDMETHODCALLTYPE SetName(const std::string& text) = 0;
    virtual void STDMETHODCALLTYPE SetLevelA(int level) = 0;
    virtual void STDMETHODCALLTYPE SetLevelB(int level) = 0;
    virtual void STDMETHODCALLTYPE SetFlags(DWORD flags) = 0;
    virtual void STDMETHODCALLTYPE SetFlag(DWORD mask, BOOL on) = 0;
    virtual void STDMETHODCALLTYPE Unused13(int ignored) = 0;   // does nothing
    virtual void STDMETHODCALLTYPE SetValueC(int value) = 0;

protected:
    CDisplaySettings() = default;
    ~CDisplaySettings() = default;
};
