// The cameras of one server connection: 32 CAppcCoreVideoCamera objects
// (index = camera number), started in index order and stopped in reverse;
// with the operations that concern all of them and the entry points of the
// connection's message handlers for camera data.
//
// Reference counts go to the outer object (the connection state's
// interface); Release never frees it. The cameras live as long as this.
#pragma once

#include <tarn/camera.h>
#include <tarn/tasks.h>

#include <string>

#include "engine/appc_core_video_camera.h"
#include "engine/core_connection.h"
#include "runtime/object_block.h"

class CAppcCoreVideo final : public CUnknownObject<CAppcCoreVideo, IUnknown> {
public:
    static REFIID Iid() { return IID_IUnknown; }
    static const int kCameraCount = 32;

    CAppcCoreVideo(IUnknown* outer, ICoreConnection* connection, ITaskScheduler* ui);
    ~CAppcCoreVideo();

    // Every camera's Start (0 up to 31) / Stop (31 down to 0); the AND of
    // their results.
    BOOL Start();
    BOOL Stop();
    int GetCameraCount() const { return kCameraCount; }
    // NULL outside 0..31.
    CAppcCoreVideoCamera* GetCamera(int index);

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

    // The connection's state change, for the cameras' stream state: only
    // without per-camera stream connections; code 0 reaches every camera,
    // other codes the present ones. A change to 2 makes a present camera send
    // all its stream settings.
    void SetConnectionStreamState(int code);
    // The connection's data watchdog: status data arrived within 6 s.
    void SetDataFlags(BOOL fresh);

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
    ICoreConnection* m_connection;
    CAppcCoreVideoCamera* m_cameras[kCameraCount] = {};
};
