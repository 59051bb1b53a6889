/*
 * Drives the server's archive stream through two polled calls. Seek sends a request once and then,
 * called again with the same time and mask, reports the answer OnSeekReply stored; ReadFrame asks
 * for frames when the mode changes and afterwards pops what OnFrame put in the ring. m_mode
 * decides whether arriving frames are taken at all, and sequence numbers tie replies and frames to
 * the current request. The state is shared under m_lock, and the queue must be set before Enable,
 * which resets that state and registers the reader.
 */
#include "engine/archive/arch_media_reader20.h"

#include "engine/link/socket_base_buffer.h"
#include "engine/wire/wire_catalogue.h"
#include "engine/wire/wire_fields.h"
#include "engine/wire/wire_messages.h"

namespace vid = wire::video;

namespace {
// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined;
// low 2 and high 1 give 0x100000002.
int64_t JoinWords(uint32_t low, uint32_t high) {
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}
}  // namespace

CArchMediaReader20::CArchMediaReader20() = default;

CArchMediaReader20::~CArchMediaReader20() = default;

void STDMETHODCALLTYPE CArchMediaReader20::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CArchMediaReader20::SetQueue(CSocketBaseBuffer* queue) {
    CCriticalSectionLock hold(m_lock);
    m_queue = queue;
}

// Runs with m_lock held. The outcome is reported only through m_error, which is why Seek and
// ReadFrame clear it before they send.
void CArchMediaReader20::Send(int type, const void* data, int length) {
    if (!m_queue ||
        !wire::IsSendAllowed(wire::kLinkVideo, type, static_cast<uint32_t>(m_queue->GetProtocolVersion()))) {
        m_error = TRUE;
        return;
    }
    m_queue->Queue(type, data, length);
}

void CArchMediaReader20::SendRead() {
    vid::MsgArchRead message;
    message.count.Set(m_read.count);
    message.flags.Set(m_read.flags);
    message.sequence.Set(m_read.sequence);
    Send(vid::ArchRead, &message, sizeof(message));
}

// The stored reply is dropped together with the request, so word 6 of an old answer cannot
// complete a new seek.
void CArchMediaReader20::ClearSeek() {
    m_seek = {};
    for (uint32_t& word : m_seekReply) word = 0;
    m_seekPending = FALSE;
}

void STDMETHODCALLTYPE CArchMediaReader20::Enable(BOOL on) {
    CCriticalSectionLock hold(m_lock);
    m_enabled = on;
    if (on) {
        m_error = FALSE;
        m_sequence = 0;
        m_valueA = 0;
        m_valueB = 0;
        m_position = 0;
        m_nextPosition = 0;
        m_mode = kIdle;
        m_read = {};
        ClearSeek();
        m_ring.Reset();
    }
    if (m_queue) m_queue->SetMediaReader(on ? this : nullptr);
    vid::MsgArchEnable message;
    message.on.Set(on ? 1 : 0);
    message.zero.Set(0);
    Send(vid::ArchEnable, &message, sizeof(message));
}

BOOL STDMETHODCALLTYPE CArchMediaReader20::IsEnabled() {
    CCriticalSectionLock hold(m_lock);
    return m_enabled;
}

int STDMETHODCALLTYPE CArchMediaReader20::Seek(int64_t time, uint32_t cameraMask, uint32_t* repositionedMask,
                                               uint32_t flags, uint32_t extra) {
    CCriticalSectionLock hold(m_lock);
    m_error = FALSE;
    const uint32_t timeLow = static_cast<uint32_t>(time);
    const uint32_t timeHigh = static_cast<uint32_t>(static_cast<uint64_t>(time) >> 32);
    // Flags and extra are not compared: polling with other values for them still waits for the
    // seek already sent. A ReadFrame in between changes m_mode, and the same time and mask then
    // start a new seek.
    if (m_mode == kSeeking && m_seekPending && m_seek.timeLow == timeLow && m_seek.timeHigh == timeHigh &&
        m_seek.cameraMask == cameraMask) {
        // The same seek polled again.
        if (m_seekReply[6] == 0) return 0;
        if (repositionedMask) *repositionedMask = m_seekReply[7];
        m_valueA = m_seekReply[0];
        m_valueB = m_seekReply[1];
        m_nextPosition = JoinWords(m_seekReply[2], m_seekReply[3]);
        m_position = JoinWords(m_seekReply[4], m_seekReply[5]);
        if (m_nextPosition == 0) m_error = TRUE;   // the server found nothing to play
        // Has to follow the copies above, since it zeroes m_seekReply. It also ends the pending
        // state, so one more call with the same arguments sends a fresh seek.
        ClearSeek();
        return m_error ? 0 : 1;
    }

    // A new seek.
    ClearSeek();
    m_seek.timeLow = timeLow;
    m_seek.timeHigh = timeHigh;
    m_seek.cameraMask = cameraMask;
    m_seek.flags = flags;
    // After Enable the first seek carries 0 and leaves the counter at 1, so the read after it
    // carries 2; the next seek carries 1 and its read 3. Frames of the earlier read therefore fail
    // the check in OnFrame.
    m_seek.sequence = m_sequence++;
    m_seek.reserved = 0;
    m_valueA = 0;
    m_valueB = 0;
    m_position = 0;
    m_nextPosition = 0;
    m_mode = kSeeking;
    m_ring.Reset();

    vid::MsgArchSeek message;
    message.target.Set(time);
    message.cameraMask.Set(cameraMask);
    message.flags.Set(flags);
    message.sequence.Set(m_seek.sequence);
    message.zero.Set(0);
    Send(vid::ArchSeek, &message, sizeof(message));
    m_seekPending = !m_error;   // only a seek that went out is polled
    if (m_queue && static_cast<uint32_t>(m_queue->GetProtocolVersion()) >= wire::kSeekExtraMinVersion &&
        (flags & vid::kSeekFlagExtra)) {
        vid::MsgArchSeekExtra more;
        more.value.Set(extra);
        more.zero1.Set(0);
        more.zero2.Set(0);
        Send(vid::ArchSeekExtra, &more, sizeof(more));
    }
    return 0;
}

int STDMETHODCALLTYPE CArchMediaReader20::ReadFrame(uint32_t* camera, int64_t* time, const BYTE** data, int* length,
                                                    BYTE* kind, uint32_t flags) {
    CCriticalSectionLock hold(m_lock);
    m_error = FALSE;
    const uint32_t count = (flags & kReadOneFrame) ? 1 : 20;
    // Bit 0 of flags picks the mode, 2 or 3, and bit 16 the batch size: 0x10001 gives mode 3 and a
    // count of 1.
    const int32_t wanted = static_cast<int32_t>((flags & 1) | 2);
    if (m_mode != wanted) {
        // A new read: the first after a seek, or flag bit 0 changed.
        m_mode = wanted;
        m_read.count = count;
        m_read.flags = flags;
        m_read.sequence = m_sequence + 1;
        SendRead();
        return 0;
    }
    // The frame is taken into a member because the caller reads its bytes through *data after the
    // lock is released; pushes meanwhile go to the ring's own buffers.
    if (!m_ring.Pop(&m_taken)) return 0;
    if (camera) *camera = m_taken.camera;
    if (time) *time = m_taken.time;
    if (data) *data = m_taken.data.GetData();
    if (length) *length = m_taken.data.GetSize();
    if (kind) *kind = m_taken.kind;
    m_valueA = m_taken.valueA;
    m_valueB = m_taken.valueB;
    m_position = m_taken.position;
    m_nextPosition = m_taken.nextPosition;
    // A frame with time 0 is reported as an error and asks for no further batch, though the
    // outputs have already been written.
    if (m_taken.time == 0) m_error = TRUE;
    if (!m_error && m_taken.marker == kMarkerRefill) {
        // The server asks for the next batch of the same read.
        m_read.count = count;
        // The sequence stays the same, so frames of the old and the new batch both pass the check
        // in OnFrame.
        m_read.flags = flags;
        SendRead();
    }
    return m_error ? 0 : 1;
}

int64_t STDMETHODCALLTYPE CArchMediaReader20::GetNextPosition() {
    CCriticalSectionLock hold(m_lock);
    return m_nextPosition;
}

int64_t STDMETHODCALLTYPE CArchMediaReader20::GetPosition() {
    CCriticalSectionLock hold(m_lock);
    return m_position;
}

uint32_t STDMETHODCALLTYPE CArchMediaReader20::GetValueB() {
    CCriticalSectionLock hold(m_lock);
    return m_valueB;
}

uint32_t STDMETHODCALLTYPE CArchMediaReader20::GetValueA() {
    CCriticalSectionLock hold(m_lock);
    return m_valueA;
}

BOOL STDMETHODCALLTYPE CArchMediaReader20::HasError() {
    CCriticalSectionLock hold(m_lock);
    return m_error;
}

void STDMETHODCALLTYPE CArchMediaReader20::ClearError() {
    CCriticalSectionLock hold(m_lock);
    m_error = FALSE;
}

int CArchMediaReader20::GetQueuedFrameCount() {
    CCriticalSectionLock hold(m_lock);
    return m_ring.Count();
}

int CArchMediaReader20::OnSeekReply(const BYTE* payload, int length) {
    CCriticalSectionLock hold(m_lock);
    if (!m_enabled || !payload || length != static_cast<int>(sizeof(vid::MsgArchSeekReply))) return 0;
    // Frames read before the server repositioned belong to the old position.
    m_ring.Reset();
    const vid::MsgArchSeekReply* reply = LayoutAt<vid::MsgArchSeekReply>(payload);
    // An answer to a seek that has since been replaced carries an older sequence and is not
    // stored, though it has emptied the ring.
    if (m_seekPending && reply->w[8].Get() == m_seek.sequence)
        for (int k = 0; k < 10; ++k) m_seekReply[k] = reply->w[k].Get();
    return 0;
}

int CArchMediaReader20::OnFrame(const BYTE* payload, int length) {
    CCriticalSectionLock hold(m_lock);
    if (!m_enabled || !payload || length < static_cast<int>(sizeof(vid::MsgArchFrameHead))) return 0;
    // Only frames of the current read: none while a seek is under way or
    // before the first read (those are of an earlier read or position).
    if (m_mode != kReading && m_mode != kReadingFlag0) return 0;
    if (LayoutAt<vid::MsgArchFrameHead>(payload)->sequence.Get() != m_read.sequence) return 0;
    m_ring.Push(payload, length);
    return 0;
}
