#include "ipp/ipp_cpu.h"

#include <cpuid.h>
#include <windows.h>

namespace {

// -1 until detected. Written once by whichever thread detects first; the
// values are the same for every thread, so a race only repeats the work.
volatile LONG g_features = -1;
volatile LONG g_level = -1;

unsigned ReadXcr0() {
    unsigned lo, hi;
    // xgetbv with ECX = 0; encoded as bytes so no -mxsave is needed.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    return lo;
}

unsigned Detect() {
    unsigned a, b, c, d;
    unsigned features = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return 0;
    unsigned maxLeaf = a;
    __cpuid(1, a, b, c, d);
    if (d & bit_SSE2)
        features |= kIppFeatureSse2;
    if (c & bit_SSSE3)
        features |= kIppFeatureSsse3;
    if (c & bit_SSE4_1)
        features |= kIppFeatureSse41;
    // AVX needs the processor's flag and an OS that saves the XMM and YMM
    // state on context switches (OSXSAVE, then XCR0 bits 1 and 2).
    bool osAvx = false;
    if ((c & bit_OSXSAVE) && (c & bit_AVX))
        osAvx = (ReadXcr0() & 6) == 6;
    if (osAvx) {
        features |= kIppFeatureAvx;
        if (maxLeaf >= 7) {
            __cpuid_count(7, 0, a, b, c, d);
            if (b & bit_AVX2)
                features |= kIppFeatureAvx2;
        }
    }
    return features;
}

int LevelOf(unsigned features) {
    if (!(features & kIppFeatureSse2))
        return kIppCpuC;
    if (!(features & kIppFeatureSsse3))
        return kIppCpuSse2;
    if (!(features & kIppFeatureAvx2))
        return kIppCpuSsse3;
    return kIppCpuAvx2;
}

}  // namespace

unsigned IppCpuFeatures() {
    LONG f = g_features;
    if (f < 0) {
        f = static_cast<LONG>(Detect());
        InterlockedExchange(&g_features, f);
    }
    return static_cast<unsigned>(f);
}

int IppDetectCpuLevel() {
    return LevelOf(IppCpuFeatures());
}

int IppGetCpuLevel() {
    LONG level = g_level;
    if (level < 0) {
        level = IppDetectCpuLevel();
        InterlockedCompareExchange(&g_level, level, -1);
        level = g_level;
    }
    return level;
}

void IppForceCpuLevel(int level) {
    int detected = IppDetectCpuLevel();
    if (level < kIppCpuC)
        level = kIppCpuC;
    if (level > detected)
        level = detected;
    InterlockedExchange(&g_level, level);
}

const char* IppCpuLevelName(int level) {
    switch (level) {
    case kIppCpuC: return "c";
    case kIppCpuSse2: return "sse2";
    case kIppCpuSsse3: return "ssse3";
    case kIppCpuAvx2: return "avx2";
    default: return "?";
    }
}
