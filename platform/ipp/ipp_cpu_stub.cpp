// Processor detection and the forced level of the primitives' dispatch.
#include "ipp/ipp_cpu.h"

#include <windows.h>
#include <cpuid.h>

namespace {

// -1: nothing forced. Written by IppForceCpuLevel on the set-up thread, read
// by any thread.
volatile LONG g_forcedLevel = -1;

unsigned long long ReadXcr0() {
    unsigned eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

int Detect() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return kIppCpuC;
    if (!(edx & bit_SSE2))
        return kIppCpuC;
    int level = kIppCpuSse2;
    if (ecx & bit_SSSE3)
        level = kIppCpuSsse3;
    // AVX state must be saved by the system (OSXSAVE, XCR0 bits 1 and 2)
    // before any AVX2 instruction may run.
    bool osSavesAvx = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (ReadXcr0() & 6) == 6;
    if (level == kIppCpuSsse3 && osSavesAvx && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        if (ebx & bit_AVX2)
            level = kIppCpuAvx2;
    }
    return level;
}

}  // namespace

int IppDetectCpuLevel() {
    static const int detected = Detect();
    return detected;
}

int IppGetCpuLevel() {
    LONG forced = g_forcedLevel;
    return forced >= 0 ? static_cast<int>(forced) : IppDetectCpuLevel();
}

void IppForceCpuLevel(int level) {
    int best = IppDetectCpuLevel();
    if (level < kIppCpuC)
        level = kIppCpuC;
    if (level > best)
        level = best;
    InterlockedExchange(&g_forcedLevel, level);
}
