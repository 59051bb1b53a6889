// The container of a server connection's state (an engine node, the only
// child of its CAppcCoreConnection): the status record, the two protocol
// registries, the connection's cameras, audio channels and inputs/outputs
// (its three child nodes, reached through CAppcConnectionParts) and the 32
// cameras' own send queues.
//
// The socket threads borrow it; the engine resets and resynchronises it on
// the UI thread. Their handlers hand each report of the server straight to
// the object it describes, through the report interfaces below (the nodes
// themselves, or a stand-in that ignores the report where a node does not
// exist); nothing keeps a copy here.
//
// Index rule: a server has 32 cameras, 32 inputs, 32 outputs and 32 audio
// channels; an index outside 0..31 names no object.
#pragma once

#include <windows.h>
#include <memory>

#include "engine/server/app_object_ex.h"
#include "engine/server/app_object_ex_list_ex.h"
#include "engine/wire/app_protocols.h"
#include "engine/link/connection_status.h"
#include "engine/link/socket_base_buffer.h"

class CAppcConnectionParts;
class CAppcCoreConnection;
class IAudioReports;
class ICameraReports;
class IInoutReports;
struct CAppEnvironment;

class CAppcCoreConnectionState final : public CAppObjectExT<CAppcCoreConnectionState, IUnknown> {
public:
    static const int kCameraCount = 32;
    static const int kInputCount = 32;
    static const int kOutputCount = 32;
    static const int kAudioCount = 32;

    // Without a connection (tests of the socket threads) the node counts its
    // own references and its cameras send nothing.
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

    // A camera's own send queue, which its stream connection drains.
    // Kept here: the video socket thread wakes and clears all 32, camera objects or not.
    CSocketVideoBuffer* GetCameraQueue(int camera);

    // Where the socket threads' handlers hand the server's reports.
    ICameraReports& CameraReports() { return *m_cameraReports; }
    IInoutReports& InoutReports() { return *m_inoutReports; }
    IAudioReports& AudioReports() { return *m_audioReports; }
    // Tests of the socket threads put recorders in front of the objects,
    // before any thread starts; NULL puts the objects back.
    void SetReports(ICameraReports* cameras, IInoutReports* inout, IAudioReports* audio);

private:
    CAppEnvironment* m_env;
    CAppcCoreConnection* m_connection;   // the parent node; null in tests of the threads
    CConnectionStatus m_status;
    CAppcConnectionParts* m_parts;        // owned; owns the inout, video and audio nodes
    CAppObjectExListEx m_children;        // inout, video, audio
    CAppProtocols m_protocols[2];
    std::unique_ptr<CSocketVideoBuffer> m_cameraQueues[kCameraCount];
    ICameraReports* m_cameraReports;
    IInoutReports* m_inoutReports;
    IAudioReports* m_audioReports;
};
