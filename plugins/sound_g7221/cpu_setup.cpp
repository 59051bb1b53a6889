#include "cpu_setup.h"

#include <g7221/g7221_kit.h>

#include <stdlib.h>
#include <string.h>

int ReadForceProcessor(const char* settingsFile) {
    // Drive and directory of the host executable, then the file name; fixed
    // buffers, since this runs inside IDllBase::Initialize.
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {};
    if (length == 0 || length >= MAX_PATH ||
        _splitpath_s(path, drive, sizeof(drive), dir, sizeof(dir), nullptr, 0, nullptr, 0) != 0)
        return 0;
    char file[MAX_PATH] = {};
    if (strcpy_s(file, sizeof(file), drive) != 0 || strcat_s(file, sizeof(file), dir) != 0 ||
        strcat_s(file, sizeof(file), settingsFile ? settingsFile : "") != 0)
        return 0;
    return static_cast<int>(GetPrivateProfileIntA("HARDWARE", "force_processor", 0, file));
}

int ChooseCpuType() {
    int detected = G7221_DetectCpuType();
    if (detected != 0 && detected != 1 && detected != 3)
        return detected;
    if (IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE))
        return G7221_CPU_SSE2;
    if (IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE))
        return G7221_CPU_SSE;
    if (IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE))
        return G7221_CPU_MMX;
    return detected;
}

int InitCpu(const char* settingsFile) {
    int code = ReadForceProcessor(settingsFile);
    if (code == 0)
        code = ChooseCpuType();
    return G7221_SetCpuType(code);
}
