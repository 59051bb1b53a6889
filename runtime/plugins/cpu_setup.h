// Processor set-up: which code path the image and signal primitives take,
// from [HARDWARE] force_processor of the settings file or from detection.
// Both DLLs carry this module (and its one table of processor codes).
#pragma once

// Processor-type codes of force_processor. 0 asks for detection; 1, 2, 5 and
// 6 are the codes the detection reports for generic, MMX, SSE and SSE2
// processors; the 100 series names each kernel level of the primitives.
enum CpuTypeCode : int {
    kCpuCodeDetect = 0,
    kCpuCodeGeneric = 1,
    kCpuCodeMmx = 2,
    kCpuCodeSse = 5,
    kCpuCodeSse2 = 6,
    kCpuCodePlain = 100,
    kCpuCodeLevelSse2 = 101,
    kCpuCodeLevelSsse3 = 102,
    kCpuCodeLevelAvx2 = 103,
};

// Results of InitCpu.
enum CpuSetupStatus : int {
    kCpuStatusOk = 0,
    // The code asks for more than this processor has: its best level is used.
    kCpuStatusLevelLowered = 1,
    // Not a code of the table: the plain path is used.
    kCpuStatusUnknownCode = -1,
};

// The dispatch level (IppCpuLevel) of a processor code; FALSE for a code
// outside the table.
bool CpuLevelForCode(int code, int* level);

// GetPrivateProfileIntA("HARDWARE", "force_processor", 0, host folder + name).
int ReadForceProcessor(const char* settingsFileName);

// The code of the detected processor; when detection reports no kernel level,
// 6, 5 or 2 from the system's SSE2, SSE and MMX feature flags, else 0.
int ChooseCpuType();

// force_processor, or ChooseCpuType for 0, selects the primitives' path.
// Returns a CpuSetupStatus; every status but 0 is a failure.
int InitCpu(const char* settingsFileName);
