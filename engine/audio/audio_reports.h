// What the socket threads' handlers report about a server's audio channels,
// each report handed straight to the object it describes: the audio node
// (CAppcCoreAudio) implements it; tests of the socket threads put a recorder
// in front of it. A channel index outside 0..31 changes nothing.
//
// Called on the video and control socket threads.
#pragma once

#include <windows.h>

#include <string>

class IAudioReports {
public:
    // Channel i present = bit i (video login reply).
    virtual void SetPresentMask(DWORD mask) = 0;
    virtual void SetChannelName(int channel, const std::string& name) = 0;
    // MsgStatusMasks' audio words: status A and B of the channel.
    virtual void SetChannelStatus(int channel, int a, int b) = 0;
    // The payload of the control connection's audio data message.
    virtual void OnAudioData(const BYTE* payload, int length) = 0;

protected:
    IAudioReports() = default;
    ~IAudioReports() = default;
};
