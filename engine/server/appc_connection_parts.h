// What a server connection asks of its cameras (CAppcCoreVideo), audio
// channels (CAppcCoreAudio), inputs and outputs (CAppcCoreInout) and archive
// browser facade (CTarnArchBrowser).
//
// Those objects come with other parts of the library. Until each is in
// place, the connection reaches them through this seam, so that every step
// of its start-up, reset and tick orders is already called at its place;
// tests put recording stand-ins here (SetEngineSeams). Each operation names the object that
// takes it over.
#pragma once

#include <windows.h>

class CAppObjectEx;
class CAppcCoreAudio;
class CAppcCoreInout;
class CAppcCoreVideo;
class CAppcCoreVideoCamera;
struct ITarnArchBrowser;
struct ITarnVideoChannel;
struct ITarnInput;
struct ITarnOutput;
struct ITarnAudioChannel;

class CAppcConnectionParts {
public:
    enum Node { kInout = 0, kVideo = 1, kAudio = 2 };

    virtual ~CAppcConnectionParts() = default;

    // The three child nodes of the connection state (inout, video, audio),
    // owned here; null where none exists yet.
    virtual CAppObjectEx* GetNode(int which) = 0;
    // The audio and inout nodes where they exist (null otherwise): the
    // socket threads' handlers hand the server's reports to them.
    virtual CAppcCoreAudio* GetAudioNode() { return nullptr; }
    virtual CAppcCoreInout* GetInoutNode() { return nullptr; }
    // The cameras' node where it exists (null otherwise), for the same.
    virtual CAppcCoreVideo* GetVideoNode() { return nullptr; }

    // CAppcCoreVideo: Resync, ResetAll, SendVideoEnable, UpdateArchiveCameraMask.
    virtual void VideoResync() = 0;
    virtual void VideoResetAll() = 0;
    virtual void SendVideoEnable(int on) = 0;
    virtual void UpdateArchiveCameraMask() = 0;
    virtual int GetCameraCount() = 0;
    // A camera of the server (0..count - 1) exists.
    virtual bool HasCamera(int camera) = 0;
    // Its state record says present (CCameraState).
    virtual bool IsCameraPresent(int camera) = 0;
    // CCameraStreamState::SetStreamStateCode.
    virtual void SetCameraStreamStateCode(int camera, int code) = 0;
    // CCameraState::SetDataFlag(fresh, notify 1).
    virtual void SetCameraDataFlag(int camera, int fresh) = 0;
    // CVideoProcess::PostStatusText of the camera's video intake.
    virtual void PostCameraStatusText(int camera, int code, const wchar_t* text) = 0;
    virtual ITarnVideoChannel* GetVideoChannel(int camera) = 0;
    // CAppcCoreVideo::GetCamera; null where no camera object exists.
    virtual CAppcCoreVideoCamera* GetCamera(int) { return nullptr; }

    // CAppcCoreAudio: Resync, Reset, SendAudioEnable; CAudioChannelStatus::SetAlive.
    virtual void AudioResync() = 0;
    virtual void AudioReset() = 0;
    virtual void SendAudioEnable(int on) = 0;
    virtual int GetAudioChannelCount() = 0;
    virtual bool HasAudioChannel(int channel) = 0;
    virtual void SetAudioAlive(int channel, int fresh) = 0;
    virtual ITarnAudioChannel* GetAudioChannel(int channel) = 0;

    // CAppcCoreInout: Resync, Reset and the host's getters.
    virtual void InoutResync() = 0;
    virtual void InoutReset() = 0;
    virtual int GetInputCount() = 0;
    virtual ITarnInput* GetInput(int input) = 0;
    virtual int GetOutputCount() = 0;
    virtual ITarnOutput* GetOutput(int output) = 0;

    // CTarnArchBrowser embedded in the connection.
    virtual void ArchiveBind() = 0;
    virtual void ArchiveCloseIfOpen() = 0;
    virtual void ArchiveOnConnected() = 0;
    virtual ITarnArchBrowser* GetArchBrowser() = 0;
};
