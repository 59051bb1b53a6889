// CBaseBuffer: a growable byte buffer in 32-byte aligned memory, for pictures
// and work areas that the vector primitives read and write.
//
// The block is only replaced when it must grow (or on request), so per-frame
// work buffers keep their memory between frames. Not thread-safe: each buffer
// belongs to one owner at a time.
#pragma once

#include <windows.h>

class CBaseBuffer {
public:
    CBaseBuffer() = default;
    ~CBaseBuffer();
    CBaseBuffer(const CBaseBuffer&) = delete;
    CBaseBuffer& operator=(const CBaseBuffer&) = delete;

    // Destroys the buffer; bit 0 of flags also frees its memory (heap objects).
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags);

    // Makes the size n (n < 0 counts as 0). Without `reallocate` the block is
    // kept when n fits the capacity (bytes beyond the old size keep whatever
    // they held); otherwise a block of exactly n bytes replaces it, keeping
    // min(old size, n) bytes and zeroing the rest. No memory: empty buffer.
    void SetSize(int n, BOOL reallocate);
    // Grows the capacity to at least n; a new block drops the contents but the
    // size stays. No memory: empty buffer.
    void Reserve(int n);
    // Reserve(n), size n, then n bytes copied from source (when not NULL).
    // No memory: empty buffer, nothing copied.
    void Assign(const void* source, int n);
    // Exchanges blocks, sizes and capacities with `other`: a buffer handed
    // out keeps its bytes while its owner goes on filling the other one.
    void Swap(CBaseBuffer& other);

    BYTE* GetData() const { return m_data; }
    int GetSize() const { return m_size; }
    int GetCapacity() const { return m_capacity; }

private:
    void Release();

    int m_size = 0;           // bytes in use
    BYTE* m_data = nullptr;   // AlignedAlloc block, or NULL
    int m_capacity = 0;       // bytes in the block
};
