// Processor detection and the dispatch level of the image primitives.
//
// Each primitive has a plain C++ version and vector versions; its dispatcher
// uses the best version the current level allows. The level starts as what the
// processor and the operating system support (detected on first use) and can
// be lowered for tests and by the processor set-up.
#pragma once

enum IppCpuLevel {
    kIppCpuC = 0,
    kIppCpuSse2 = 1,
    kIppCpuSsse3 = 2,
    kIppCpuAvx2 = 3,
};

// Feature bits found by the detection (IppCpuFeatures).
enum : unsigned {
    kIppFeatureSse2 = 1u << 0,
    kIppFeatureSsse3 = 1u << 1,
    kIppFeatureSse41 = 1u << 2,
    kIppFeatureAvx = 1u << 3,     // the processor has AVX and the OS saves the YMM state
    kIppFeatureAvx2 = 1u << 4,
};

// The highest level the processor and the OS allow.
int IppDetectCpuLevel();
// The level the dispatchers use now (detected on first use).
int IppGetCpuLevel();
// Sets the level the dispatchers use; clamped to 0..IppDetectCpuLevel().
void IppForceCpuLevel(int level);
// The detected feature bits.
unsigned IppCpuFeatures();
// A short name of a level ("c", "sse2", "ssse3", "avx2"); "?" for others.
const char* IppCpuLevelName(int level);
