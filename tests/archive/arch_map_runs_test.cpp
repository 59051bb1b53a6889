// The run-length decoders of the map reply's mask arrays.
#include <gtest/gtest.h>

#include <vector>

#include "engine/archive/arch_map_runs.h"

namespace {

// Runs the 16-bit and 32-bit decoders over one table of coded words, which Words lays out as
// bytes, lowest byte first. A word with its top bit set repeats the value that follows it, and one
// without copies that many literal values. The output must stay within the limit, and input that
// is cut short or too long leaves it empty.
std::vector<BYTE> Words(const std::vector<uint32_t>& words, int width) {
    std::vector<BYTE> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<BYTE>(w >> (8 * i)));
    return bytes;
}

struct RunCase {
    const char* name;
    // Bytes in a coded word, 2 or 4; it also chooses the decoder.
    int width;
    std::vector<uint32_t> coded;
    // The largest number of decoded values allowed: 50 repeats and 2 literals make 52 and fail at
    // 51.
    size_t limit;
    bool valid;
    std::vector<uint32_t> decoded;
};

TEST(ArchMapRuns, DecodesByTheRule) {
    const RunCase cases[] = {
        {"literal pair", 2, {0x0002, 0x1234, 0xFFFF}, 51, true, {0x1234, 0xFFFF}},
        {"repeat of nothing", 2, {0x8000, 9}, 51, true, {}},
        {"repeat without value", 2, {0x8002}, 51, false, {}},
        {"repeat then literals", 2, {0x8003, 7, 2, 5, 6}, 51, true, {7, 7, 7, 5, 6}},
        {"empty literal", 2, {0, 0x8001, 4}, 51, true, {4}},
        {"literal past the end", 2, {3, 1, 2}, 51, false, {}},
        {"16-bit widened with zeros", 2, {0x8002, 0xFFFF}, 51, true, {0xFFFF, 0xFFFF}},
        {"16-bit top repeat over the limit", 2, {0xFFFF, 1}, 51, false, {}},
        {"exactly the limit", 2, {0x8000 | 51, 1}, 51, true, std::vector<uint32_t>(51, 1)},
        {"one over the limit", 2, {0x8000 | 50, 1, 2, 2, 3}, 51, false, {}},
        {"32-bit repeat", 4, {0x80000002, 0xDEADBEEF, 1, 0x80000000}, 51, true, {0xDEADBEEF, 0xDEADBEEF, 0x80000000}},
        {"32-bit largest repeat", 4, {0xFFFFFFFF, 7}, 51, false, {}},
        {"32-bit largest literal", 4, {0x7FFFFFFF, 7}, 51, false, {}},
        {"32-bit repeat without value", 4, {1, 5, 0x80000003}, 51, false, {}},
        {"nothing", 4, {}, 51, true, {}},
    };
    for (const RunCase& c : cases) {
        std::vector<BYTE> bytes = Words(c.coded, c.width);
        // Starts with a stray value, so the comparison also shows that the decoder empties its
        // output, on failure too.
        std::vector<uint32_t> out = {0xdeadbeef};
        const int words = static_cast<int>(c.coded.size());
        const bool valid = c.width == 2 ? DecodeRuns16(bytes.data(), words, c.limit, &out)
                                        : DecodeRuns32(bytes.data(), words, c.limit, &out);
        EXPECT_EQ(c.valid, valid) << c.name;
        EXPECT_EQ(c.decoded, out) << c.name;
        // A count such as 0x7FFFFFFF has to be refused before memory is set aside for it.
        EXPECT_LE(out.capacity(), 64u) << c.name << ": nothing large is made";
    }
}

}  // namespace
