/*
 * Expands run-length coded words into 32-bit entries. One template walks the input for both word
 * widths, and the two public functions pick the width together with its matching little-endian
 * reader.
 */
#include "engine/archive/arch_map_runs.h"

#include "engine/wire/wire_fields.h"

namespace {

uint32_t ReadWord16(const BYTE* p) { return ReadLeU16(p); }
uint32_t ReadWord32(const BYTE* p) { return ReadLeU32(p); }

template <int Width, uint32_t (*Read)(const BYTE*)>
bool DecodeRuns(const BYTE* coded, int words, size_t maxDecoded, std::vector<uint32_t>* out) {
    const uint32_t topBit = Width == 2 ? 0x8000u : 0x80000000u;
    out->clear();
    if (words <= 0 || !coded) return true;
    const size_t count = static_cast<size_t>(words);
    size_t at = 0;
    while (at < count) {
        const uint32_t control = Read(coded + at * Width);
        ++at;
        const size_t run = control & (topBit - 1);
        // Earlier runs were held to the limit, so out->size() never exceeds maxDecoded and the
        // subtraction cannot wrap.
        const size_t room = maxDecoded - out->size();
        bool valid;
        // With 16-bit words, the hex input 8003 0005 0002 0001 0004 gives 5, 5, 5 from the repeat
        // and then the literals 1, 4.
        if (control & topBit) {
            valid = at < count && run <= room;   // a value word follows; not too many entries
            if (valid) out->insert(out->end(), run, Read(coded + at * Width));
            ++at;
        } else {
            valid = run <= count - at && run <= room;   // within the array; not too many entries
            if (valid)
                for (size_t i = 0; i < run; ++i) out->push_back(Read(coded + (at + i) * Width));
            at += run;
        }
        if (!valid) {
            out->clear();
            return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeRuns16(const BYTE* coded, int words, size_t maxDecoded, std::vector<uint32_t>* out) {
    return DecodeRuns<2, ReadWord16>(coded, words, maxDecoded, out);
}

bool DecodeRuns32(const BYTE* coded, int words, size_t maxDecoded, std::vector<uint32_t>* out) {
    return DecodeRuns<4, ReadWord32>(coded, words, maxDecoded, out);
}
