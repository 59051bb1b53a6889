// The plug-in's own processor set-up, run by its first Initialize: the same
// routine as the client library's, over the codec kit's dispatch.
#pragma once

#include <windows.h>

// [HARDWARE] force_processor of `settingsFile` in the host executable's
// folder; 0 when absent (detect).
int ReadForceProcessor(const char* settingsFile);
// The kit's detected processor-type code, or from the processor features
// when the detection gives a generic answer (0, 1 or 3): 6 SSE2, 5 SSE, 2 MMX.
int ChooseCpuType();
// Selects the kit's code path for the forced or chosen code; 0 when done,
// non-zero when the kit does not know the code (its path stays).
int InitCpu(const char* settingsFile);
