#include "runtime/crc32.h"

namespace {

struct CrcTable {
    DWORD entries[256];
    CrcTable() {
        for (DWORD i = 0; i < 256; ++i) {
            DWORD value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
            entries[i] = value;
        }
    }
};

const CrcTable kCrcTable;

}  // namespace

DWORD Crc32Msb(const BYTE* bytes, size_t length, DWORD start) {
    DWORD value = start;
    for (size_t i = 0; i < length; ++i)
        value = (value << 8) ^ kCrcTable.entries[(value >> 24) ^ bytes[i]];
    return value;
}
