// The container of a server connection's state (an engine node, the only
// child of its CAppcCoreConnection): the status record, the two protocol
// registries, the connection's cameras, audio channels and inputs/outputs
// (its three child nodes, reached through CAppcConnectionParts), the 32
// cameras' own send queues and what the video and control connections learn
// about the server's cameras, inputs, outputs and audio channels.
//
// The socket threads borrow it; the engine resets and resynchronises it on
// the UI thread.
//
// The socket threads write here. Each handler entry point keeps the last
// value the server sent in a record below (for diagnostics and for tests of
// the socket threads, which run without the objects) and hands the report on
// to the camera, input/output or audio object where it exists, outside
// m_lock.
//
// Index rule: a server has 32 cameras, 32 inputs, 32 outputs and 32 audio
// channels; an index outside 0..31 names no object.
#pragma once

#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/wire/app_protocols.h"
#include "engine/link/connection_status.h"
#include "engine/link/socket_base_buffer.h"
#include "afx/afx_sync.h"

class CAppcConnectionParts;
class CAppcCoreVideoCamera;
class CAudioChannelStatus;
class CInputStatus;
class COutputStatus;
class CAppcCoreConnection;
struct CAppEnvironment;

class CAppcCoreConnectionState final : public CAppObjectExT<CAppcCoreConnectionState, IUnknown> {
public:
    static const int kCameraCount = 32;
    static const int kInputCount = 32;
    static const int kOutputCount = 32;
    static const int kAudioCount = 32;

    struct CAMERA_RECORD {
        int present = 0;
        int active = 0;        // the views want its video (as last told to the server)
        int streamState = 0;   // 0 no stream connection, 1 connecting, 2 logged in, 3 failed
        int statusA = 0, statusB = 1, statusC = 0, statusD = 0;
        std::string name;
        DWORD infoFlags = 0;   // flags of the last camera info; bits 0..2 are the dome's
        int domeValue = 0;
        int ptzDone = 0;       // PTZ-done messages for this camera
        BYTE ptzAvailable[18] = {};   // bit i: command i (0..141) available
        int ptzNames = 0;      // command-name records received
        int liveFrames = 0;    // live frame messages handed to the camera
        LONGLONG liveBytes = 0;
    };
    struct INPUT_RECORD {
        int present = 0, alarm = 0, active = 0;
        std::string name;
        LONGLONG values[10] = {};
    };
    struct OUTPUT_RECORD {
        int present = 0, on = 0;
        std::string name;
    };
    struct AUDIO_RECORD {
        int present = 0, statusA = 0, statusB = 0;
        std::string name;
    };

    // Without a connection (tests of the socket threads) the node counts its
    // own references and its parts are the records-only defaults.
    explicit CAppcCoreConnectionState(CAppcCoreConnection* connection = nullptr, CAppEnvironment* env = nullptr);
    ~CAppcCoreConnectionState();

    // Primary table after the base's: children started inout, video, audio
    // and stopped in reverse.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual CConnectionStatus& STDMETHODCALLTYPE GetStatus() { return m_status; }
    virtual CAppObjectEx* STDMETHODCALLTYPE GetInout();
    virtual CAppObjectEx* STDMETHODCALLTYPE GetVideo();
    virtual CAppObjectEx* STDMETHODCALLTYPE GetAudio();
    // The registry whose handlers the control and video sockets take.
    virtual CAppProtocols& STDMETHODCALLTYPE GetProtocols() { return m_protocols[0]; }
    virtual CAppProtocols& STDMETHODCALLTYPE GetSecondProtocols() { return m_protocols[1]; }

    // Cameras, then audio, then inputs and outputs learn the server's state
    // again (after a login).
    void Resync();
    // Cameras, audio, inputs and outputs, then the status record, back to
    // their initial values (which fires what changed).
    void Reset();

    CAppcConnectionParts& GetParts() { return *m_parts; }
    CAppcCoreConnection* GetConnection() const { return m_connection; }
    CAppEnvironment* GetEnvironment() const { return m_env; }

    static bool IsObjectIndex(long long index) { return index >= 0 && index < 32; }

    // Cameras: records, then the camera objects of the video node.
    CSocketVideoBuffer* GetCameraQueue(int camera);
    void SetCameraPresentMask(DWORD mask);
    int IsCameraPresent(int camera);
    void SetCameraActive(int camera, int active);
    int GetCameraActive(int camera);
    void SetCameraStreamState(int camera, int code);
    int GetCameraStreamState(int camera);
    void SetCameraStatus(int camera, int a, int b, int c);
    void SetCameraStatusD(int camera, int d);
    void OnCameraInfo(int camera, DWORD flags, const std::string& name);
    void SetDomeValue(int camera, int value);
    void OnPtzDone(int camera);
    void OnPtzAvailable(int camera, const BYTE* bits, int length);
    void OnPtzName(int camera, int code, int value, const std::wstring& name);
    void OnLiveFrame(int camera, const BYTE* payload, int length);

    // Inputs and outputs.
    void SetInputPresentMask(DWORD mask);
    void SetOutputPresentMask(DWORD mask);
    void SetInoutStates(DWORD inputAlarmMask, DWORD outputStateMask);
    void SetInputName(int input, const std::string& name);
    void SetOutputName(int output, const std::string& name);
    void SetInputActive(int input, int active);
    void SetInputAlarm(int input, int alarm);
    void SetOutputOn(int output, int on);
    void SetInputValues(int input, const LONGLONG values[10]);

    // Audio channels.
    void SetAudioPresentMask(DWORD mask);
    void SetAudioName(int channel, const std::string& name);
    void SetAudioStatus(int channel, int a, int b);
    void OnAudioData(const BYTE* payload, int length);

    // Copies of the records, for the engine and for tests.
    CAMERA_RECORD GetCamera(int camera);
    INPUT_RECORD GetInput(int input);
    OUTPUT_RECORD GetOutput(int output);
    AUDIO_RECORD GetAudio(int channel);
    int GetAudioPackets();

    // Every record back to its initial value (not the queues, not the status).
    void ResetRecords();

private:
    // The state records of the inout and audio nodes (null without them or
    // outside 0..31). The handlers above keep their own records too and hand
    // each report on to these, outside m_lock.
    CAppcCoreVideoCamera* Camera(int camera);
    CInputStatus* InputStatus(int input);
    COutputStatus* OutputStatus(int output);
    CAudioChannelStatus* AudioStatus(int channel);

    // Changes record `index` under the lock; an index outside 0..31 changes nothing.
    template <class Record, size_t N, class Change>
    void Update(Record (&records)[N], long long index, Change change) {
        if (index < 0 || index >= static_cast<long long>(N)) return;
        CCriticalSectionLock hold(m_lock);
        change(records[index]);
    }
    // What `read` gives of record `index` under the lock; for an index
    // outside 0..31, of a record with its initial values.
    template <class Record, size_t N, class Reader>
    auto Read(Record (&records)[N], long long index, Reader read) -> decltype(read(records[0])) {
        if (index < 0 || index >= static_cast<long long>(N)) return read(Record());
        CCriticalSectionLock hold(m_lock);
        return read(records[index]);
    }

    CAppEnvironment* m_env;
    CAppcCoreConnection* m_connection;   // the parent node; null in tests of the threads
    CConnectionStatus m_status;
    CAppcConnectionParts* m_parts;        // owned; owns the inout, video and audio nodes
    CAppObjectExListEx m_children;        // inout, video, audio
    CAppProtocols m_protocols[2];
    std::unique_ptr<CSocketVideoBuffer> m_cameraQueues[kCameraCount];

    CCriticalSection m_lock;   // guards the records below
    CAMERA_RECORD m_cameras[kCameraCount];
    INPUT_RECORD m_inputs[kInputCount];
    OUTPUT_RECORD m_outputs[kOutputCount];
    AUDIO_RECORD m_audio[kAudioCount];
    int m_audioPackets = 0;
};
