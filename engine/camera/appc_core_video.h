// The cameras of one server connection (an engine node, child of the
// connection state): 32 CAppcCoreVideoCamera objects (index = camera
// number), started in index order and stopped in reverse; with the
// operations that concern all of them and the entry points of the
// connection's message handlers for camera data.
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
#include "engine/server/core_connection.h"

class CAppcCoreConnectionState;

class CAppcCoreVideo final : public CAppObjectExT<CAppcCoreVideo, IUnknown> {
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
    // Camera i present = bit i (video login reply), with notification.
    void SetPresentMask(DWORD mask);
    DWORD GetCameraMask();
    // MsgVideoEnable {on}.
    void SendVideoEnable(int on);
    // Present cameras that some view shows, to the archive side.
    void UpdateArchiveCameraMask();
    // Below protocol version 23: each camera's active flag = its views' flag
    // B, and MsgCameraActiveMask with those cameras.
    void SendLegacyActiveMask();

    // Handler entry points (socket threads). Messages for a camera index
    // outside 0..31 change nothing; false reports that no such camera exists.
    bool OnCameraInfo(int camera, DWORD flags, const std::string& name);
    // MsgStatusMasks words +0, +8 and +16: status A, B and C per camera.
    void OnStatusMasks(DWORD maskA, DWORD maskB, DWORD maskC);
    // State events 18/19: dome state value 1/0.
    void OnDomeStateEvent(int camera, int value);
    // State events 20/21: status flag D 0/1.
    void OnStatusDEvent(int camera, int value);
    // MsgPtzDone: one command of the camera finished; camera 0 with nothing
    // outstanding releases the first camera that has one.
    void OnPtzDone(int camera);
    // MsgPtzAvailable and MsgPtzNames payloads; a payload of another size
    // (a trailing partial record of MsgPtzNames) is ignored.
    void OnPtzAvailable(const BYTE* payload, int length);
    void OnPtzNames(const BYTE* payload, int length);

private:
    CAppcCoreConnectionState* m_parent;
    ICoreConnection* m_connection;
    CAppEnvironment* m_env;
    CAppcCoreVideoCamera* m_cameras[kCameraCount] = {};
    CAppObjectExListEx m_children;
};
