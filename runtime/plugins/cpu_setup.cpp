#include "runtime/plugins/cpu_setup.h"

#include <windows.h>

#include "ipp/ipp_cpu.h"
#include "runtime/settings/host_folder.h"
#include "runtime/settings/settings.h"

namespace {

struct CpuCodeEntry {
    int code;
    int level;
};

// The one table of processor codes. The primitives have no MMX or SSE
// kernels, so those processors take the plain path.
const CpuCodeEntry kCpuCodes[] = {
    {kCpuCodeGeneric, kIppCpuC},
    {kCpuCodeMmx, kIppCpuC},
    {kCpuCodeSse, kIppCpuC},
    {kCpuCodeSse2, kIppCpuSse2},
    {kCpuCodePlain, kIppCpuC},
    {kCpuCodeLevelSse2, kIppCpuSse2},
    {kCpuCodeLevelSsse3, kIppCpuSsse3},
    {kCpuCodeLevelAvx2, kIppCpuAvx2},
};

// The code the detection reports for a kernel level; 0 when it found none.
int CodeForDetectedLevel(int level) {
    switch (level) {
    case kIppCpuSse2: return kCpuCodeSse2;
    case kIppCpuSsse3: return kCpuCodeLevelSsse3;
    case kIppCpuAvx2: return kCpuCodeLevelAvx2;
    default: return 0;
    }
}

}  // namespace

bool CpuLevelForCode(int code, int* level) {
    for (const CpuCodeEntry& entry : kCpuCodes) {
        if (entry.code == code) {
            *level = entry.level;
            return true;
        }
    }
    return false;
}

int ReadForceProcessor(const char* settingsFileName) {
    std::string path;
    if (!settingsFileName || !GetHostDriveAndDirectory(&path))
        return 0;
    path += settingsFileName;
    return static_cast<int>(GetPrivateProfileIntA(settings::kSectionHardware, settings::kForceProcessor,
                                                 settings::kForceProcessorDefault, path.c_str()));
}

int ChooseCpuType() {
    int detected = CodeForDetectedLevel(IppDetectCpuLevel());
    if (detected != 0 && detected != 1 && detected != 3)
        return detected;
    if (IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE))
        return kCpuCodeSse2;
    if (IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE))
        return kCpuCodeSse;
    if (IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE))
        return kCpuCodeMmx;
    return detected;
}

int InitCpu(const char* settingsFileName) {
    int code = ReadForceProcessor(settingsFileName);
    if (code == kCpuCodeDetect)
        code = ChooseCpuType();
    int level = kIppCpuC;
    if (!CpuLevelForCode(code, &level)) {
        IppForceCpuLevel(kIppCpuC);
        return kCpuStatusUnknownCode;
    }
    // A setting must never make the kernels run instructions this processor
    // lacks (they would fault on the first picture).
    int best = IppDetectCpuLevel();
    if (level > best) {
        IppForceCpuLevel(best);
        return kCpuStatusLevelLowered;
    }
    IppForceCpuLevel(level);
    return kCpuStatusOk;
}
