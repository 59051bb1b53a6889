// Processor dispatch of the image and signal primitives: which instruction-set
// level their kernels may use. Detection runs once; tests and the processor
// set-up may force a level.
#pragma once

enum IppCpuLevel { kIppCpuC = 0, kIppCpuSse2 = 1, kIppCpuSsse3 = 2, kIppCpuAvx2 = 3 };

// The best level this processor and the system allow.
int IppDetectCpuLevel();
// The level the kernels use now (the detected one until a level is set).
int IppGetCpuLevel();
// Sets the level the kernels use, clamped to 0..IppDetectCpuLevel().
void IppForceCpuLevel(int level);
