/*
 * Turns repeated polling calls into seeks and playback: a call does one small step on the reader
 * and returns, so the caller's thread does not wait for a whole seek. SeekStep and PlayStep
 * describe their request as an Operation; Begin lets an equal request continue and starts a
 * different one at step 0. A seek ends in a catch-up window, which delivers the frames up to the
 * target and then takes over the reader's positions. The polled methods hold m_lock for the whole
 * step, and the private helpers rely on that.
 */
#include "engine/archive/video_arch_player1.h"

#include "engine/archive/arch_media_reader20.h"
#include "engine/camera/appc_core_video.h"
#include "engine/media/video_process.h"

#include <stdint.h>

namespace {
// (next - start) * 100 / (end - start), the divisor at least 1, truncated;
// differences too large for the product give the nearest bound.
int32_t WindowProgress(int64_t next, int64_t start, int64_t end) {
    // Up to this size a difference can be multiplied by 100 without overflowing int64_t. Example:
    // start 1000, end 1400 and next 1100 give 100 * 100 / 400 = 25.
    const int64_t limit = INT64_MAX / 100;
    int64_t span = 0, done = 0;
    if (__builtin_sub_overflow(end, start, &span)) span = end > start ? INT64_MAX : 1;
    if (span < 1) span = 1;
    if (__builtin_sub_overflow(next, start, &done)) return next > start ? 100 : 0;
    if (done > limit) return 100;
    if (done < -limit) return 0;
    const int64_t value = done * 100 / span;
    // A tiny span can push the quotient past 32 bits: 100,000,000 units done over a span of 1
    // gives 10,000,000,000, so it is bounded before the cast.
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}
}  // namespace

CVideoArchPlayer1::CVideoArchPlayer1() = default;

CVideoArchPlayer1::~CVideoArchPlayer1() = default;

// The base destructor is not virtual, so this override is what passes on a pointer of the derived
// type.
void STDMETHODCALLTYPE CVideoArchPlayer1::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

// The player borrows the reader and does not delete it. With a null reader, seek and play steps
// return 0.
void CVideoArchPlayer1::SetReader(CArchMediaReader20* reader) {
    CCriticalSectionLock hold(m_lock);
    m_reader = reader;
}

void STDMETHODCALLTYPE CVideoArchPlayer1::SetCameras(CAppcCoreVideo* cameras) {
    CCriticalSectionLock hold(m_lock);
    m_cameras = cameras;
}

void STDMETHODCALLTYPE CVideoArchPlayer1::Enable(BOOL on) {
    CCriticalSectionLock hold(m_lock);
    // Reduced to TRUE or FALSE so that the comparison holds for other nonzero values; a repeated
    // call with the same state then leaves a running operation and its positions alone.
    const BOOL wanted = on ? TRUE : FALSE;
    if (wanted == m_enabled) return;
    m_step = 0;
    // An empty record (kOpNone) equals no seek, play or reset, so the next request counts as new
    // in Begin.
    m_operation = {};
    m_previousPosition = m_position = m_nextPosition = 0;
    m_valueA = m_valueB = 0;
    m_windowMask = 0;
    m_progress = 0;
    m_enabled = wanted;
    if (m_reader) m_reader->Enable(wanted);
}

BOOL STDMETHODCALLTYPE CVideoArchPlayer1::IsEnabled() {
    CCriticalSectionLock hold(m_lock);
    return m_enabled;
}

void CVideoArchPlayer1::Begin(const Operation& operation) {
    if (operation == m_operation) return;
    m_operation = operation;
    m_step = 0;
    if (m_reader) m_reader->ClearError();
}

int STDMETHODCALLTYPE CVideoArchPlayer1::SeekStep(int camera, int64_t time, uint32_t mask, uint32_t) {
    CCriticalSectionLock hold(m_lock);
    Begin(Operation{kOpSeek, camera, mask, 0, time});
    m_progress = 0;
    return RunSeekStep();
}

int STDMETHODCALLTYPE CVideoArchPlayer1::PlayStep(int mode) {
    CCriticalSectionLock hold(m_lock);
    // The mode is not part of the record, so changing speed continues playback instead of
    // restarting it.
    Begin(Operation{kOpPlay, 0, 0, 0, 0});
    m_progress = 0;
    const uint32_t flags = (mode == 2 || mode == 4) ? static_cast<uint32_t>(mode) : 0;
    // The first call of a new play operation only arms it; frames are read from the second call
    // on.
    if (m_step == 0) {
        m_step = 2;
        return 0;
    }
    if (m_step != 2 || !m_reader) return 0;
    uint32_t camera = 0;
    int64_t time = 0;
    const BYTE* data = nullptr;
    int length = 0;
    BYTE kind = 0;
    // No frame yet: the step stays at 2, so the next call simply tries again and the positions
    // keep their values.
    if (!m_reader->ReadFrame(&camera, &time, &data, &length, &kind, flags)) return 0;
    DeliverFrame(camera, time, data, length, kind);
    TakeReaderPositions();
    return 1;
}

int STDMETHODCALLTYPE CVideoArchPlayer1::Reset() {
    CCriticalSectionLock hold(m_lock);
    // Replaces the current operation, so a seek or play that follows starts from step 0. The
    // positions are kept.
    Begin(Operation{kOpReset, 0, 0, 0, 0});
    m_progress = 0;
    return 0;
}

BOOL STDMETHODCALLTYPE CVideoArchPlayer1::HasError() {
    CCriticalSectionLock hold(m_lock);
    return m_reader ? m_reader->HasError() : FALSE;
}

int STDMETHODCALLTYPE CVideoArchPlayer1::CanPlay() {
    CCriticalSectionLock hold(m_lock);
    return 1;
}

int64_t STDMETHODCALLTYPE CVideoArchPlayer1::GetPosition() {
    CCriticalSectionLock hold(m_lock);
    return m_position;
}

int64_t STDMETHODCALLTYPE CVideoArchPlayer1::GetNextPosition() {
    CCriticalSectionLock hold(m_lock);
    return m_nextPosition;
}

int64_t STDMETHODCALLTYPE CVideoArchPlayer1::GetPreviousPosition() {
    CCriticalSectionLock hold(m_lock);
    // 0 stands for no earlier position. After Enable, a first frame at 5000 leaves previous 0 and
    // position 5000, so 5000 is returned.
    return m_previousPosition != 0 ? m_previousPosition : m_position;
}

uint32_t STDMETHODCALLTYPE CVideoArchPlayer1::GetValueA() {
    CCriticalSectionLock hold(m_lock);
    return m_valueA;
}

int STDMETHODCALLTYPE CVideoArchPlayer1::GetProgress() {
    CCriticalSectionLock hold(m_lock);
    return m_progress;
}

int CVideoArchPlayer1::DeliverFrame(uint32_t camera, int64_t time, const BYTE* data, int length, BYTE kind) {
    if (!m_cameras || camera >= static_cast<uint32_t>(CAppcCoreVideo::kCameraCount)) return 1;
    if (CAppcCoreVideoCamera* target = m_cameras->GetCamera(static_cast<int>(camera)))
        target->GetVideoProcess().OnArchiveFrame(time, data, length, kind);
    return 1;
}

void CVideoArchPlayer1::TakeReaderPositions() {
    // Must come first, while m_position still holds the old value. Callers have already checked
    // m_reader.
    m_previousPosition = m_position;
    m_position = m_reader->GetPosition();
    m_nextPosition = m_reader->GetNextPosition();
    m_valueA = m_reader->GetValueA();
    m_valueB = m_reader->GetValueB();
}

void CVideoArchPlayer1::StartWindow(int64_t time) {
    // The start is provisional: the window replaces it with the reader's next position once its
    // own seek succeeds.
    m_window = Window{kWindowSeek, m_operation.mask, time, time, time};
    m_step = 2;
}

// One transition per call. Example: camera 3 at time 1000 seeks with mask 8, reads until a frame
// at, say, 1040, runs the window for the operation's mask up to 1040, and returns 1 on the call
// after the window is done.
int CVideoArchPlayer1::RunSeekStep() {
    if (!m_reader) return 0;
    const int camera = m_operation.camera;
    switch (m_step) {
    case 0:
        // No single camera's frame is looked for, so the window opens directly at the requested
        // time.
        if (camera == -1) {
            StartWindow(m_operation.time);
            return 0;
        }
        // The browser drops seeks of cameras outside 0..31; nothing to shift here.
        if (camera < 0 || camera >= CAppcCoreVideo::kCameraCount) return 0;
        {
            uint32_t repositioned = 0;
            // A refused seek leaves the step at 0 and is repeated by the next call.
            if (m_reader->Seek(m_operation.time, 1u << camera, &repositioned, 1, 0)) m_step = 1;
        }
        return 0;
    case 1: {
        int64_t time = 0;
        if (!m_reader->ReadFrame(nullptr, &time, nullptr, nullptr, nullptr, kReadFirstAfter)) return 0;
        // Earlier frames are dropped; the first at or after the target fixes
        // the time at which every camera of the mask is positioned (the
        // window's seek brings that frame again).
        if (time >= m_operation.time) StartWindow(time);
        return 0;
    }
    case 2:
        if (RunWindowStep(0)) m_step = 3;
        return 0;
    case 3:
        // Forgetting the finished operation makes the same seek, if requested again, a new one,
        // including the error clearing in Begin.
        m_operation = {};
        m_step = 0;
        return 1;
    default:
        return 0;
    }
}

// Returns 1 only from the done state; a failed seek or read leaves the state as it is, to be tried
// again on the next call.
int CVideoArchPlayer1::RunWindowStep(int argument) {
    switch (m_window.state) {
    case kWindowSeek: {
        uint32_t repositioned = 0;
        if (!m_reader->Seek(m_window.seekTime, m_window.mask, &repositioned, 1, 0)) return 0;
        // Every repositioned decoder waits for the next independent frame.
        for (int i = 0; i < CAppcCoreVideo::kCameraCount; ++i) {
            if (!(repositioned & (1u << i)) || !m_cameras) continue;
            if (CAppcCoreVideoCamera* target = m_cameras->GetCamera(i)) target->GetVideoProcess().CloseFrameGate();
        }
        m_window.start = m_reader->GetNextPosition();
        m_window.state = kWindowRead;
        return 0;
    }
    case kWindowRead: {
        // A next position of 0 means the recordings end here: nothing lies
        // after the target, so the window is done as well.
        const int64_t next = m_reader->GetNextPosition();
        // The end is inclusive: with end 1040, a frame at 1040 is still read, and a next position
        // of 1041 closes the window.
        if (next > m_window.end || (next == 0 && m_window.start != 0)) {
            m_window.state = kWindowDone;
            return 0;
        }
        uint32_t camera = 0;
        int64_t time = 0;
        const BYTE* data = nullptr;
        int length = 0;
        BYTE kind = 0;
        if (m_reader->ReadFrame(&camera, &time, &data, &length, &kind, argument == 0 ? kReadCatchUp : 0))
            DeliverFrame(camera, time, data, length, kind);
        m_progress = WindowProgress(m_reader->GetNextPosition(), m_window.start, m_window.end);
        return 0;
    }
    case kWindowDone:
        // Positions are taken once, at the end, so during catch-up GetPosition still gives the
        // place before the seek, which then becomes the previous position.
        TakeReaderPositions();
        m_windowMask = m_window.mask;
        return 1;
    default:
        return 0;
    }
}
