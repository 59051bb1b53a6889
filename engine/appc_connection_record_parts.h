// The connection's parts while the camera, audio, input/output and archive
// objects are not in place: camera presence and stream state codes live in
// the records of CAppcCoreConnectionState (which the socket threads already
// write); everything else has no object to act on and does nothing. Every
// server has 32 cameras, inputs, outputs and audio channels.
#pragma once

#include "engine/appc_connection_parts.h"

class CAppcCoreConnectionState;

class CAppcConnectionRecordParts : public CAppcConnectionParts {
public:
    explicit CAppcConnectionRecordParts(CAppcCoreConnectionState* state) : m_state(state) {}

    CAppObjectEx* GetNode(int) override { return nullptr; }
    void VideoResync() override {}
    // Every record back to its initial value (cameras, inputs, outputs, audio).
    void VideoResetAll() override;
    void SendVideoEnable(int) override {}
    void UpdateArchiveCameraMask() override {}
    int GetCameraCount() override { return 32; }
    bool HasCamera(int camera) override { return camera >= 0 && camera < 32; }
    bool IsCameraPresent(int camera) override;
    void SetCameraStreamStateCode(int camera, int code) override;
    void SetCameraDataFlag(int, int) override {}
    void PostCameraStatusText(int, int, const wchar_t*) override {}
    ITarnVideoChannel* GetVideoChannel(int) override { return nullptr; }
    void AudioResync() override {}
    void AudioReset() override {}
    void SendAudioEnable(int) override {}
    int GetAudioChannelCount() override { return 32; }
    bool HasAudioChannel(int channel) override { return channel >= 0 && channel < 32; }
    void SetAudioAlive(int, int) override {}
    ITarnAudioChannel* GetAudioChannel(int) override { return nullptr; }
    void InoutResync() override {}
    void InoutReset() override {}
    int GetInputCount() override { return 32; }
    ITarnInput* GetInput(int) override { return nullptr; }
    int GetOutputCount() override { return 32; }
    ITarnOutput* GetOutput(int) override { return nullptr; }
    void ArchiveBind() override {}
    void ArchiveCloseIfOpen() override {}
    void ArchiveOnConnected() override {}
    ITarnArchBrowser* GetArchBrowser() override { return nullptr; }

private:
    CAppcCoreConnectionState* m_state;
};
