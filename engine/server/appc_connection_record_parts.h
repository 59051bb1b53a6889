// The connection's parts without the camera and archive objects: the camera
// and archive operations do nothing (no camera is present). The audio
// channels (CAppcCoreAudio) and the inputs and outputs (CAppcCoreInout) are
// real nodes, owned here. Every server has 32 cameras, inputs, outputs and
// audio channels.
#pragma once

#include "engine/server/appc_connection_parts.h"

class CAppcCoreConnectionState;

class CAppcConnectionRecordParts : public CAppcConnectionParts {
public:
    // Builds the inout node, then the audio node, as children of the state.
    explicit CAppcConnectionRecordParts(CAppcCoreConnectionState* state);
    ~CAppcConnectionRecordParts() override;

    CAppObjectEx* GetNode(int which) override;
    CAppcCoreAudio* GetAudioNode() override { return m_audio; }
    CAppcCoreInout* GetInoutNode() override { return m_inout; }
    void VideoResync() override {}
    void VideoResetAll() override {}
    void SendVideoEnable(int) override {}
    void UpdateArchiveCameraMask() override {}
    int GetCameraCount() override { return 32; }
    bool HasCamera(int camera) override { return camera >= 0 && camera < 32; }
    bool IsCameraPresent(int) override { return false; }
    void SetCameraStreamStateCode(int, int) override {}
    void SetCameraDataFlag(int, int) override {}
    void PostCameraStatusText(int, int, const wchar_t*) override {}
    ITarnVideoChannel* GetVideoChannel(int) override { return nullptr; }
    void AudioResync() override;
    void AudioReset() override;
    void SendAudioEnable(int on) override;
    int GetAudioChannelCount() override;
    bool HasAudioChannel(int channel) override;
    void SetAudioAlive(int channel, int fresh) override;
    ITarnAudioChannel* GetAudioChannel(int channel) override;
    void InoutResync() override;
    void InoutReset() override;
    int GetInputCount() override;
    ITarnInput* GetInput(int input) override;
    int GetOutputCount() override;
    ITarnOutput* GetOutput(int output) override;
    void ArchiveBind() override {}
    void ArchiveCloseIfOpen() override {}
    void ArchiveOnConnected() override {}
    ITarnArchBrowser* GetArchBrowser() override { return nullptr; }

private:
    CAppcCoreInout* m_inout;   // owned
    CAppcCoreAudio* m_audio;   // owned
};
