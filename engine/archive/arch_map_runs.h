// The run-length code of the archive map reply's mask arrays. Each step reads
// a control word c: with its top bit set, the next word is written
// (c without the top bit) times; with it clear, c literal words follow and
// are copied. Words are little-endian, 16 or 32 bits wide; 16-bit values are
// widened with zeros.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Decodes `words` coded words at `coded` into *out (emptied first). Returns
// false for an invalid array: a literal run that reaches past the end, a
// repeat word without its value, or more than maxDecoded decoded entries;
// then *out is empty. The limit is checked before anything is written, so a
// few coded words never make a large array.
bool DecodeRuns16(const BYTE* coded, int words, size_t maxDecoded, std::vector<uint32_t>* out);
bool DecodeRuns32(const BYTE* coded, int words, size_t maxDecoded, std::vector<uint32_t>* out);
