// The protected form of a binary property: bytes 0-3 the data length
// (32-bit little-endian), the data, then the CRC-32 (MSB-first, start value
// 0xFFFFFFFF) of everything before it, little-endian; then every byte i of
// the n bytes is XORed with ((T[i % 10] * i * n) - 1) * i in 8-bit
// arithmetic, T being the ten scramble bytes of this file format.
#pragma once

#include <windows.h>

#include <vector>

std::vector<BYTE> ProtectBytes(const std::vector<BYTE>& data);

// FALSE (and `data` untouched) when the bytes are shorter than 8, or their
// length field or CRC does not match.
bool UnprotectBytes(const std::vector<BYTE>& bytes, std::vector<BYTE>* data);
