// The cameras of one server connection (an engine node, child of the
// connection state): 32 CAppcCoreVideoCamera objects (index = camera
// number), started in index order and stopped in reverse; with the
// operations that concern all of them; the connection's message handlers
// hand it their camera reports (ICameraReports).
//
// Reference counts go to the connection state's interface; Release never
// frees it. The cameras live as long as this.
#pragma once

#include <tarn/camera.h>

#include <string>

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/camera/camera_reports.h"
#include "engine/server/core_connection.h"

class CAppcCoreConnectionState;

class CAppcCoreVideo final : public CAppObjectExT<CAppcCoreVideo, IUnknown>, public ICameraReports {
public:
    static const int kCameraCount = 32;

    // state: the parent (NULL in tests: the node counts its own references).
    CAppcCoreVideo(CAppcCoreConnectionState* state, ICoreConnection* connection, CAppEnvironment* env);
    ~CAppcCoreVideo();

    // Primary table. Start and Stop: every camera's, 0 up to 31 and back.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppcCoreConnectionState* STDMETHODCALLTYPE GetConnectionState() { return m_parent; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetCameraCount() { return kCameraCount; }
    // NULL outside 0..31.
    virtual CAppcCoreVideoCamera* STDMETHODCALLTYPE GetCamera(int index);

    // Resync of every present camera.
    void Resync();
    // Every camera's Reset.
    void ResetAll();
    DWORD GetCameraMask();
    // MsgVideoEnable {on}.
    void SendVideoEnable(int on);
    // Present cameras that some view shows, to the archive side.
    void UpdateArchiveCameraMask();
    // Below protocol version 23: each camera's active flag = its views' flag
    // B, and MsgCameraActiveMask with those cameras.
    void SendLegacyActiveMask();

    // ICameraReports (socket threads); presence changes notify.
    void SetPresentMask(DWORD mask) override;
    bool IsCameraPresent(int camera) override;
    int GetCameraActive(int camera) override;
    void SetStreamState(int camera, int code) override;
    bool OnCameraInfo(int camera, DWORD flags, const std::string& name) override;
    void OnStatusMasks(DWORD maskA, DWORD maskB, DWORD maskC) override;
    void OnStatusDEvent(int camera, int value) override;
    void OnDomeStateEvent(int camera, int value) override;
    // Camera 0 with nothing outstanding releases the first camera that has
    // a PTZ command outstanding.
    void OnPtzDone(int camera) override;
    void OnPtzAvailable(int camera, const BYTE* bits, int length) override;
    void OnPtzName(int camera, int code, int value, const std::wstring& name) override;
    void OnLiveFrame(int camera, const BYTE* payload, int length) override;

    // Whole MsgPtzAvailable and MsgPtzNames payloads; a payload of another
    // size (a trailing partial record of MsgPtzNames) is ignored.
    void OnPtzAvailable(const BYTE* payload, int length);
    void OnPtzNames(const BYTE* payload, int length);

private:
    CAppcCoreConnectionState* m_parent;
    ICoreConnection* m_connection;
    CAppEnvironment* m_env;
    CAppcCoreVideoCamera* m_cameras[kCameraCount] = {};
    CAppObjectExListEx m_children;
};
