#include "runtime/reports/crash_report.h"

#include <stdio.h>
#include <string>

#include "runtime/reports/call_stack_dump.h"
#include "runtime/reports/dump_file.h"
#include "runtime/settings/settings.h"

namespace {

// The once-flag: free until a report starts, then writing, then written.
enum : LONG { kReportFree = 0, kReportWriting = 1, kReportWritten = 2 };
volatile LONG g_reportState = kReportFree;
volatile DWORD g_reportThread = 0;   // the thread writing the report

#ifdef NDEBUG
#define TARN_BUILD_CONFIGURATION "Release"
#else
#define TARN_BUILD_CONFIGURATION "Debug"
#endif

const char kBuildStamp[] = TARN_BUILD_CONFIGURATION " " __DATE__ "/" __TIME__;

struct ExceptionNameEntry {
    DWORD code;
    const char* name;
};

#define TARN_EXCEPTION_NAME(code) {code, #code}
const ExceptionNameEntry kExceptionNames[] = {
    TARN_EXCEPTION_NAME(EXCEPTION_ACCESS_VIOLATION),
    TARN_EXCEPTION_NAME(EXCEPTION_GUARD_PAGE),
    TARN_EXCEPTION_NAME(EXCEPTION_DATATYPE_MISALIGNMENT),
    TARN_EXCEPTION_NAME(EXCEPTION_BREAKPOINT),
    TARN_EXCEPTION_NAME(EXCEPTION_SINGLE_STEP),
    TARN_EXCEPTION_NAME(EXCEPTION_IN_PAGE_ERROR),
    TARN_EXCEPTION_NAME(EXCEPTION_INVALID_HANDLE),
    TARN_EXCEPTION_NAME(EXCEPTION_ILLEGAL_INSTRUCTION),
    TARN_EXCEPTION_NAME(EXCEPTION_NONCONTINUABLE_EXCEPTION),
    TARN_EXCEPTION_NAME(EXCEPTION_INVALID_DISPOSITION),
    TARN_EXCEPTION_NAME(EXCEPTION_ARRAY_BOUNDS_EXCEEDED),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_DENORMAL_OPERAND),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_DIVIDE_BY_ZERO),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_INEXACT_RESULT),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_INVALID_OPERATION),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_OVERFLOW),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_STACK_CHECK),
    TARN_EXCEPTION_NAME(EXCEPTION_FLT_UNDERFLOW),
    TARN_EXCEPTION_NAME(EXCEPTION_INT_DIVIDE_BY_ZERO),
    TARN_EXCEPTION_NAME(EXCEPTION_INT_OVERFLOW),
    TARN_EXCEPTION_NAME(EXCEPTION_PRIV_INSTRUCTION),
    TARN_EXCEPTION_NAME(EXCEPTION_STACK_OVERFLOW),
};
#undef TARN_EXCEPTION_NAME

std::string ReportPath() {
    return GetAppFolder() + "\\" CRASH_REPORT_FILE_NAME;
}

// Takes the once-flag for the calling thread. FALSE when a report was already
// written or is being written; a thread that arrives while another one writes
// waits until that report is complete, so the process cannot end mid-report.
bool ClaimReport() {
    DWORD self = GetCurrentThreadId();
    LONG previous = InterlockedCompareExchange(&g_reportState, kReportWriting, kReportFree);
    if (previous == kReportFree) {
        g_reportThread = self;
        return true;
    }
    // The writer itself faulting again must not wait for itself.
    if (g_reportThread != self) {
        while (g_reportState == kReportWriting)
            Sleep(10);
    }
    return false;
}

void ReleaseReport() {
    InterlockedExchange(&g_reportState, kReportWritten);
}

}  // namespace

const char* GetExceptionName(DWORD code) {
    for (const ExceptionNameEntry& entry : kExceptionNames) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

const char* GetBuildStamp() {
    return kBuildStamp;
}

CrashHandlerPrevious InstallCrashHandler() {
    InterlockedExchange(&g_reportState, kReportFree);
    g_reportThread = 0;
    CrashHandlerPrevious previous;
    previous.errorMode = GetErrorMode();
    previous.filter = InstallExceptionFilter(WriteCrashReport);
    return previous;
}

void RestoreCrashHandler(const CrashHandlerPrevious& previous) {
    SetErrorMode(previous.errorMode);
    SetUnhandledExceptionFilter(previous.filter);
}

LPTOP_LEVEL_EXCEPTION_FILTER InstallExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT |
                 SEM_NOOPENFILEERRORBOX);
    return SetUnhandledExceptionFilter(filter);
}

LONG WINAPI WriteCrashReport(EXCEPTION_POINTERS* pointers) {
    if (!ClaimReport())
        return EXCEPTION_EXECUTE_HANDLER;

    // Nothing here may fail the filter: a file that cannot be created makes
    // every write fail silently, and the walk still runs.
    CDumpFile file;
    file.Create(ReportPath().c_str());
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const char* name = record ? GetExceptionName(record->ExceptionCode) : nullptr;
    file.WriteLine(name ? name : "");
    char address[16];
    snprintf(address, sizeof address, "%lx",
             record ? static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress))
                    : 0ul);
    file.WriteLine(address);
    if (pointers && pointers->ContextRecord) {
        CDbgCallStackDump dumper(&file);
        dumper.Dump(CDebugCallStackDump::StartFrameFromContext(*pointers->ContextRecord));
    }
    file.WriteLine(kBuildStamp);
    file.Close();

    ReleaseReport();
    return EXCEPTION_EXECUTE_HANDLER;
}

void WriteFatalErrorAndExit(const char* text) {
    if (ClaimReport()) {
        CDumpFile file;
        file.Create(ReportPath().c_str());
        file.WriteLine(text ? text : "");
        file.Close();
        ReleaseReport();
    }
    // The run time's abort() may put up a dialog in a windowed host and keep
    // the process alive behind it; end it at once with abort's exit code.
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;)
        Sleep(INFINITE);
}
