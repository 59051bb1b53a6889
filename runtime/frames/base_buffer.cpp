#include "runtime/frames/base_buffer.h"

#include <string.h>

#include "ipp/ipp_core.h"
#include "runtime/app/object_block.h"

CBaseBuffer::~CBaseBuffer() {
    Release();
}

void STDMETHODCALLTYPE CBaseBuffer::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CBaseBuffer::Release() {
    AlignedFree(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void CBaseBuffer::SetSize(int n, BOOL reallocate) {
    if (n < 0)
        n = 0;
    if (n == m_size)
        return;
    if (!reallocate && n <= m_capacity) {
        m_size = n;
        return;
    }
    BYTE* block = nullptr;
    if (n > 0) {
        block = static_cast<BYTE*>(AlignedAlloc(n));
        if (!block) {
            Release();
            return;
        }
        int keep = m_size < n ? m_size : n;
        if (keep > 0)
            memcpy(block, m_data, static_cast<size_t>(keep));
        if (n > keep)
            memset(block + keep, 0, static_cast<size_t>(n - keep));
    }
    AlignedFree(m_data);
    m_data = block;
    m_capacity = n;
    m_size = n;
}

void CBaseBuffer::Reserve(int n) {
    if (m_capacity >= n)
        return;
    AlignedFree(m_data);
    m_data = static_cast<BYTE*>(AlignedAlloc(n));
    if (!m_data) {
        m_size = 0;
        m_capacity = 0;
        return;
    }
    m_capacity = n;
}

void CBaseBuffer::Assign(const void* source, int n) {
    if (n < 0)
        n = 0;
    Reserve(n);
    if (n > 0 && !m_data)
        return;  // no memory: Reserve left the buffer empty
    m_size = n;
    if (source && n > 0)
        memcpy(m_data, source, static_cast<size_t>(n));
}

void CBaseBuffer::Swap(CBaseBuffer& other) {
    BYTE* data = m_data;
    int size = m_size;
    int capacity = m_capacity;
    m_data = other.m_data;
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.m_data = data;
    other.m_size = size;
    other.m_capacity = capacity;
}
