// CRC-32 with the polynomial 0x04C11DB7 taken most significant bit first, no
// reflection and no final XOR (from 0xFFFFFFFF: the CRC-32/MPEG-2 form).
#pragma once

#include <windows.h>

#include <cstddef>

DWORD Crc32Msb(const void* data, size_t bytes, DWORD start);
