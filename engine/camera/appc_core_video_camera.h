// One camera of a server connection (ITarnVideoChannel): owns the camera's
// state record (with its state view and stream state), its settings and
// stored stream records, its dome control and dome state, and its two frame
// notifiers. It turns view changes into stream commands to the server: which
// stored record applies (the view mode), which picture size the views need
// (debounced by 2 s) and whether any view shows the camera (flag B); which
// messages go out, and in which form, depends on the server's protocol
// version.
//
// Threads: interface calls come from host threads; the four notification
// handlers and the debounce timer run on the UI-thread scheduler; socket
// threads call the state-record setters. The camera keeps no lock of its
// own: the records and the send queues lock themselves.
//
// An engine node: reference counts go to the parent (and up to the
// client); Release never frees a camera: its parent creates and deletes it.
#pragma once

#include <tarn/camera.h>
#include <tarn/tasks.h>

#include <memory>

#include "engine/server/app_environment.h"
#include "engine/server/app_object_ex.h"
#include "engine/server/callback_proxy.h"
#include "engine/camera/camera_settings.h"
#include "engine/camera/camera_state.h"
#include "engine/server/core_connection.h"
#include "engine/camera/dome_control.h"
#include "engine/camera/dome_state.h"
#include "engine/camera/ptz_command.h"
#include "engine/server/timer_proxy.h"
#include "engine/media/video_process.h"
#include "engine/wire/wire_fields.h"
#include "runtime/notify/notify_callback_ex.h"
#include "runtime/frames/simple_frame_buffer2.h"

class CAppcCoreVideo;

// Level table: the stream level (0..4) and the value the server receives.
int StreamLevelToValue(int level);   // 0 -> 50, 1 -> 12, 2 -> 6, 3 -> 3, else 1
int StreamValueToLevel(int value);   // > 12 -> 0, 7..12 -> 1, 4..6 -> 2, 3 -> 3, <= 2 -> 4

class CAppcCoreVideoCamera final : public CAppObjectExT<CAppcCoreVideoCamera, ITarnVideoChannel> {
public:
    // The picture-size debounce, in milliseconds.
    static const DWORD kDebounceMs = 2000;

    // video: the parent, whose interface counts the references (NULL in
    // tests: the camera counts its own). env: the UI-thread scheduler of the
    // handlers and the debounce timer.
    CAppcCoreVideoCamera(int index, CAppcCoreVideo* video, ICoreConnection* connection, CAppEnvironment* env);
    ~CAppcCoreVideoCamera();

    // Primary table. Start drops the intake's stale queued frames, subscribes
    // the handlers on the UI-thread scheduler and arms the debounce timer;
    // Stop unsubscribes them and clears the intake's queue (a debounce call
    // already armed may still run). Both return 1.
    BOOL STDMETHODCALLTYPE Start() override;
    BOOL STDMETHODCALLTYPE Stop() override;
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override;
    virtual CAppcCoreVideo* STDMETHODCALLTYPE GetVideo() { return m_video; }
    // IUnknown and ITarnVideoChannel.
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual int STDMETHODCALLTYPE GetCameraIndex() { return m_index; }
    virtual CCameraState& STDMETHODCALLTYPE GetState() { return *m_state; }
    virtual CCameraSettings& STDMETHODCALLTYPE GetSettings() { return *m_settings; }
    virtual CDomeControl& STDMETHODCALLTYPE GetDomeControl() { return *m_domeControl; }
    virtual CSimpleFrameBuffer2& STDMETHODCALLTYPE GetFrameBuffer() { return m_frameBuffer; }

    CDomeState& GetDomeState() { return *m_domeState; }
    // The camera's video intake: live frames (socket threads), archive
    // frames and status texts go in; it alone feeds the frame buffer and the
    // two frame notifiers.
    CVideoProcess& GetVideoProcess() { return *m_intake; }
    CCameraStateView& GetView() { return m_state->View(); }
    LONGLONG GetOwnView() const { return m_ownView; }

    // ITarnVideoChannel
    int STDMETHODCALLTYPE GetIndex() override { return m_index; }
    ITarnServer* STDMETHODCALLTYPE GetServer() override;
    void STDMETHODCALLTYPE GetName(BSTR* out) override;
    int STDMETHODCALLTYPE GetStatusA() override;
    int STDMETHODCALLTYPE GetStatusB() override;
    int STDMETHODCALLTYPE GetStatusC() override;
    BOOL STDMETHODCALLTYPE IsPresent() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetStateNotifier() override;
    void STDMETHODCALLTYPE SetStreamSize(UINT stream, int code) override;
    int STDMETHODCALLTYPE GetStreamSize(UINT stream) override;
    void STDMETHODCALLTYPE SetStreamValue2(UINT stream, int value) override;
    int STDMETHODCALLTYPE GetStreamValue2(UINT stream) override;
    void STDMETHODCALLTYPE SetStreamValue4(UINT stream, int value) override;
    void STDMETHODCALLTYPE SetStreamValue5(UINT stream, int value) override;
    int STDMETHODCALLTYPE GetStreamValue4(UINT stream) override;
    int STDMETHODCALLTYPE GetStreamValue5(UINT stream) override;
    void STDMETHODCALLTYPE SetStreamValue3(UINT stream, int value) override;
    int STDMETHODCALLTYPE GetStreamValue3(UINT stream) override;
    void STDMETHODCALLTYPE SetStreamLevel(UINT stream, int level) override;
    int STDMETHODCALLTYPE GetStreamLevel(UINT stream) override;
    void STDMETHODCALLTYPE ApplySettings() override;
    ITarnPTZ* STDMETHODCALLTYPE GetPTZ() override;
    void STDMETHODCALLTYPE SendCameraCommand(int value) override;
    int STDMETHODCALLTYPE GetStatusD() override;
    void STDMETHODCALLTYPE SetLevelA(int level) override;
    int STDMETHODCALLTYPE GetLevelA() override;
    void STDMETHODCALLTYPE SetFlags(DWORD flags) override;
    DWORD STDMETHODCALLTYPE GetFlags() override;
    void STDMETHODCALLTYPE SetValueC(int value) override;
    int STDMETHODCALLTYPE GetValueC() override;
    int STDMETHODCALLTYPE Enable() override;
    int STDMETHODCALLTYPE Disable() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetFrameNotifier() override { return &m_frameNotify; }
    INotifyCallbackEx* STDMETHODCALLTYPE GetDecodedFrameNotifier() override { return &m_decodedFrameNotify; }
    BOOL STDMETHODCALLTYPE GetFrame(IFrame** out) override;

    // Stream commands. Each needs the connection; the stream-state updates
    // follow the table of each operation.
    void SendStreamParams(const CStreamParams& record);
    void SendStreamValues(int value4, int value5);
    void SendValue3(int value);
    void SendValue2(int value);
    void SendSize(int width, int height);
    void SendLevelValue(int value);
    void SendActive(int flag);
    void SendSizeCode(int code);
    // Mode-flag bit 3: the camera's own queue (its stream connection);
    // otherwise the video connection.
    void SendCameraMessage(int type, const void* data, int length);
    // MsgResync, and from protocol version 25 the two MsgCameraRefresh.
    void Resync();
    void ResyncIfPresent();
    // Counts the command as outstanding, then queues MsgPtzCommand.
    void SendPtz(const PtzCommand& command);
    // Connection reset: video intake, state record, dome control, settings,
    // frame buffer.
    void Reset();

    // Notification handlers and the debounce timer (UI-thread scheduler).
    void OnViewModeChanged();
    void OnViewSizeChanged();
    void OnViewFlagBChanged();
    void OnStreamStateChanged();
    void OnDebounceTimer();

    CNotifyCallbackEx& FrameNotifier() { return m_frameNotify; }
    CNotifyCallbackEx& DecodedFrameNotifier() { return m_decodedFrameNotify; }

private:
    typedef CCallbackProxy<CAppcCoreVideoCamera, _not_used_, _not_used_, _not_used_, _not_used_, _not_used_>
        HandlerProxy;

    // A camera message whose one value word is `field`, when the server's
    // version allows it; true when it was handed on.
    template <class Layout>
    bool SendCameraWord(int type, LeU32 Layout::*field, int value);
    CStreamParams ReadStream(UINT stream);
    void WriteStream(UINT stream, void (CStreamParams::*setter)(int), int value);
    int ProtocolVersion();
    // Whether this camera may send `type` on the video link at the server's
    // version.
    bool VideoAllowed(int type);

    int m_debouncePending = 0;   // UI thread only
    int m_index;
    CAppEnvironment* m_env;
    LONGLONG m_ownView = 0;
    ICoreConnection* m_connection;
    CAppcCoreVideo* m_video;
    CNotifyCallbackEx m_decodedFrameNotify;
    CNotifyCallbackEx m_frameNotify;
    CTimerProxy<CAppcCoreVideoCamera> m_debounceTimer;
    HandlerProxy m_modeProxy;
    HandlerProxy m_sizeProxy;
    HandlerProxy m_flagBProxy;
    HandlerProxy m_streamStateProxy;
    CSimpleFrameBuffer2 m_frameBuffer;
    std::unique_ptr<CDomeState> m_domeState;
    std::unique_ptr<CDomeControl> m_domeControl;
    std::unique_ptr<CCameraState> m_state;
    std::unique_ptr<CCameraSettings> m_settings;
    std::unique_ptr<CVideoProcess> m_intake;
};
