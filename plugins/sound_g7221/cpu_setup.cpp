#include "cpu_setup.h"

#include <g7221/g7221_kit.h>

#include <stdlib.h>
#include <string>

namespace {

// Drive and directory of the host executable, with the trailing backslash.
std::string HostFolder() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {};
    if (_splitpath_s(path, drive, sizeof(drive), dir, sizeof(dir), nullptr, 0, nullptr, 0) != 0)
        return std::string();
    return std::string(drive) + dir;
}

}  // namespace

int ReadForceProcessor(const char* settingsFile) {
    std::string file = HostFolder() + (settingsFile ? settingsFile : "");
    return static_cast<int>(GetPrivateProfileIntA("HARDWARE", "force_processor", 0, file.c_str()));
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
