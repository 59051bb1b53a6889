/*
 * Locates the folder of the running executable and reads integers and texts from the settings file
 * in it. The KELS and KELC helpers only fix the section and pass on to the general readers, which
 * ask a temporary CIniFile for the value.
 */
#include "runtime/settings/settings.h"

#include "runtime/settings/ini_file.h"

#include <windows.h>

std::string GetAppFolder() {
    char path[512] = {};
    // A null module means the executable of the process, even if this code is linked into a DLL. A
    // failed call returns 0, which leaves the folder empty.
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (length >= sizeof(path))
        length = sizeof(path) - 1;   // cut short: the buffer may not end in a NUL
    std::string folder(path, length);
    // The backslash goes too, so callers add their own: "C:\App\host.exe" gives "C:\App".
    size_t slash = folder.find_last_of('\\');
    if (slash != std::string::npos)
        folder.erase(slash);
    return folder;
}

std::string GetKelsIniPath() {
    return GetAppFolder() + "\\kels.ini";
}

int GetSettingsInt(const char* section, const char* key, int defaultValue) {
    return CIniFile(GetKelsIniPath()).GetInt(section, key, defaultValue);
}

std::string GetSettingsString(const char* section, const char* key, const char* defaultValue) {
    return CIniFile(GetKelsIniPath()).GetString(section, key, defaultValue);
}

int GetKelsInt(const char* key, int defaultValue) {
    return GetSettingsInt(settings::kSectionKels, key, defaultValue);
}

std::string GetKelsString(const char* key, const char* defaultValue) {
    return GetSettingsString(settings::kSectionKels, key, defaultValue);
}

int GetKelcInt(const char* key, int defaultValue) {
    return GetSettingsInt(settings::kSectionKelc, key, defaultValue);
}
