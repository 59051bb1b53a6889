// The archive player of a server connection: turns the polled operations of
// the archive media reader into three step machines (seek, catch-up window,
// play) and hands every archive frame it takes to the video intake of its
// camera.
//
// Called only from the archive browser's thread, under the browser's lock.
// Lock order: browser, this player, the media reader, the video send queue.
// Positions are 100-ns units, local time.
#pragma once

#include "engine/archive/video_arch_player.h"
#include "afx/afx_sync.h"

class CArchMediaReader20;

class CVideoArchPlayer1 : public CVideoArchPlayer {
public:
    // Operation records' kinds.
    enum Op : int32_t { kOpNone = 0, kOpSeek = 1, kOpPlay = 2, kOpReset = 3 };
    // Catch-up window states.
    enum WindowState : int32_t { kWindowSeek = 0, kWindowRead = 1, kWindowDone = 2 };
    // Read flags.
    static const uint32_t kReadCatchUp = 1;       // catching up to a seek target
    static const uint32_t kReadFirstAfter = 0x100; // looking for one camera's first frame at or after a time

    CVideoArchPlayer1();
    ~CVideoArchPlayer1();

    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    void STDMETHODCALLTYPE Enable(BOOL on) override;
    BOOL STDMETHODCALLTYPE IsEnabled() override;
    int STDMETHODCALLTYPE SeekStep(int camera, int64_t time, uint32_t mask, uint32_t unused) override;
    int STDMETHODCALLTYPE PlayStep(int mode) override;
    int STDMETHODCALLTYPE Reset() override;
    BOOL STDMETHODCALLTYPE HasError() override;
    int STDMETHODCALLTYPE CanPlay() override;
    int64_t STDMETHODCALLTYPE GetPosition() override;
    int64_t STDMETHODCALLTYPE GetNextPosition() override;
    int64_t STDMETHODCALLTYPE GetPreviousPosition() override;
    uint32_t STDMETHODCALLTYPE GetValueA() override;
    int STDMETHODCALLTYPE GetProgress() override;
    void STDMETHODCALLTYPE SetCameras(CAppcCoreVideo* cameras) override;

    void SetReader(CArchMediaReader20* reader);
    // To the camera's video intake; a camera the collection lacks: dropped.
    int DeliverFrame(uint32_t camera, int64_t time, const BYTE* data, int length, BYTE kind);

private:
    struct Operation {
        int32_t op;
        int32_t camera;
        uint32_t mask;
        uint32_t spare;   // always 0
        int64_t time;
        bool operator==(const Operation& o) const {
            return op == o.op && camera == o.camera && mask == o.mask && spare == o.spare && time == o.time;
        }
    };
    struct Window {
        int32_t state;
        uint32_t mask;
        int64_t seekTime;
        int64_t start;
        int64_t end;
    };

    // Continues the operation when it equals the current one, else starts it.
    void Begin(const Operation& operation);
    int RunSeekStep();
    int RunWindowStep(int argument);
    void TakeReaderPositions();
    void StartWindow(int64_t time);

    CCriticalSection m_lock;              // guards everything below
    BOOL m_enabled = FALSE;
    CArchMediaReader20* m_reader = nullptr;
    CAppcCoreVideo* m_cameras = nullptr;
    int64_t m_previousPosition = 0;
    int64_t m_position = 0;
    int64_t m_nextPosition = 0;
    uint32_t m_valueA = 0;
    uint32_t m_valueB = 0;
    uint32_t m_windowMask = 0;            // mask of the last completed catch-up window
    int32_t m_step = 0;
    Operation m_operation = {};
    int32_t m_progress = 0;               // 0..100 of the running catch-up window
    Window m_window = {};
};
