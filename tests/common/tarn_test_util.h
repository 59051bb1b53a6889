// Small helpers shared by the test programs.
#pragma once

#include <windows.h>
#include <string>

// Folder of the running test program (where the DLLs and fixtures sit).
inline std::string TestProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    size_t slash = s.find_last_of('\\');
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

// Value for out-parameters before a call, so an untouched one shows.
constexpr unsigned kSentinel = 0xdeadbeefu;
