/*
 * Computes a CRC one byte at a time from a table built at compile time; passing one result as the
 * next start continues over split data.
 */
#include "runtime/settings/crc32.h"

#include <array>

namespace {

constexpr DWORD kPolynomial = 0x04C11DB7;

// table[i]: the CRC register after shifting the byte i through it from the top.
constexpr std::array<DWORD, 256> MakeTable() {
    std::array<DWORD, 256> table{};
    for (DWORD i = 0; i < 256; ++i) {
        // For i = 1 seven shifts bring the bit to the top and the eighth applies the polynomial,
        // so table[1] is 0x04C11DB7.
        DWORD value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<DWORD, 256> kTable = MakeTable();

}  // namespace

DWORD Crc32Msb(const void* data, size_t bytes, DWORD start) {
    const BYTE* in = static_cast<const BYTE*>(data);
    DWORD value = start;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) ^ kTable[((value >> 24) ^ in[i]) & 0xFF];
    return value;
}
