#include "engine/archive/arch_browser.h"

#include <vector>

#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "runtime/app/object_block.h"

namespace {
// Process-wide step counters shared by the browsers of all connections: every
// 30th seek or camera-mask poll waits 2 us instead of none.
volatile LONG g_seekSteps = 0;
volatile LONG g_maskSteps = 0;
const int kPollSpread = 30;
}  // namespace

CArchBrowser::CArchBrowser() : m_player(&m_playerObject) {
    m_timer = new CArchBrowserTimer(this);
    if (!m_timer->CreateThread()) {
        delete m_timer;
        m_timer = nullptr;
    }
}

CArchBrowser::~CArchBrowser() {
    if (m_timer) m_timer->Stop();
    m_timer = nullptr;
}

void STDMETHODCALLTYPE CArchBrowser::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

DWORD CArchBrowser::GetTimerThreadId() const {
    return m_timer ? m_timer->m_nThreadID : 0;
}

HANDLE CArchBrowser::GetTimerThreadHandle() const {
    return m_timer ? m_timer->m_hThread : nullptr;
}

void CArchBrowser::SetWakeObserver(std::function<void(int64_t)> observer) {
    CCriticalSectionLock hold(m_lock);
    if (m_timer) m_timer->SetWakeObserver(std::move(observer));
}

void CArchBrowser::Wake(int64_t due) {
    if (m_timer) m_timer->Wake(due);
}

void CArchBrowser::SetCameras(CAppcCoreVideo* cameras) {
    CCriticalSectionLock hold(m_lock);
    m_cameras = cameras;
}

void CArchBrowser::Attach(uint32_t archiveCameraMask, int cameraCount, CArchMediaReader20* mediaReader,
                          CArchMapReader2* mapReader) {
    CCriticalSectionLock hold(m_lock);
    m_archiveCameraMask = archiveCameraMask;
    m_cameraCount = cameraCount;
    m_mediaReader = mediaReader;
    m_mapReader = mapReader;
}

void STDMETHODCALLTYPE CArchBrowser::Open() {
    CCriticalSectionLock hold(m_lock);
    m_player->SetReader(m_mediaReader);
    if (m_mapReader) m_mapReader->Enable(TRUE, m_archiveCameraMask);
    m_player->SetCameras(m_cameras);
    m_player->Enable(TRUE);
    m_pending = 0;
    m_cameraMask = 0;
    m_progress = 0;
    if (m_playState != kStopped) {
        m_playState = kStopped;
        m_stateNotifier.Fire();
        Wake(0);
    }
    m_open = TRUE;
}

void STDMETHODCALLTYPE CArchBrowser::Close() {
    CCriticalSectionLock hold(m_lock);
    Stop();
    m_player->Enable(FALSE);
    if (m_mapReader) m_mapReader->Enable(FALSE, 0);
    m_mapData.Reset();
    m_archiveCameraMask = 0;
    m_open = FALSE;
}

BOOL CArchBrowser::IsOpen() {
    CCriticalSectionLock hold(m_lock);
    return m_open;
}

void STDMETHODCALLTYPE CArchBrowser::SetCameraMask(uint32_t mask) {
    bool changed = false;
    {
        CCriticalSectionLock hold(m_lock);
        if (mask != m_cameraMask) {
            changed = true;
            m_cameraMask = mask;
            m_maskRequest.mask = mask;
            m_maskRequest.time = -1;
            if (m_open) SetPending(kPendingMask);
        }
    }
    if (changed) m_cameraMaskNotifier.Fire();
}

uint32_t STDMETHODCALLTYPE CArchBrowser::GetCameraMask() {
    CCriticalSectionLock hold(m_lock);
    return m_cameraMask;
}

void STDMETHODCALLTYPE CArchBrowser::Seek(int camera, int64_t time) {
    CCriticalSectionLock hold(m_lock);
    m_seekRequest.camera = camera;
    m_seekRequest.time = time;
    SetPending(kPendingSeek);
}

void STDMETHODCALLTYPE CArchBrowser::LoadMap(int64_t from, int64_t to, int bins) {
    CCriticalSectionLock hold(m_lock);
    if (from < 1) from = 1;
    if (to < 1) to = 1;
    if (to < from) {
        const int64_t swap = from;
        from = to;
        to = swap;
    }
    m_mapRequest.bins = bins;
    m_mapRequest.nextPart = 0;
    m_mapRequest.from = from;
    m_mapRequest.to = to;
    m_mapFrom = from;
    m_mapTo = to;
    SetPending(kPendingMap);
}

void CArchBrowser::SetPlayState(int32_t state) {
    if (m_playState == state) return;
    m_playState = state;
    m_stateNotifier.Fire();
    Wake(0);
}

void CArchBrowser::EnterPlayState(int32_t state) {
    CCriticalSectionLock hold(m_lock);
    SetPlayState(state);
}

void STDMETHODCALLTYPE CArchBrowser::Stop() {
    CCriticalSectionLock hold(m_lock);
    SetPlayState(kStopped);
    NotifyPositionNow();
}

void STDMETHODCALLTYPE CArchBrowser::Play() { EnterPlayState(kPlay); }
void STDMETHODCALLTYPE CArchBrowser::PlayDoubleSpeed() { EnterPlayState(kDoubleSpeed); }
void STDMETHODCALLTYPE CArchBrowser::PlayFastest() { EnterPlayState(kFastest); }
void STDMETHODCALLTYPE CArchBrowser::PlayReverse() { EnterPlayState(kReverse); }
void STDMETHODCALLTYPE CArchBrowser::StepForward() { EnterPlayState(kStepForward); }
void STDMETHODCALLTYPE CArchBrowser::StepBack() { EnterPlayState(kStepBack); }

int64_t STDMETHODCALLTYPE CArchBrowser::GetMapFrom() {
    CCriticalSectionLock hold(m_lock);
    return m_mapFrom;
}

int64_t STDMETHODCALLTYPE CArchBrowser::GetMapTo() {
    CCriticalSectionLock hold(m_lock);
    return m_mapTo;
}

int STDMETHODCALLTYPE CArchBrowser::GetCameraCount() {
    CCriticalSectionLock hold(m_lock);
    return m_cameraCount;
}

int CArchBrowser::GetPlayState() {
    CCriticalSectionLock hold(m_lock);
    return m_playState;
}

int CArchBrowser::IsBusy() {
    CCriticalSectionLock hold(m_lock);
    return m_pending != 0 ? 1 : 0;
}

int64_t CArchBrowser::GetPosition() {
    CCriticalSectionLock hold(m_lock);
    return m_player->GetPosition();
}

void CArchBrowser::SetPending(uint32_t bits) {
    m_pending |= bits;
    Wake(0);
    m_stateNotifier.Fire();
    if (m_progress != 0) {
        m_progress = 0;
        m_progressNotifier.FireParamValue(0, 0);
    }
}

void CArchBrowser::ClearPending(uint32_t bits) {
    m_pending &= ~bits;
    Wake(0);
    if (m_pending == 0) m_stateNotifier.Fire();
}

void CArchBrowser::SetProgress(int value) {
    if (value < 0) value = 0;
    if (value > 100) value = 100;
    if (value == m_progress) return;
    m_progress = value;
    m_progressNotifier.FireParamValue(value, 0);
}

void CArchBrowser::NotifyPositionNow() {
    m_positionNotifier.Fire();
    m_lastPositionTick = GetTickCount();
}

void CArchBrowser::NotifyPositionLimited() {
    if (GetTickCount() - m_lastPositionTick > kPositionIntervalMs) NotifyPositionNow();
}

void CArchBrowser::OnPlayError(int camera, int64_t time) {
    if (camera < 32) Seek(camera, time);
    MessageBeep(0);
    Stop();
}

void STDMETHODCALLTYPE CArchBrowser::OnTimer() {
    CCriticalSectionLock hold(m_lock);
    if (!m_open) return;
    bool pendingRan = true;
    bool playRan = false;
    bool delivered = false;
    if (m_pending & kPendingSeek)
        SeekStepRun();
    else if (m_pending & kPendingMask)
        MaskStepRun();
    else if (m_pending & kPendingMap)
        MapStepRun();
    else {
        pendingRan = false;
        delivered = PlayStepRun(m_playState, &playRan);
    }
    if (m_playState == kStopped || pendingRan) return;
    if (m_player->HasError())
        OnPlayError(0, 0);
    else if (playRan && !delivered)
        Wake(kPollAfterEmptyStep);
}

void CArchBrowser::SeekStepRun() {
    const int camera = m_seekRequest.camera;
    // A camera the server lacks, or no camera at all (outside -1..31): dropped.
    if (camera != -1 && (camera < 0 || camera > 31 || !(m_archiveCameraMask & (1u << camera)))) {
        ClearPending(kPendingSeek);
        InterlockedIncrement(&g_seekSteps);
        return;
    }
    SeekPoll(camera, m_seekRequest.time, kPendingSeek, &g_seekSteps, true);
}

void CArchBrowser::MaskStepRun() {
    if (m_maskRequest.time == -1) m_maskRequest.time = m_player->GetPosition();
    if (m_maskRequest.time == 0) {
        // Nothing was played yet: nothing to reposition.
        ClearPending(kPendingMask);
        InterlockedIncrement(&g_maskSteps);
        return;
    }
    SeekPoll(-1, m_maskRequest.time, kPendingMask, &g_maskSteps, false);
}

void CArchBrowser::SeekPoll(int camera, int64_t time, uint32_t pendingBit, volatile LONG* steps, bool positionNow) {
    if (m_player->SeekStep(camera, time, m_maskRequest.mask & m_archiveCameraMask, 0)) {
        if (positionNow)
            NotifyPositionNow();
        else
            NotifyPositionLimited();
        ClearPending(pendingBit);
    } else if (m_player->HasError()) {
        ClearPending(pendingBit);
    } else {
        SetProgress(m_player->GetProgress());
        Wake(*steps % kPollSpread == 0 ? kPollSoon : 0);
    }
    InterlockedIncrement(steps);
}

void CArchBrowser::MapStepRun() {
    if (m_mapData.GetFrom() != m_mapRequest.from || m_mapData.GetTo() != m_mapRequest.to ||
        m_mapData.GetBinCount() != m_mapRequest.bins)
        m_mapData.SetRange(m_mapRequest.from, m_mapRequest.to, m_mapRequest.bins);
    if (m_mapRequest.nextPart >= CArchMapReader2::kPartCount) {
        ClearPending(kPendingMap);
        return;
    }
    int64_t partFrom = 0, partTo = 0;
    std::vector<uint32_t> a, b, c;
    std::vector<int64_t> times;
    if (m_mapReader && m_mapReader->GetPart(m_mapRequest.nextPart, m_mapRequest.bins, m_mapRequest.from,
                                            m_mapRequest.to, &partFrom, &partTo, &a, &b, &c, &times)) {
        m_mapData.MergePart(partFrom, partTo, a, b, c, times);
        ++m_mapRequest.nextPart;
    }
    Wake(kPollSoon);
}

bool CArchBrowser::PlayStepRun(int32_t state, bool* ran) {
    *ran = true;
    switch (state) {
    case kPlay:
    case kDoubleSpeed:
        if (m_player->PlayStep(1)) {
            // The recorded interval to the next frame (none, or negative, waits 0).
            int64_t interval = 0;
            if (__builtin_sub_overflow(m_player->GetNextPosition(), m_player->GetPosition(), &interval))
                interval = 0;
            if (state == kDoubleSpeed) interval /= 2;
            Wake(interval);
            NotifyPositionLimited();
            return true;
        }
        SetProgress(m_player->GetProgress());
        return false;
    case kFastest:
        if (m_player->PlayStep(4)) {
            Wake(0);
            NotifyPositionLimited();
            return true;
        }
        SetProgress(m_player->GetProgress());
        return false;
    case kReverse:
        m_player->Reset();
        SetProgress(m_player->GetProgress());
        return false;
    case kStepForward:
        if (m_player->PlayStep(1)) {
            NotifyPositionLimited();
            Stop();
            return true;
        }
        SetProgress(m_player->GetProgress());
        return false;
    case kStepBack:
        m_player->Reset();
        return false;
    default:
        *ran = false;
        return false;
    }
}
