// Field types and helpers for the server wire protocol: every integer on the
// wire is little-endian and most fields are unaligned, so fields are byte
// arrays with explicit readers and writers. A layout built from these types has
// alignment 1 and exactly the size of its bytes.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string.h>
#include <string>

inline uint16_t ReadLeU16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLeU32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t ReadLeI32(const BYTE* p) { return static_cast<int32_t>(ReadLeU32(p)); }
inline int16_t ReadLeI16(const BYTE* p) { return static_cast<int16_t>(ReadLeU16(p)); }
inline uint64_t ReadLeU64(const BYTE* p) {
    return static_cast<uint64_t>(ReadLeU32(p)) | (static_cast<uint64_t>(ReadLeU32(p + 4)) << 32);
}
inline int64_t ReadLeI64(const BYTE* p) { return static_cast<int64_t>(ReadLeU64(p)); }
inline uint16_t ReadBeU16(const BYTE* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void WriteLeU16(BYTE* p, uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void WriteLeU32(BYTE* p, uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}
inline void WriteLeU64(BYTE* p, uint64_t v) {
    WriteLeU32(p, static_cast<uint32_t>(v));
    WriteLeU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Field types of the layouts. Each is its bytes and nothing else.
struct LeU16 {
    BYTE b[2];
    uint16_t Get() const { return ReadLeU16(b); }
    void Set(uint16_t v) { WriteLeU16(b, v); }
};
struct LeU32 {
    BYTE b[4];
    uint32_t Get() const { return ReadLeU32(b); }
    void Set(uint32_t v) { WriteLeU32(b, v); }
};
struct LeI32 {
    BYTE b[4];
    int32_t Get() const { return ReadLeI32(b); }
    void Set(int32_t v) { WriteLeU32(b, static_cast<uint32_t>(v)); }
};
struct LeI64 {
    BYTE b[8];
    int64_t Get() const { return ReadLeI64(b); }
    void Set(int64_t v) { WriteLeU64(b, static_cast<uint64_t>(v)); }
};
// An IEEE double, stored as the little-endian bytes of its 64-bit pattern.
struct LeF64 {
    BYTE b[8];
    double Get() const {
        uint64_t bits = ReadLeU64(b);
        double v;
        memcpy(&v, &bits, sizeof(v));
        return v;
    }
    void Set(double v) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof(bits));
        WriteLeU64(b, bits);
    }
};

// Reads a layout from a payload whose size the caller has checked.
template <class Layout>
const Layout* LayoutAt(const BYTE* payload) {
    static_assert(alignof(Layout) == 1, "wire layouts are byte-aligned");
    return reinterpret_cast<const Layout*>(payload);
}

// The 8-bit text of a NUL-padded field: up to the first NUL, at most
// maxChars characters, never past the field.
std::string ReadFieldText(const char* field, int fieldSize, int maxChars);
// Copies text into a field, cut to maxChars characters and NUL-padded.
void WriteFieldText(char* field, int fieldSize, const char* text, int maxChars);
// The UTF-16LE text of a field of `units` units: up to the first 0 unit, at
// most maxUnits units.
std::wstring ReadFieldTextW(const LeU16* field, int units, int maxUnits);
// Writes UTF-16LE text cut to maxUnits units, 0-padded over `units` units.
void WriteFieldTextW(LeU16* field, int units, const wchar_t* text, int maxUnits);

// Whether a message of `length` bytes is exactly a head of `headSize` bytes
// followed by `tailLength` bytes, the tail length being a field from the
// network: computed in 64 bits so no value can wrap.
inline bool IsExactSum(int length, int headSize, uint32_t tailLength) {
    return length >= headSize &&
           static_cast<int64_t>(length) == static_cast<int64_t>(headSize) + static_cast<int64_t>(tailLength);
}
