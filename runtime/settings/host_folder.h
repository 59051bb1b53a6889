// The host executable's drive and directory, as the plug-in search, the
// process set-up and the processor set-up use it.
#pragma once

#include <string>

// Drive + directory of GetModuleFileNameA(GetModuleHandleA(NULL)), with its
// trailing backslash ("C:\app\"). FALSE (and an empty text) when the module
// path cannot be read or does not split into a 3-character drive and a
// 256-character directory.
bool GetHostDriveAndDirectory(std::string* out);
