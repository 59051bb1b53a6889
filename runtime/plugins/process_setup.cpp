/*
 * Prepares the process so that libraries beside the host executable can be found. SetupProcess
 * tunes the heap, then reads the host folder, from which both the DLL directory and the new PATH
 * value are built. The changes are made in turn, and none is undone when a later step fails.
 */
#include "runtime/plugins/process_setup.h"

#include <vector>

#include "runtime/settings/host_folder.h"

BOOL IsWindowsAtLeast(WORD major, WORD minor, WORD servicePackMajor) {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    DWORDLONG condition = 0;
    // Each call returns the mask with one more condition added. VerifyVersionInfoA compares major
    // first and looks at minor only when major is equal, so a 6.1 system passes a request for 5.2.
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoA(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition);
}

bool BuildPrefixedPath(const std::string& folder, const std::string& oldPath, std::string* out) {
    // Cleared before the inputs are read, so out must not be the same string as folder or oldPath.
    out->clear();
    if (oldPath.empty())
        return false;
    // The folder keeps its trailing backslash, so the libs entry reads
    // "...\\libs"; the system folds the doubled separator.
    std::string value = folder + ";" + folder + "\\libs;" + oldPath;
    // The prefix costs twice the folder length plus 7: with "C:\app\" that is 21, which leaves
    // 32745 characters for oldPath.
    if (value.size() + 1 > kMaxEnvironmentValue)
        return false;
    *out = std::move(value);
    return true;
}

BOOL SetupProcess() {
    HANDLE heap = GetProcessHeap();
    ULONG lowFragmentation = 2;
    HeapSetInformation(heap, HeapCompatibilityInformation, &lowFragmentation, sizeof lowFragmentation);
    HeapSetInformation(heap, HeapEnableTerminationOnCorruption, nullptr, 0);

    if (IsWindowsAtLeast(6, 0, 0)) {
        typedef BOOL(WINAPI * SetThreadStackGuaranteeFn)(PULONG);
        auto setGuarantee = reinterpret_cast<SetThreadStackGuaranteeFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("Kernel32.dll"), "SetThreadStackGuarantee")));
        if (setGuarantee) {
            ULONG bytes = 32768;
            setGuarantee(&bytes);
        }
    }

    std::string folder;
    if (!GetHostDriveAndDirectory(&folder))
        return FALSE;

    typedef BOOL(WINAPI * SetDllDirectoryAFn)(LPCSTR);
    auto setDllDirectory = reinterpret_cast<SetDllDirectoryAFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDllDirectoryA")));
    if (setDllDirectory)
        setDllDirectory((folder + "\\libs").c_str());

    std::vector<char> oldPath(kMaxEnvironmentValue);
    DWORD length = GetEnvironmentVariableA("PATH", oldPath.data(), static_cast<DWORD>(oldPath.size()));
    // Zero covers an unset or empty PATH; for a buffer that is too small the call returns the size
    // needed. Either way PATH is still untouched here.
    if (length == 0 || length >= oldPath.size())
        return FALSE;
    std::string value;
    if (!BuildPrefixedPath(folder, std::string(oldPath.data(), length), &value))
        return FALSE;
    return SetEnvironmentVariableA("PATH", value.c_str());
}
