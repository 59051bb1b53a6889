// Aligned memory and byte copy and fill of our primitives.
#pragma once

#include "ipp/ipp_types.h"

// A block of `bytes` bytes at a 32-byte boundary, or NULL when bytes <= 0 or
// there is no memory. Freed with AlignedFree only.
void* AlignedAlloc(int bytes);
// Frees a block of AlignedAlloc; NULL is ignored.
void AlignedFree(void* block);

// Copies `length` bytes; the two ranges must not overlap.
IppStatus CopyBytes(const void* src, void* dst, int length);
// Sets `length` bytes to `value`.
IppStatus FillBytes(uint8_t value, void* dst, int length);
