// Fixtures shared by the wire tests: JPEG pictures built byte by byte, a
// buffer whose end touches an inaccessible page (a read past it faults), and
// a small seeded generator.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string.h>
#include <vector>

// A JFIF picture: SOI, APP0 "JFIF", DQT, SOF0, SOS with a few data bytes, EOI.
struct JfifLayout {
    int width = 640;
    int height = 480;
    int precision = 8;
    int components = 3;
    int sofLengthDelta = 0;   // added to the start-of-frame segment's length field
    BYTE sampling = 0x22;     // of the first component
};

inline std::vector<BYTE> MakeJfif(const JfifLayout& s) {
    std::vector<BYTE> v = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                           0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    v.insert(v.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    for (int i = 0; i < 64; ++i)
        v.push_back(static_cast<BYTE>(1 + i));
    int sofLength = 8 + 3 * s.components + s.sofLengthDelta;
    v.insert(v.end(), {0xFF, 0xC0, static_cast<BYTE>(sofLength >> 8), static_cast<BYTE>(sofLength),
                       static_cast<BYTE>(s.precision), static_cast<BYTE>(s.height >> 8),
                       static_cast<BYTE>(s.height), static_cast<BYTE>(s.width >> 8), static_cast<BYTE>(s.width),
                       static_cast<BYTE>(s.components)});
    for (int c = 0; c < s.components; ++c)
        v.insert(v.end(), {static_cast<BYTE>(c + 1), c == 0 ? s.sampling : static_cast<BYTE>(0x11),
                           static_cast<BYTE>(c ? 1 : 0)});
    v.insert(v.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xD9});
    return v;
}

// n bytes that end right where an inaccessible page begins.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::vector<BYTE>& bytes) : GuardedBuffer(bytes.data(), bytes.size()) {}
    GuardedBuffer(const void* data, size_t n) : m_size(n) {
        const size_t page = 4096;
        size_t pages = (n + page - 1) / page + 1;
        m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        m_data = m_base + (pages - 1) * page - n;
        if (n)
            memcpy(m_data, data, n);
    }
    ~GuardedBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    const BYTE* data() const { return m_data; }
    int size() const { return static_cast<int>(m_size); }

private:
    BYTE* m_base;
    BYTE* m_data;
    size_t m_size;
};

// Bytes seed, seed + step, seed + 2 step, ... (mod 256); the test server's
// send-fill makes the step-1 pattern.
inline std::vector<BYTE> TestPattern(int n, int seed, int step = 1) {
    std::vector<BYTE> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(seed + i * step);
    return v;
}

// A fixed-seed generator so a failing case can be replayed.
class TestRandom {
public:
    explicit TestRandom(uint32_t seed) : m_state(seed ? seed : 1) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }

private:
    uint32_t m_state;
};
