/*
 * Packs bytes with their length and a CRC, masks the result, and reverses this with checks. The
 * CRC covers the unmasked length and data, so the writer scrambles last and the reader unscrambles
 * first.
 */
#include "runtime/storage/protected_bytes.h"

#include <algorithm>

#include "runtime/settings/crc32.h"

namespace {

// File-format constant, not a secret: a value written must read back, so the
// writer and the reader use the same ten bytes.
const BYTE kScramble[10] = {0x4B, 0x65, 0x6C, 0x63, 0x9D, 0x21, 0xE7, 0x58, 0x3A, 0xC6};

// The XOR is its own inverse, so one pass scrambles and unscrambles.
void Scramble(std::vector<BYTE>* bytes) {
    // Only the low 8 bits of the size and of the index enter the products, while the table
    // position uses the full index. With 12 bytes, index 1 gives 0x65 * 12 = 188 in 8 bits, less 1
    // is 187, so the mask is 0xBB; index 0 always has mask 0.
    BYTE n = static_cast<BYTE>(bytes->size());
    for (size_t index = 0; index < bytes->size(); ++index) {
        BYTE i = static_cast<BYTE>(index);
        BYTE mask = static_cast<BYTE>(kScramble[index % 10] * i);
        mask = static_cast<BYTE>(mask * n);
        mask = static_cast<BYTE>(mask - 1);
        mask = static_cast<BYTE>(mask * i);
        (*bytes)[index] ^= mask;
    }
}

void PutLe32(BYTE* at, DWORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
    at[2] = static_cast<BYTE>(value >> 16);
    at[3] = static_cast<BYTE>(value >> 24);
}

DWORD GetLe32(const BYTE* at) {
    // The top byte is widened to DWORD first, as shifting it as an int could reach the sign bit.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<DWORD>(at[3]) << 24);
}

}  // namespace

std::vector<BYTE> ProtectBytes(const std::vector<BYTE>& data) {
    // Four bytes of length and four of CRC, so empty data gives 8 bytes, the least the reader
    // accepts.
    std::vector<BYTE> bytes(data.size() + 8);
    PutLe32(bytes.data(), static_cast<DWORD>(data.size()));
    std::copy(data.begin(), data.end(), bytes.begin() + 4);
    size_t crcAt = bytes.size() - 4;
    PutLe32(bytes.data() + crcAt, Crc32Msb(bytes.data(), crcAt, 0xFFFFFFFFu));
    Scramble(&bytes);
    return bytes;
}

bool UnprotectBytes(const std::vector<BYTE>& bytes, std::vector<BYTE>* data) {
    if (bytes.size() < 8)
        return false;
    // Working on a copy lets data be the same vector as bytes.
    std::vector<BYTE> plain = bytes;
    Scramble(&plain);
    size_t crcAt = plain.size() - 4;
    if (GetLe32(plain.data()) != plain.size() - 8)
        return false;
    if (GetLe32(plain.data() + crcAt) != Crc32Msb(plain.data(), crcAt, 0xFFFFFFFFu))
        return false;
    data->assign(plain.begin() + 4, plain.begin() + crcAt);
    return true;
}
