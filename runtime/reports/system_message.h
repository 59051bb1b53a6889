// System texts of Win32 error codes (8-bit, the thread's ANSI code page).
#pragma once

#include <windows.h>
#include <string>

// FormatMessageA from the system table in the neutral language; empty when
// the system has no text for the code. The text is the system's, line end
// included.
std::string FormatSystemMessage(DWORD code);

// FormatSystemMessage(GetLastError()).
std::string GetLastErrorText();
