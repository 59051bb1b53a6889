/*
 * Fetches an archive map in parts by polling. GetPart answers from the cached parts when the
 * caller repeats the range and bin count of the current request; otherwise it makes those the
 * current request, empties the cache and queues a message. OnMapReply matches each arriving part
 * to that request and has ReadPart check and decode it into the next slot, where a later GetPart
 * finds it. Both sides share the request fields and slots under m_lock, and the queue has to be
 * set before Enable registers the reader on it.
 */
#include "engine/archive/arch_map_reader2.h"

#include "engine/archive/arch_map_runs.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/wire/wire_catalogue.h"
#include "engine/wire/wire_fields.h"
#include "engine/wire/wire_messages.h"

namespace vid = wire::video;

void ArchMapPart::Clear() {
    partFrom = 0;
    partTo = 0;
    masksA.clear();
    masksB.clear();
    masksC.clear();
    times.clear();
}

CArchMapReader2::CArchMapReader2() = default;

CArchMapReader2::~CArchMapReader2() = default;

void STDMETHODCALLTYPE CArchMapReader2::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CArchMapReader2::SetQueue(CSocketVideoBuffer* queue) {
    CCriticalSectionLock hold(m_lock);
    m_queue = queue;
}

void STDMETHODCALLTYPE CArchMapReader2::Enable(BOOL on, uint32_t cameraMask) {
    CCriticalSectionLock hold(m_lock);
    m_enabled = on;
    if (on) {
        m_cameraMask = cameraMask;
        m_requestFrom = 0;
        m_requestTo = 0;
        // With these words at zero, the next poll for a nonzero range differs from them and is
        // sent, even when it is the range asked for before the reader was enabled again.
        for (uint32_t& word : m_lastSent) word = 0;
        ClearParts();
    } else {
        m_cameraMask = 0;
    }
    if (m_queue) m_queue->SetMapReader(on ? this : nullptr);
}

int STDMETHODCALLTYPE CArchMapReader2::GetPart(int index, int bins, int64_t from, int64_t to, int64_t* partFrom,
                                               int64_t* partTo, std::vector<uint32_t>* masksA,
                                               std::vector<uint32_t>* masksB, std::vector<uint32_t>* masksC,
                                               std::vector<int64_t>* times) {
    CCriticalSectionLock hold(m_lock);
    // The index counts parts in arrival order, not by time, so a caller has to read the span from
    // partFrom and partTo.
    if (bins == m_requestBins && from == m_requestFrom && to == m_requestTo && index >= 0 && index < kPartCount &&
        m_parts[index].IsFilled()) {
        const ArchMapPart& part = m_parts[index];
        if (partFrom) *partFrom = part.partFrom;
        if (partTo) *partTo = part.partTo;
        std::vector<uint32_t>* outs[] = {masksA, masksB, masksC};
        const std::vector<uint32_t>* ins[] = {&part.masksA, &part.masksB, &part.masksC};
        // Only the caller's copy is masked, so the cached part keeps its bits as decoded: with
        // m_cameraMask 0x5 an entry 0x7 is handed out as 0x5. After Enable(FALSE) the mask is 0
        // and the entries come out as 0.
        for (int k = 0; k < 3; ++k) {
            if (!outs[k]) continue;
            *outs[k] = *ins[k];
            // Stored parts have three arrays of one length.
            for (uint32_t& entry : *outs[k]) entry &= m_cameraMask;
        }
        if (times) *times = part.times;
        return 1;
    }

    const uint32_t pv = m_queue ? static_cast<uint32_t>(m_queue->GetProtocolVersion()) : 0;
    const uint32_t request[5] = {wire::ArchMapRequestBins(static_cast<uint32_t>(bins), pv),
                                 static_cast<uint32_t>(from), static_cast<uint32_t>(static_cast<uint64_t>(from) >> 32),
                                 static_cast<uint32_t>(to), static_cast<uint32_t>(static_cast<uint64_t>(to) >> 32)};
    bool same = true;
    for (int k = 0; k < 5; ++k) same = same && request[k] == m_lastSent[k];
    if (same) return 0;   // already on its way

    // The request is recorded before it is queued, with m_lock held throughout, so a reply handled
    // on the socket thread is compared with the new range and not the old one.
    for (int k = 0; k < 5; ++k) m_lastSent[k] = request[k];
    m_requestBins = bins;
    m_requestFrom = from;
    m_requestTo = to;
    m_partCount = 0;
    ClearParts();
    if (m_queue) {
        vid::MsgArchMapRequest message;
        message.bins.Set(request[0]);
        message.start.Set(from);
        message.end.Set(to);
        m_queue->Queue(vid::ArchMapRequest, &message, sizeof(message));
    }
    return 0;
}

int STDMETHODCALLTYPE CArchMapReader2::Sync() {
    CCriticalSectionLock hold(m_lock);
    return 0;
}

int CArchMapReader2::GetStoredPartCount() {
    CCriticalSectionLock hold(m_lock);
    return m_partCount;
}

int CArchMapReader2::OnMapReply(const BYTE* payload, int length) {
    CCriticalSectionLock hold(m_lock);
    // The flag is tested here as well because the socket thread may have fetched the reader just
    // before Enable(FALSE) unregistered it.
    if (!m_enabled || !payload || length < static_cast<int>(sizeof(vid::MsgArchMapReplyHead))) return 0;
    const vid::MsgArchMapReplyHead* head = LayoutAt<vid::MsgArchMapReplyHead>(payload);
    // Parts of another request, or cut for another bin count, are not ours.
    const int64_t entriesPerPart = static_cast<int64_t>(m_requestBins / 10) + 1;
    // A part holds a tenth of the bins plus one entry: a request with 1000 bins accepts only
    // replies whose format, without the wide bit, is 101.
    if (head->requestStart.Get() != m_requestFrom || head->requestEnd.Get() != m_requestTo ||
        static_cast<int64_t>(head->format.Get() & ~vid::kArchMapWideEntries) != entriesPerPart)
        return 0;
    // The cache holds one map's ten parts; a further matching one is dropped.
    if (m_partCount >= kPartCount) return 0;
    ArchMapPart& slot = m_parts[m_partCount];
    // The count rises only after a successful read, so a rejected part leaves no gap and its slot
    // goes to the next one; Clear removes the arrays ReadPart may already have filled.
    if (ReadPart(payload, length, &slot))
        ++m_partCount;
    else
        slot.Clear();
    return 0;
}

bool CArchMapReader2::ReadPart(const BYTE* payload, int length, ArchMapPart* part) {
    const vid::MsgArchMapReplyHead* head = LayoutAt<vid::MsgArchMapReplyHead>(payload);
    const int headSize = static_cast<int>(sizeof(vid::MsgArchMapReplyHead));
    const uint32_t format = head->format.Get();
    const int width = (format & vid::kArchMapWideEntries) ? 4 : 2;
    const size_t maxEntries = format & ~vid::kArchMapWideEntries;
    const int32_t counts[3] = {head->entriesA.Get(), head->entriesB.Get(), head->entriesC.Get()};
    const int32_t timeCount = head->timeCount.Get();
    if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0 || timeCount < 0) return false;
    // What the counts need, in 64 bits, against the byte count at +44 (and
    // the bytes really there).
    const int64_t entryBytes = (static_cast<int64_t>(counts[0]) + counts[1] + counts[2]) * width;
    // Three arrays of 3 words at width 2 and 2 times need 18 + 16 = 34 bytes. In 32 bits a
    // timeCount of 0x20000000 would wrap to 0 bytes here and pass the test below.
    const int64_t needed = entryBytes + static_cast<int64_t>(timeCount) * 8;
    const int64_t tail = static_cast<int64_t>(head->tailLength.Get());
    if (needed > tail || needed > static_cast<int64_t>(length) - headSize) return false;

    const BYTE* coded = payload + headSize;
    std::vector<uint32_t>* arrays[3] = {&part->masksA, &part->masksB, &part->masksC};
    for (int k = 0; k < 3; ++k) {
        const bool valid = width == 4 ? DecodeRuns32(coded, counts[k], maxEntries, arrays[k])
                                      : DecodeRuns16(coded, counts[k], maxEntries, arrays[k]);
        if (!valid) return false;
        // Steps by coded words, not decoded entries, so the next array is found however far this
        // one expanded.
        coded += static_cast<size_t>(counts[k]) * width;
    }
    if (part->masksA.size() != part->masksB.size() || part->masksA.size() != part->masksC.size()) return false;

    part->times.resize(static_cast<size_t>(timeCount));
    for (int32_t i = 0; i < timeCount; ++i) part->times[i] = ReadLeI64(coded + 8 * static_cast<size_t>(i));
    part->partFrom = head->partStart.Get();
    part->partTo = head->partEnd.Get();
    return true;
}

void CArchMapReader2::ClearParts() {
    for (ArchMapPart& part : m_parts) part.Clear();
}
