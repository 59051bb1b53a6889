// The archive controller of one server connection: takes seek, camera-mask,
// map and play requests from the host (through the facade), the time map
// window and the connection's cameras, and serves them one step at a time on
// its own timer thread. Pending work comes first (seek, then camera mask,
// then map); playback steps run only while nothing is pending.
//
// One lock guards everything and is held through each operation and each
// timer step; notifiers fire under it (except the camera-mask notifier).
// Lock order: this browser, the player, the media reader, the video send
// queue; this browser, the map reader; this browser, the map data, the
// notifiers. Times are 100-ns units, local time.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <functional>

#include "engine/archive/arch_browser_timer.h"
#include "engine/archive/arch_map_data.h"
#include "engine/archive/video_arch_player1.h"
#include "runtime/notify/notify.h"
#include "afx/afx_sync.h"

class CAppcCoreVideo;
class CArchMapReader2;
class CArchMediaReader20;

class CArchBrowser : public CArchBrowserTimerIf {
public:
    // Play states.
    enum PlayState : int32_t {
        kStopped = 0, kPlay = 1, kDoubleSpeed = 2, kFastest = 3, kReverse = 5, kStepForward = 6, kStepBack = 7
    };
    // Pending request bits, served in this order.
    enum Pending : uint32_t { kPendingSeek = 1, kPendingMask = 2, kPendingMap = 4 };
    // Due times of the polls (100-ns units).
    static const int64_t kPollAfterEmptyStep = 10;
    static const int64_t kPollSoon = 20;
    static const DWORD kPositionIntervalMs = 200;

    // Starts the timer thread, which sleeps until the first request.
    CArchBrowser();
    // Stops the thread before anything else goes.
    ~CArchBrowser();
    CArchBrowser(const CArchBrowser&) = delete;
    CArchBrowser& operator=(const CArchBrowser&) = delete;

    void STDMETHODCALLTYPE OnTimer() override;
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags);
    virtual void STDMETHODCALLTYPE Open();
    virtual void STDMETHODCALLTYPE Close();
    virtual void STDMETHODCALLTYPE SetCameraMask(uint32_t mask);
    virtual uint32_t STDMETHODCALLTYPE GetCameraMask();
    virtual void STDMETHODCALLTYPE Seek(int camera, int64_t time);
    virtual void STDMETHODCALLTYPE Stop();
    virtual void STDMETHODCALLTYPE Play();
    virtual void STDMETHODCALLTYPE PlayDoubleSpeed();
    virtual void STDMETHODCALLTYPE PlayFastest();
    virtual void STDMETHODCALLTYPE PlayReverse();
    virtual void STDMETHODCALLTYPE StepForward();
    virtual void STDMETHODCALLTYPE StepBack();
    virtual void STDMETHODCALLTYPE LoadMap(int64_t from, int64_t to, int bins);
    virtual int64_t STDMETHODCALLTYPE GetMapFrom();
    virtual int64_t STDMETHODCALLTYPE GetMapTo();
    virtual int STDMETHODCALLTYPE GetCameraCount();

    // Set-up by the facade.
    void SetCameras(CAppcCoreVideo* cameras);
    void Attach(uint32_t archiveCameraMask, int cameraCount, CArchMediaReader20* mediaReader,
                CArchMapReader2* mapReader);
    BOOL IsOpen();

    int GetPlayState();
    int IsBusy();
    int64_t GetPosition();

    CArchMapData& MapData() { return m_mapData; }
    CNotify& CameraMaskNotifier() { return m_cameraMaskNotifier; }
    CNotify& PositionNotifier() { return m_positionNotifier; }
    CNotify& StateNotifier() { return m_stateNotifier; }
    CNotify& ProgressNotifier() { return m_progressNotifier; }
    CVideoArchPlayer1& Player() { return m_playerObject; }
    // The timer thread (a host callback there must not stop the connection).
    DWORD GetTimerThreadId() const;
    // Its handle, for CPU-time measurements; NULL without a thread.
    HANDLE GetTimerThreadHandle() const;
    // Test seam: every due time the browser arms.
    void SetWakeObserver(std::function<void(int64_t)> observer);

private:
    void Wake(int64_t due);
    void SetPending(uint32_t bits);
    void ClearPending(uint32_t bits);
    void SetProgress(int value);
    void NotifyPositionLimited();
    void NotifyPositionNow();
    void SetPlayState(int32_t state);
    // SetPlayState under the browser lock, for the host's play operations.
    void EnterPlayState(int32_t state);
    void OnPlayError(int camera, int64_t time);
    // Steps; each returns whether a play step delivered a frame.
    void SeekStepRun();
    void MaskStepRun();
    void MapStepRun();
    bool PlayStepRun(int32_t state, bool* ran);
    // One poll of the player's seek for the pending seek or camera-mask
    // request: on success the position notifier fires (at once, or no more
    // than every 200 ms) and pendingBit is cleared; an error clears it too;
    // otherwise the next poll is armed, every 30th of `steps` a little later.
    void SeekPoll(int camera, int64_t time, uint32_t pendingBit, volatile LONG* steps, bool positionNow);

    CCriticalSection m_lock;                 // guards everything below
    CVideoArchPlayer1* m_player;             // the embedded player
    CVideoArchPlayer1 m_playerObject;
    CAppcCoreVideo* m_cameras = nullptr;
    CArchMediaReader20* m_mediaReader = nullptr;
    CArchMapReader2* m_mapReader = nullptr;
    BOOL m_open = FALSE;
    uint32_t m_cameraMask = 0;               // shown by the host's views
    uint32_t m_archiveCameraMask = 0;        // present on the server
    int32_t m_cameraCount = 0;
    int32_t m_progress = 0;                  // 0..100
    int64_t m_mapFrom = 0;
    int64_t m_mapTo = 0;
    CNotify m_cameraMaskNotifier;
    int32_t m_playState = kStopped;
    CArchBrowserTimer* m_timer = nullptr;    // owned; Stop deletes it
    uint32_t m_pending = 0;
    CArchMapData m_mapData;
    struct {
        int32_t bins, nextPart;
        int64_t from, to;
    } m_mapRequest = {};
    struct {
        int32_t camera;   // -1: every shown camera
        int64_t time;
    } m_seekRequest = {};
    struct {
        uint32_t mask;
        int64_t time;     // -1: the current position
    } m_maskRequest = {};
    DWORD m_lastPositionTick = 0;
    CNotify m_positionNotifier;
    CNotify m_stateNotifier;
    CNotify m_progressNotifier;
};
