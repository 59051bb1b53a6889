// What the socket threads' handlers report about a server's cameras, each
// report handed straight to the camera it describes: the cameras' node
// (CAppcCoreVideo) implements it; tests of the socket threads put a recorder
// in front of it. A report for a camera index outside 0..31 changes nothing.
//
// Called on the video, control and stream socket threads.
#pragma once

#include <windows.h>

#include <string>

class ICameraReports {
public:
    // MsgCameraInfo: flags bits 0..2 are the dome's, bit 3 status flag D.
    // False when no such camera exists.
    virtual bool OnCameraInfo(int camera, DWORD flags, const std::string& name) = 0;
    // Camera i present = bit i (video login reply).
    virtual void SetPresentMask(DWORD mask) = 0;
    virtual bool IsCameraPresent(int camera) = 0;
    // What the camera last told the server about its views wanting video.
    virtual int GetCameraActive(int camera) = 0;
    // The camera's stream connection: 0 none, 1 connecting, 2 logged in, 3 failed.
    virtual void SetStreamState(int camera, int code) = 0;
    // MsgStatusMasks: status A, B and C, bit i for camera i.
    virtual void OnStatusMasks(DWORD maskA, DWORD maskB, DWORD maskC) = 0;
    // State events 20/21 (status flag D) and 18/19 (dome state value).
    virtual void OnStatusDEvent(int camera, int value) = 0;
    virtual void OnDomeStateEvent(int camera, int value) = 0;
    virtual void OnPtzDone(int camera) = 0;
    // Command i (0..141) available when bit (i mod 8) of bits[i / 8] is set;
    // commands beyond the `length` bytes are unavailable.
    virtual void OnPtzAvailable(int camera, const BYTE* bits, int length) = 0;
    // One PTZ command-name record; a code outside 0..141 changes nothing.
    virtual void OnPtzName(int camera, int code, int value, const std::wstring& name) = 0;
    // The payload of a live video frame message, for the camera's intake.
    virtual void OnLiveFrame(int camera, const BYTE* payload, int length) = 0;

protected:
    ICameraReports() = default;
    ~ICameraReports() = default;
};
