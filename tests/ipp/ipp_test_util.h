// Helpers of the primitive tests: buffers that end at a page edge, seeded
// random bytes and running a call at each processor level.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "ipp/ipp_cpu.h"

// `size` bytes whose last byte is the last readable byte before a guard page,
// so that any read or write past the end faults. `offset` moves the start
// back by that many bytes as well (to vary alignment) without moving the end.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : m_size(size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        size_t pages = (size + page - 1) / page + 1;
        m_pages = pages * page + page;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_pages, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + pages * page, page, PAGE_NOACCESS, &old);
        m_data = m_base + pages * page - size;
    }
    ~GuardedBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pages = 0;
};

inline void FillRandom(uint8_t* p, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(rng() >> 24);
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    FillRandom(v.data(), n, seed);
    return v;
}

// Forces a level for one scope and restores the detected one afterwards.
class CpuLevelScope {
public:
    explicit CpuLevelScope(int level) { IppForceCpuLevel(level); }
    ~CpuLevelScope() { IppForceCpuLevel(IppDetectCpuLevel()); }
};

// The vector levels this processor can run.
inline std::vector<int> VectorLevels() {
    std::vector<int> levels;
    for (int l = kIppCpuSse2; l <= IppDetectCpuLevel(); ++l)
        levels.push_back(l);
    return levels;
}

// Index of the first differing byte, or -1.
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}
