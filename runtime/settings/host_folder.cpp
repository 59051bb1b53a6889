/*
 * Finds the folder of the running executable by cutting the file name from its module path.
 */
#include "runtime/settings/host_folder.h"

#include <windows.h>
#include <stdlib.h>

bool GetHostDriveAndDirectory(std::string* out) {
    out->clear();
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), path, MAX_PATH);
    // A return of MAX_PATH means the path was cut to fit the buffer.
    if (length == 0 || length >= MAX_PATH)
        return false;
    char drive[3];
    char directory[256];
    if (_splitpath_s(path, drive, sizeof drive, directory, sizeof directory, nullptr, 0, nullptr, 0) != 0)
        return false;
    out->assign(drive);
    out->append(directory);
    return true;
}
