#include "ipp/ipp_core.h"

#include <stdlib.h>
#include <string.h>

namespace {
constexpr uintptr_t kAlignment = 32;
}

// The block is taken from the C heap with room for the alignment and for the
// heap pointer, which is kept in the word just below the aligned address.
void* AlignedAlloc(int bytes) {
    if (bytes <= 0)
        return nullptr;
    size_t total = static_cast<size_t>(bytes) + kAlignment + sizeof(void*);
    void* raw = malloc(total);
    if (!raw)
        return nullptr;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + kAlignment - 1) & ~(kAlignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* block) {
    if (block)
        free(reinterpret_cast<void**>(block)[-1]);
}

// The C library's copy and fill are already vector code; tools/bench_imaging
// reports the plane copy built on them.
IppStatus CopyBytes(const void* src, void* dst, int length) {
    if (!src || !dst)
        return kIppErrNull;
    if (length <= 0)
        return kIppErrSize;
    memcpy(dst, src, static_cast<size_t>(length));
    return kIppOk;
}

IppStatus FillBytes(uint8_t value, void* dst, int length) {
    if (!dst)
        return kIppErrNull;
    if (length <= 0)
        return kIppErrSize;
    memset(dst, value, static_cast<size_t>(length));
    return kIppOk;
}
