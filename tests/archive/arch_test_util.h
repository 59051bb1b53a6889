// Archive reply bodies built byte by byte for the archive tests: map reply
// parts (message 17) with any counts, and archive frames (message 1004).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

namespace archtest {

inline void PutLe(std::vector<BYTE>& v, size_t at, uint64_t x, int bytes) {
    if (v.size() < at + bytes) v.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<BYTE>(x >> (8 * i));
}

const int64_t kAutoCount = INT64_MIN;

// A map reply part. The head's counts are given as they go on the wire (so
// they may lie); `coded` holds the coded words of A, B and C one after the
// other, `times` the times; the byte count at +44 is what follows the head
// unless tailLength is given.
struct MapPart {
    int64_t requestFrom = 0;
    int64_t requestTo = 0;
    int64_t partFrom = 0;
    int64_t partTo = 0;
    int32_t entries[3] = {0, 0, 0};
    uint32_t format = 51;                // bit 31: 32-bit words
    int64_t timeCount = kAutoCount;      // kAutoCount: times.size()
    int64_t tailLength = -1;             // -1: the real tail
    std::vector<uint32_t> coded;
    std::vector<int64_t> times;
};

inline std::vector<BYTE> MapReplyBody(const MapPart& p) {
    const int width = (p.format & 0x80000000u) ? 4 : 2;
    std::vector<BYTE> v(56);
    PutLe(v, 0, static_cast<uint64_t>(p.requestFrom), 8);
    PutLe(v, 8, static_cast<uint64_t>(p.requestTo), 8);
    PutLe(v, 16, static_cast<uint64_t>(p.partFrom), 8);
    PutLe(v, 24, static_cast<uint64_t>(p.partTo), 8);
    for (int k = 0; k < 3; ++k) PutLe(v, 32 + 4 * k, static_cast<uint32_t>(p.entries[k]), 4);
    PutLe(v, 48, p.format, 4);
    PutLe(v, 52, static_cast<uint32_t>(p.timeCount == kAutoCount ? static_cast<int64_t>(p.times.size()) : p.timeCount),
          4);
    for (uint32_t word : p.coded) PutLe(v, v.size(), word, width);
    for (int64_t t : p.times) PutLe(v, v.size(), static_cast<uint64_t>(t), 8);
    PutLe(v, 44, static_cast<uint32_t>(p.tailLength < 0 ? static_cast<int64_t>(v.size() - 56) : p.tailLength), 4);
    return v;
}

// A literal run of the given entries for each of the three arrays.
inline MapPart LiteralPart(int64_t from, int64_t to, int64_t partFrom, int64_t partTo,
                           const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                           const std::vector<uint32_t>& c, bool wide) {
    MapPart p;
    p.requestFrom = from;
    p.requestTo = to;
    p.partFrom = partFrom;
    p.partTo = partTo;
    p.format = (wide ? 0x80000000u : 0) | static_cast<uint32_t>(a.size());
    const std::vector<uint32_t>* arrays[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        p.coded.push_back(static_cast<uint32_t>(arrays[k]->size()));
        p.coded.insert(p.coded.end(), arrays[k]->begin(), arrays[k]->end());
        p.entries[k] = static_cast<int32_t>(arrays[k]->size() + 1);
    }
    return p;
}

struct Frame {
    uint32_t camera = 0;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    int64_t time = 0;
    int64_t position = 0;
    int64_t nextPosition = 0;
    uint32_t sequence = 0;
    uint32_t marker = 0;
    BYTE kind = 1;
    std::vector<BYTE> payload;
};

inline std::vector<BYTE> FrameBody(const Frame& f) {
    std::vector<BYTE> v(64 + f.payload.size());
    PutLe(v, 0, f.camera, 4);
    PutLe(v, 4, f.valueA, 4);
    PutLe(v, 8, f.valueB, 4);
    PutLe(v, 16, static_cast<uint64_t>(f.time), 8);
    PutLe(v, 24, static_cast<uint64_t>(f.position), 8);
    PutLe(v, 32, static_cast<uint64_t>(f.nextPosition), 8);
    PutLe(v, 44, f.sequence, 4);
    PutLe(v, 48, f.marker, 4);
    v[52] = f.kind;
    PutLe(v, 56, static_cast<uint32_t>(f.payload.size()), 4);
    for (size_t i = 0; i < f.payload.size(); ++i) v[64 + i] = f.payload[i];
    return v;
}

}  // namespace archtest

namespace archtest {

struct NamedBody {
    const char* name;
    std::vector<BYTE> body;
};

// Map reply parts for a request of 500 bins from `from` to `to` that a
// reader must not store: bad runs, lying or negative counts, unequal arrays.
inline std::vector<NamedBody> CraftedMapBodies(int64_t from, int64_t to) {
    std::vector<NamedBody> out;
    auto part = [&](uint32_t format) {
        MapPart p;
        p.requestFrom = from;
        p.requestTo = to;
        p.partFrom = from;
        p.partTo = from + (to - from) / 10;
        p.format = format;
        return p;
    };
    const uint32_t wide = 0x80000000u | 51, narrow = 51;
    {
        MapPart p = part(narrow);   // 0x7FFF copies of one value in each array
        p.coded = {0xFFFF, 1, 0xFFFF, 1, 0xFFFF, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        out.push_back({"16-bit repeats of 0x7FFF", MapReplyBody(p)});
    }
    {
        MapPart p = part(wide);
        p.coded = {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        out.push_back({"32-bit repeats of 0x7FFFFFFF", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {5, 1, 2, 0x8001, 0, 0x8001, 0};
        p.entries[0] = 3;   // the literal run of 5 reaches past A's three words
        p.entries[1] = p.entries[2] = 2;
        out.push_back({"literal run past the end", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8001, 4, 0x8003, 0x8001, 4};
        p.entries[0] = 2;
        p.entries[1] = 1;   // B is a repeat word without its value
        p.entries[2] = 2;
        out.push_back({"repeat word without its value", MapReplyBody(p)});
    }
    {
        MapPart p = part(wide);
        p.entries[0] = 0x40000000;   // 2^30 words of 4 bytes: 2^32 bytes, 0 in 32 bits
        p.entries[1] = 0x40000000;
        p.entries[2] = 0;
        p.coded = {0x80000001u, 1};
        out.push_back({"counts whose byte total overflows 32 bits", MapReplyBody(p)});
    }
    {
        MapPart p = part(wide);
        p.timeCount = 0x20000000;   // 2^32 bytes of times
        p.coded = {0x80000001u, 1, 0x80000001u, 1, 0x80000001u, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        out.push_back({"time count whose bytes overflow 32 bits", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8001, 1, 0x8001, 1, 0x8001, 1};
        p.entries[0] = -2;
        p.entries[1] = 2;
        p.entries[2] = 2;
        out.push_back({"negative count", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8001, 1, 0x8001, 1, 0x8001, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        p.times = {5};
        p.timeCount = -1000;
        out.push_back({"negative time count", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8003, 1, 0x8002, 1, 0x8003, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        out.push_back({"unequal A, B and C", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8001, 1, 0x8001, 1, 0x8001, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        p.times = {1, 2};
        p.timeCount = 3;   // one more time than there are bytes
        out.push_back({"too many times", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8001, 1, 0x8001, 1, 0x8001, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 3;   // more words than the byte count holds
        out.push_back({"entries past the byte count", MapReplyBody(p)});
    }
    {
        MapPart p = part(narrow);
        p.coded = {0x8000 | 52, 1, 0x8000 | 52, 1, 0x8000 | 52, 1};
        p.entries[0] = p.entries[1] = p.entries[2] = 2;
        out.push_back({"more entries than a part has", MapReplyBody(p)});
    }
    return out;
}

// A valid part 0 of that request: 51 entries of camera bits 0 and 2 in A.
inline std::vector<BYTE> ValidMapBody(int64_t from, int64_t to) {
    MapPart p = LiteralPart(from, to, from, from + (to - from) / 10, std::vector<uint32_t>(51, 5),
                            std::vector<uint32_t>(51, 1), std::vector<uint32_t>(51, 4), true);
    p.times = {from + 7};
    return MapReplyBody(p);
}

}  // namespace archtest
