// CRC-32, polynomial 0x04C11DB7, most significant bit first, no reflection
// and no final XOR (CRC-32/MPEG-2 with start value 0xFFFFFFFF).
#pragma once

#include <windows.h>
#include <stddef.h>

DWORD Crc32Msb(const BYTE* bytes, size_t length, DWORD start);
