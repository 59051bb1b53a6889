// The connection's parts with its real cameras: a CAppcCoreVideo (the video
// node of the connection state) behind the camera operations of the
// connection's start-up, reset and tick, and the connection's archive
// browser facade behind the archive milestones; audio, inputs and outputs
// come from the record parts.
//
// Install with CEngineSeams::createConnectionParts = Create.
#pragma once

#include <memory>

#include "engine/server/appc_connection_record_parts.h"
#include "engine/server/appc_core_connection_link.h"
#include "engine/camera/appc_core_video.h"

class CAppcConnectionVideoParts final : public CAppcConnectionRecordParts {
public:
    // connection may be NULL (tests of the socket threads): the cameras then
    // send nothing.
    CAppcConnectionVideoParts(CAppcCoreConnectionState* state, CAppcCoreConnection* connection,
                              CAppEnvironment* env);
    ~CAppcConnectionVideoParts() override;

    static CAppcConnectionParts* Create(CAppcCoreConnectionState* state, CAppcCoreConnection* connection,
                                        CAppEnvironment* env);

    CAppObjectEx* GetNode(int which) override;
    void VideoResync() override;
    void VideoResetAll() override;
    void SendVideoEnable(int on) override;
    void UpdateArchiveCameraMask() override;
    int GetCameraCount() override;
    bool HasCamera(int camera) override;
    bool IsCameraPresent(int camera) override;
    void SetCameraStreamStateCode(int camera, int code) override;
    void SetCameraDataFlag(int camera, int fresh) override;
    ITarnVideoChannel* GetVideoChannel(int camera) override;
    CAppcCoreVideoCamera* GetCamera(int camera) override { return m_video->GetCamera(camera); }
    CAppcCoreVideo* GetVideoNode() override { return m_video; }
    void PostCameraStatusText(int camera, int code, const wchar_t* text) override;
    // The connection's archive browser facade (none without a connection).
    void ArchiveBind() override;
    void ArchiveCloseIfOpen() override;
    void ArchiveOnConnected() override;
    ITarnArchBrowser* GetArchBrowser() override;

    CAppcCoreVideo& Video() { return *m_video; }

private:
    CAppcCoreConnection* m_connection;   // NULL in tests of the socket threads
    std::unique_ptr<CAppcCoreConnectionLink> m_link;
    CAppcCoreVideo* m_video;
};
