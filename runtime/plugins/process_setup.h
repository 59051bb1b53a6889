// Process set-up done once by the factory's Init: heap settings, the stack
// guarantee, and the search path for the plug-ins' own DLLs.
#pragma once

#include <windows.h>
#include <string>

// Longest environment value, in characters with its terminating NUL.
constexpr size_t kMaxEnvironmentValue = 32767;

// VerifyVersionInfoA: major, minor and service-pack major each at least the
// given ones.
BOOL IsWindowsAtLeast(WORD major, WORD minor, WORD servicePackMajor);

// The PATH value with the host folder and its "libs" folder in front:
// folder + ";" + folder + "\libs;" + oldPath, where folder ends with its
// backslash. FALSE when oldPath is empty or the value with its NUL does not
// fit kMaxEnvironmentValue characters.
bool BuildPrefixedPath(const std::string& folder, const std::string& oldPath, std::string* out);

// Low-fragmentation heap, termination on heap corruption, a 32 KB stack
// guarantee for the calling thread (Windows 6.0 on), folder + "\libs" as the
// DLL directory, and PATH prefixed. FALSE when the host folder cannot be read
// or PATH is left unchanged (unset, empty, unreadable or too long); the heap
// settings stay made.
BOOL SetupProcess();
