// A camera's name and display settings, with its three stored stream
// records. Two tables: the display side (CDisplaySettings, read by the display
// surface) and ICameraSettings for hosts, whose reference counts go to the
// camera's ITarnVideoChannel, so a reference to the settings keeps the camera
// and the client alive.
//
// Host threads, the UI thread and drawing threads use it at once; every
// field is guarded by the object's recursive lock.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/camera.h>

#include <string>

#include "engine/camera/camera_settings_stream.h"
#include "engine/camera/display_settings.h"

class CCameraSettings final : public CDisplaySettings, public ICameraSettings {
public:
    // owner: the camera, not counted.
    explicit CCameraSettings(ITarnVideoChannel* owner);
    ~CCameraSettings() = default;

    // IDisplay
    std::string STDMETHODCALLTYPE GetName() override;
    int STDMETHODCALLTYPE GetLevelA() override;
    DWORD STDMETHODCALLTYPE GetFlags() override;
    int STDMETHODCALLTYPE Unused3() override { return -1; }
    int STDMETHODCALLTYPE GetLevelB() override;
    int STDMETHODCALLTYPE GetValueC() override;
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    void STDMETHODCALLTYPE SetNameW(const wchar_t* text) override;
    void STDMETHODCALLTYPE SetName(const std::string& text) override;
    // Level = v modulo 10 (sign of v) when v differs from the stored level.
    void STDMETHODCALLTYPE SetLevelA(int level) override;
    void STDMETHODCALLTYPE SetLevelB(int level) override;
    void STDMETHODCALLTYPE SetFlags(DWORD flags) override;
    void STDMETHODCALLTYPE SetFlag(DWORD mask, BOOL on) override;
    void STDMETHODCALLTYPE Unused13(int) override {}
    void STDMETHODCALLTYPE SetValueC(int value) override;

    // ICameraSettings
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE GetName(BSTR* out) override;
    DWORD STDMETHODCALLTYPE TestFlags(DWORD mask) override;
    int STDMETHODCALLTYPE Unused7() override { return -1; }

    // Name empty and the reserved int 0; levels, flags and value C stay.
    void Reset();

    CCameraSettingsStream& Streams() { return m_streams; }

private:
    CCriticalSection m_lock;
    ITarnVideoChannel* m_owner;
    int m_reserved = 0;
    std::string m_name;
    int m_levelA = 5;
    int m_levelB = 0;   // set only by SetLevelB; 0 until then
    DWORD m_flags = 3;
    int m_valueC = 0;
    CCameraSettingsStream m_streams;
};
