/*
 * Holds arriving frames in a fixed circle of records until they are taken in arrival order. Push
 * fills the slot at the write index and Pop empties the one at the read index; equal indices mean
 * empty, so one slot stays unused. The caller provides the locking.
 */
#include "engine/archive/arch_media_reader21.h"

#include "engine/wire/wire_fields.h"
#include "engine/wire/wire_messages.h"
#include "runtime/app/object_block.h"

namespace vid = wire::video;

void STDMETHODCALLTYPE CArchMediaReader21::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CArchMediaReader21::Reset() {
    m_readIndex = 0;
    m_writeIndex = 0;
}

void CArchMediaReader21::Push(const BYTE* payload, int length) {
    const int headSize = static_cast<int>(sizeof(vid::MsgArchFrameHead));
    if (!payload || length < headSize) return;
    const vid::MsgArchFrameHead* head = LayoutAt<vid::MsgArchFrameHead>(payload);
    const int next = (m_writeIndex + 1) % kRecordCount;
    // With read index 5 and write index 4, 39 frames wait; record 5 is given up, the new frame
    // goes into 4 and the indices become 6 and 5.
    if (next == m_readIndex) m_readIndex = (m_readIndex + 1) % kRecordCount;   // full: drop the oldest
    ArchFrameRecord& record = m_records[m_writeIndex];
    record.camera = head->camera.Get();
    record.valueA = head->valueA.Get();
    record.valueB = head->valueB.Get();
    record.time = head->time.Get();
    record.position = head->position.Get();
    record.nextPosition = head->nextPosition.Get();
    record.marker = head->marker.Get();
    record.kind = head->kind;
    // The payload length at +56 was checked against the message; the bytes
    // really there are the limit all the same.
    int bytes = length - headSize;
    const uint32_t declared = head->length.Get();
    // bytes is not negative after the check above, so the unsigned comparison also holds for a
    // declared length of 0x80000000 or more, which leaves bytes as it is.
    if (declared < static_cast<uint32_t>(bytes)) bytes = static_cast<int>(declared);
    if (record.data.GetCapacity() < bytes + 16) record.data.Reserve(bytes + 16);
    record.data.Assign(payload + headSize, bytes);
    m_writeIndex = next;
}

int CArchMediaReader21::Pop(ArchFrameRecord* out) {
    if (m_readIndex == m_writeIndex) return 0;
    ArchFrameRecord& record = m_records[m_readIndex];
    out->camera = record.camera;
    out->valueA = record.valueA;
    out->valueB = record.valueB;
    out->time = record.time;
    out->position = record.position;
    out->nextPosition = record.nextPosition;
    out->marker = record.marker;
    out->kind = record.kind;
    out->data.Swap(record.data);
    m_readIndex = (m_readIndex + 1) % kRecordCount;
    return 1;
}

int CArchMediaReader21::Count() const {
    // Adding kRecordCount keeps the sum positive after a wrap: write 2 and read 38 give 4.
    return (m_writeIndex - m_readIndex + kRecordCount) % kRecordCount;
}
