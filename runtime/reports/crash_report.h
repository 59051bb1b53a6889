// Crash reports: the unhandled-exception filter that writes "kelc_dump.txt"
// beside the host executable once per process, and the one-line report of a
// fatal internal error.
#pragma once

#include <windows.h>

// Name of the report file in the host executable's folder.
#define CRASH_REPORT_FILE_NAME "kelc_dump.txt"

// The Win32 constant's name for the 22 common exception codes, else NULL.
const char* GetExceptionName(DWORD code);

// The report's last line: the build configuration word, then the library's
// build date and time ("Release Mar 13 2012/18:20:36").
const char* GetBuildStamp();

// What InstallCrashHandler replaced, for putting it back before the library
// is unloaded (a filter left pointing into unloaded code would crash the
// host's next unhandled exception).
struct CrashHandlerPrevious {
    LPTOP_LEVEL_EXCEPTION_FILTER filter;
    UINT errorMode;
};

// Clears the once-flag, then installs WriteCrashReport as the filter. Returns
// the filter and error mode it replaced.
CrashHandlerPrevious InstallCrashHandler();
// Puts back what InstallCrashHandler replaced.
void RestoreCrashHandler(const CrashHandlerPrevious& previous);

// SetErrorMode(0x8007) (no critical-error, fault, alignment-fault or
// open-file boxes), then SetUnhandledExceptionFilter; returns the previous
// filter.
LPTOP_LEVEL_EXCEPTION_FILTER InstallExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The unhandled-exception filter. Writes the report once per process: the
// exception name (an empty line for other codes), its address in lower-case
// hex, one line per stack frame, the build stamp. A thread that arrives while
// another writes the report waits for it to finish. Always returns
// EXCEPTION_EXECUTE_HANDLER, so the process ends without the system's dialog.
LONG WINAPI WriteCrashReport(EXCEPTION_POINTERS* pointers);

// The fatal-error path of the worker pool: writes `text` as the only line of
// the report file (an earlier file is replaced) and ends the process at once.
// When a crash report is being written or was written, the file is left to it.
[[noreturn]] void WriteFatalErrorAndExit(const char* text);
