#include "engine/wire/byte_queue.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "engine/wire/wire_fields.h"

CByteQueue::CByteQueue(Variant variant)
    : m_cap(variant == kSocketQueue ? kSocketCap : kSendBufferCap) {}

CByteQueue::~CByteQueue() {
    free(m_data);
}

bool CByteQueue::Reserve(int size) {
    if (size <= m_allocated)
        return true;
    // Geometric growth keeps a run of small appends linear.
    int64_t grown = static_cast<int64_t>(m_allocated) + m_allocated / 2;
    int64_t want = grown > size ? grown : size;
    if (want < 4096)
        want = 4096;
    if (want > INT32_MAX)
        want = size;
    BYTE* data = static_cast<BYTE*>(realloc(m_data, static_cast<size_t>(want)));
    if (!data)
        return false;
    m_data = data;
    m_allocated = static_cast<int>(want);
    return true;
}

bool CByteQueue::Append(const void* data, int n) {
    if (n <= 0 || !data || !HasRoom())
        return false;
    int64_t end = static_cast<int64_t>(m_readOffset) + m_count + n;
    if (end > INT32_MAX || !Reserve(static_cast<int>(end)))
        return false;
    memcpy(m_data + m_readOffset + m_count, data, n);
    m_count += n;
    if (m_size < end)
        m_size = static_cast<int>(end);
    return true;
}

bool CByteQueue::AppendMessage(int type, const void* data1, int length1, const void* data2, int length2) {
    if (!HasRoom())
        return false;   // the whole message is dropped
    if (length1 < 0 || length2 < 0 || (length1 > 0 && !data1) || (length2 > 0 && !data2))
        return false;
    int64_t payload = static_cast<int64_t>(length1) + length2;
    int64_t end = static_cast<int64_t>(m_readOffset) + m_count + 8 + payload;
    if (payload > INT32_MAX || end > INT32_MAX || !Reserve(static_cast<int>(end)))
        return false;
    BYTE* p = m_data + m_readOffset + m_count;
    WriteLeU32(p, static_cast<uint32_t>(type));
    WriteLeU32(p + 4, static_cast<uint32_t>(payload));
    if (length1 > 0)
        memcpy(p + 8, data1, length1);
    if (length2 > 0)
        memcpy(p + 8 + length1, data2, length2);
    m_count += static_cast<int>(8 + payload);
    if (m_size < end)
        m_size = static_cast<int>(end);
    return true;
}

void CByteQueue::Consume(int n) {
    if (n < 0)
        n = 0;
    if (n > m_count)
        n = m_count;
    m_readOffset += n;
    m_count -= n;
    if (m_readOffset > m_threshold) {
        memmove(m_data, m_data + m_readOffset, m_count);
        m_size -= m_readOffset;
        m_readOffset = 0;
    }
}

void CByteQueue::Clear() {
    m_readOffset = 0;
    m_count = 0;
    m_size = 0;
}
