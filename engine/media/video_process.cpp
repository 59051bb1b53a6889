#include "engine/media/video_process.h"

#include <cstring>
#include <string>

#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"
#include "runtime/tasks/task_sequence.h"
#include "runtime/settings/time_utils.h"

namespace {

// Message 14 layout.
constexpr int kFlagsOffset = 15;         // u16, flag bits in the low byte
constexpr int kLengthOffset = 17;        // u32 video payload length
constexpr int kVideoPayloadOffset = 21;
constexpr unsigned kFlagHasFrame = 0x10;
constexpr unsigned kFlagValueA = 0x40;

inline unsigned ReadU16(const BYTE* p) {
    return p[0] | (p[1] << 8);
}
inline unsigned ReadU32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

}  // namespace

LONG CVideoProcess::CFrameCallback::Invoke(IUnknown* context, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) {
    if (m_release)
        m_owner->m_decoder.Decoder().FreeDecoder();
    else
        m_owner->OnFrameTask(context);
    return 0;
}

CVideoProcess::CVideoProcess(const CVideoProcessTarget& target, ITaskQueue* workerPool, IFrameAllocator* allocator)
    : m_channel(target.channel),
      m_pool(workerPool),
      m_allocator(allocator),
      m_sequence(nullptr),
      m_decoder(allocator),
      m_frameNotify(target.frameNotify),
      m_decodedNotify(target.decodedNotify),
      m_frameBuffer(target.frameBuffer),
      m_callback(this, false),
      m_releaseCallback(this, true) {
    AttachNewObject(m_sequence, new (std::nothrow) CTaskSequence(workerPool, kQueueLimit));
}

CVideoProcess::~CVideoProcess() {
    if (m_sequence)
        m_sequence->Clear();
    // What still holds a callback is a call the sequence has taken out to
    // run (or is running); it lets go when the task returns.
    while (m_callback.RefCount() > 0 || m_releaseCallback.RefCount() > 0)
        Sleep(1);
    if (m_sequence)
        m_sequence->Release();
}

IFrame* CVideoProcess::BuildFrame(LONGLONG time, int type, int valueA, const BYTE* data, int length) {
    if (!data || length < 0)
        return nullptr;
    m_header.Parse(data, length);
    int skip = m_header.HeaderByteCount();
    if (length < skip)
        return nullptr;
    return CreateFrame(m_allocator, m_channel, time, m_header.CodecType(), type, m_header.Width(), m_header.Height(),
                       data + skip, length - skip, valueA, m_header.FlagsByte(), 0, 0);
}

void CVideoProcess::QueueFrame(IFrame* frame) {
    if (!frame)
        return;
    IFrame* passed = m_gate.Filter(frame);
    if (passed) {
        if (!m_sequence || !m_sequence->Post(passed, 0, &m_callback, FALSE))
            m_gate.Close();   // the picture resumes at the next independent frame
        passed->Release();
    }
    frame->Release();
}

void CVideoProcess::OnLiveFrame(const BYTE* payload, int length) {
    if (!payload || length < kFlagsOffset + 2)
        return;
    unsigned flags = ReadU16(payload + kFlagsOffset);
    if (!(flags & kFlagHasFrame))
        return;
    if (length < kVideoPayloadOffset)
        return;
    // The announced length must lie within the message: it comes from the
    // network.
    unsigned n = ReadU32(payload + kLengthOffset);
    if (n > static_cast<unsigned>(length - kVideoPayloadOffset))
        return;
    int type = (flags & 0x01) ? FRAME_TYPE_VIDEO_KEY
               : (flags & 0x02) ? FRAME_TYPE_VIDEO_DEPENDENT
               : (flags & 0x04) ? FRAME_TYPE_INDEPENDENT
                                : FRAME_TYPE_VIDEO_KEY;
    int valueA = (flags & kFlagValueA) ? 1 : 0;
    CCriticalSectionLock hold(m_lock);
    QueueFrame(BuildFrame(GetLocalNow(), type, valueA, payload + kVideoPayloadOffset, static_cast<int>(n)));
}

void CVideoProcess::OnArchiveFrame(LONGLONG time, const BYTE* data, int length, BYTE kind) {
    // Only video kinds: a decoded-picture kind (16) from the server would pass
    // compressed bytes on as a picture without a plane table.
    if (kind != FRAME_TYPE_VIDEO_KEY && kind != FRAME_TYPE_VIDEO_DEPENDENT && kind != FRAME_TYPE_INDEPENDENT &&
        kind != FRAME_TYPE_VIDEO_DEPENDENT2)
        return;
    CCriticalSectionLock hold(m_lock);
    QueueFrame(BuildFrame(time, kind, 0, data, length));
}

void CVideoProcess::PostStatusText(int code, const char* text) {
    std::string framed = std::string("[ ") + (text ? text : "") + " ]";
    CCriticalSectionLock hold(m_lock);
    IFrame* frame = CreateTextFrame(m_allocator, m_channel, GetLocalNow(), framed.c_str(), code, 1);
    if (!frame)
        return;
    if (m_sequence)
        m_sequence->Post(frame, 0, &m_callback, TRUE);
    frame->Release();
    m_gate.Close();
}

void CVideoProcess::CloseFrameGate() {
    CCriticalSectionLock hold(m_lock);
    m_gate.Close();
}

void CVideoProcess::Reset() {
    CCriticalSectionLock hold(m_lock);
    CancelQueued();
    m_gate.Close();
    QueueDecoderRelease();
}

void CVideoProcess::QueueDecoderRelease() {
    // Forced: it must not be refused by a full queue. One waiting release is
    // enough; a later one would find nothing more to free.
    if (m_sequence && m_releaseCallback.RefCount() == 0)
        m_sequence->Post(nullptr, 0, &m_releaseCallback, TRUE);
}

void CVideoProcess::CancelQueued() {
    if (m_sequence)
        m_sequence->CancelAll(&m_callback);
}

void CVideoProcess::ClearQueue() {
    if (m_sequence)
        m_sequence->Clear();
    QueueDecoderRelease();
}

void CVideoProcess::OnFrameTask(IUnknown* context) {
    IFrame* frame = nullptr;
    if (!context || FAILED(context->QueryInterface(IID_IFrame, reinterpret_cast<void**>(&frame))) || !frame)
        return;
    if (m_frameNotify)
        m_frameNotify->Fire(frame, 0, 0, 0, 0);
    IFrame* decoded = m_decoder.Decode(frame);
    if (m_frameBuffer)
        m_frameBuffer->SetFrame(decoded);
    // SetFrame has left the buffer's write lock: the display's subscribers
    // draw on this thread under their own lock, then take the buffer's read
    // lock, so firing while the write lock were held would deadlock.
    if (m_decodedNotify)
        m_decodedNotify->Fire(decoded, 0, 0, 0, 0);
    if (decoded)
        decoded->Release();
    frame->Release();
}
