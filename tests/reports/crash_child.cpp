// A host program that crashes on request, so the test can read the report it
// leaves beside itself. It prints the addresses the test checks, then faults.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "runtime/reports/crash_report.h"

extern "C" void CrashAccessViolation(void);
extern "C" const char CrashAccessViolationFault[];
extern "C" const char CrashAccessViolationEnd[];

// A function whose faulting instruction has its own label: it writes through
// a null pointer with a frame of its own set up.
__asm__(
    ".text\n"
    ".globl _CrashAccessViolation\n"
    "_CrashAccessViolation:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    xorl %eax, %eax\n"
    ".globl _CrashAccessViolationFault\n"
    "_CrashAccessViolationFault:\n"
    "    movl $1, (%eax)\n"
    "    popl %ebp\n"
    "    ret\n"
    ".globl _CrashAccessViolationEnd\n"
    "_CrashAccessViolationEnd:\n");

namespace {

// The C++ exception code of one widely used run time: not in the name table.
const DWORD kForeignCode = 0xE06D7363;

HANDLE g_go;

void PrintAddresses() {
    MODULEINFO image = {};
    GetModuleInformation(GetCurrentProcess(), GetModuleHandleA(nullptr), &image, sizeof image);
    printf("function=%lx fault=%lx end=%lx image=%lx size=%lx\n",
           (unsigned long)(ULONG_PTR)&CrashAccessViolation,
           (unsigned long)(ULONG_PTR)CrashAccessViolationFault,
           (unsigned long)(ULONG_PTR)CrashAccessViolationEnd,
           (unsigned long)(ULONG_PTR)image.lpBaseOfDll, (unsigned long)image.SizeOfImage);
    fflush(stdout);
}

__attribute__((noinline)) void FaultFromCaller() {
    CrashAccessViolation();
}

DWORD WINAPI FaultWhenReleased(void*) {
    WaitForSingleObject(g_go, INFINITE);
    CrashAccessViolation();
    return 0;
}

std::string ReportPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    strcpy(slash + 1, "kelc_dump.txt");
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    InstallCrashHandler();
    PrintAddresses();
    if (strcmp(mode, "access-violation") == 0) {
        FaultFromCaller();
    } else if (strcmp(mode, "foreign-code") == 0) {
        RaiseException(kForeignCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    } else if (strcmp(mode, "second-fault") == 0) {
        // A first report written through the filter, kept aside, then a real
        // fault: the filter must leave the report as it was.
        EXCEPTION_RECORD record = {};
        record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
        record.ExceptionAddress = (void*)&PrintAddresses;
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_FULL;
        RtlCaptureContext(&context);
        EXCEPTION_POINTERS pointers = {&record, &context};
        LONG result = WriteCrashReport(&pointers);
        printf("first-result=%ld\n", result);
        fflush(stdout);
        CopyFileA(ReportPath().c_str(), (ReportPath() + ".first").c_str(), FALSE);
        FaultFromCaller();
    } else if (strcmp(mode, "two-threads") == 0) {
        g_go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE threads[2];
        for (HANDLE& thread : threads)
            thread = CreateThread(nullptr, 0, FaultWhenReleased, nullptr, 0, nullptr);
        Sleep(50);
        SetEvent(g_go);
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    } else if (strcmp(mode, "fatal-error") == 0) {
        WriteFatalErrorAndExit(
            "::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_QUEUE_1, NULL )");
    }
    printf("returned\n");
    return 0;
}
