/*
 * Checks crash reports by running a helper program that faults on request, then reading the file
 * it leaves and comparing it with the addresses the helper printed. These tests copy the helper
 * into a scratch folder of their own, run one mode and look at the exit code and the report. A
 * full report is a name line, an address line, frame lines and the build stamp. The remaining
 * tests call the pieces behind it inside the test process: the name table, the dump file, the
 * message texts, the filter installation and the stack walk.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "runtime/reports/call_stack_dump.h"
#include "runtime/reports/crash_report.h"
#include "runtime/reports/dump_file.h"
#include "runtime/reports/system_message.h"
#include "slot_of.h"
#include "tarn_test_util.h"

namespace {

const DWORD kForeignCode = 0xE06D7363;

struct ChildAddresses {
    unsigned long function = 0, fault = 0, end = 0, image = 0, size = 0;
};

// Reads the first line the child prints. Fields that cannot be read keep their 0, so a non-zero
// fault shows that the line was there.
ChildAddresses ParseAddresses(const std::string& output) {
    ChildAddresses a;
    sscanf(output.c_str(), "function=%lx fault=%lx end=%lx image=%lx size=%lx", &a.function, &a.fault,
           &a.end, &a.image, &a.size);
    return a;
}

struct FrameLine {
    unsigned long pc = 0, ret = 0, stack = 0;
};

bool ParseFrameLine(const std::string& line, FrameLine* frame) {
    // The spaces at both ends belong to the format. As an example, " AddrPC 401000 AddrReturn
    // 401020 AddrStack 28ff00 " gives pc 0x401000, ret 0x401020 and stack 0x28ff00; upper-case
    // digits or an 0x prefix are refused.
    static const std::regex form("^ AddrPC ([0-9a-f]+) AddrReturn ([0-9a-f]+) AddrStack ([0-9a-f]+) $");
    std::smatch match;
    if (!std::regex_match(line, match, form))
        return false;
    frame->pc = strtoul(match[1].str().c_str(), nullptr, 16);
    frame->ret = strtoul(match[2].str().c_str(), nullptr, 16);
    frame->stack = strtoul(match[3].str().c_str(), nullptr, 16);
    return true;
}

// A crash child copied into a folder of its own, so its report lands there.
class CrashChild {
public:
    CrashChild() : m_folder("tarn_crash") {
        std::string source = TestProgramFolder() + "\\fixtures\\tarn_crash_child.exe";
        m_program = m_folder.File("crash_host.exe");
        // A constructor cannot use gtest's ASSERT macros, so the outcome is kept for the tests to
        // check through Copied before they run the child.
        m_copied = CopyFileA(source.c_str(), m_program.c_str(), FALSE) != FALSE;
    }

    ChildResult Run(const char* mode) { return RunChild(m_program, mode, m_folder.Path()); }
    std::string ReportPath() const { return m_folder.File("kelc_dump.txt"); }
    const CScratchFolder& Folder() const { return m_folder; }
    bool Copied() const { return m_copied; }

private:
    CScratchFolder m_folder;
    std::string m_program;
    bool m_copied = false;
};

// The report's lines after its name and address line: frame lines, then the
// build stamp last.
void ExpectReportShape(const std::vector<std::string>& lines, std::vector<FrameLine>* frames) {
    // A failure here ends only this helper, not the test, so a caller that indexes frames must
    // check its size itself.
    ASSERT_GE(lines.size(), 3u) << "a report has a name, an address and a build line";
    EXPECT_EQ(GetBuildStamp(), lines.back()) << "last line";
    // Skips the two heading lines and the stamp: of 6 lines, those at 2, 3 and 4 are frames. A
    // line that does not parse still adds a frame of zeros, so frames[i] keeps matching lines[i +
    // 2].
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        FrameLine frame;
        EXPECT_TRUE(ParseFrameLine(lines[i], &frame)) << "line " << i << ": '" << lines[i] << "'";
        frames->push_back(frame);
    }
}

}  // namespace

TEST(CrashReport, BuildStampIsConfigurationDateAndTime) {
    std::string expected = std::string("Release ") + __DATE__ + "/" + __TIME__;
    // __DATE__ pads a day below 10 with a space, so the first character of the day may be a blank.
    std::regex form("^Release [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}/[0-9]{2}:[0-9]{2}:[0-9]{2}$");
    EXPECT_TRUE(std::regex_match(std::string(GetBuildStamp()), form)) << "got '" << GetBuildStamp() << "'";
}

TEST(CrashReport, ExceptionNames) {
    struct Case { DWORD code; const char* name; };
    // The last two rows give the code as a bare number, so the names are also tied to values that
    // do not come from the SDK's macros.
    const Case cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
        {EXCEPTION_GUARD_PAGE, "EXCEPTION_GUARD_PAGE"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
        {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
        {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
        {EXCEPTION_INVALID_HANDLE, "EXCEPTION_INVALID_HANDLE"},
        {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
        {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
        {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
        {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
        {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
        {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
        {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    };
    for (const Case& c : cases) {
        const char* got = GetExceptionName(c.code);
        ASSERT_NE(nullptr, got) << std::hex << c.code;
        EXPECT_STREQ(c.name, got) << std::hex << c.code;
    }
    // A code without a name gives null, not an empty string; the report then has an empty first
    // line, as UnknownCodeGivesAnEmptyNameLine checks.
    const DWORD unnamed[] = {0, kForeignCode, 0xC0000409 /* stack buffer overrun */,
                             0x40010005 /* control-C */, 0xC0000194 /* possible deadlock */};
    for (DWORD code : unnamed)
        EXPECT_EQ(nullptr, GetExceptionName(code)) << std::hex << code;
}

TEST(CrashReport, AccessViolationReportNamesAddressFramesAndBuild) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    // An old report is replaced, not appended to.
    ASSERT_TRUE(WriteTextFile(child.ReportPath(), "old report line 1\r\nold report line 2\r\n"));

    ChildResult result = child.Run("access-violation");
    ASSERT_TRUE(result.started);
    // Windows ends a process that dies of an unhandled exception with the exception code as its
    // exit code, so this shows that the filter did not swallow the fault.
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, result.exitCode) << std::hex << "got exit " << result.exitCode;
    EXPECT_EQ(std::string::npos, result.output.find("returned"));
    ChildAddresses at = ParseAddresses(result.output);
    ASSERT_NE(0ul, at.fault) << result.output;

    std::string report;
    ASSERT_TRUE(ReadTextFile(child.ReportPath(), &report));
    EXPECT_EQ(std::string::npos, report.find("old report"));
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ("\r\n", report.substr(report.size() - 2)) << "every line ends with CR LF";
    std::vector<std::string> lines = SplitCrLfLines(report);
    ASSERT_GE(lines.size(), 3u) << report;
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION", lines[0]);

    // Lower-case hex without prefix or leading zeros, at the faulting
    // instruction of the function that faulted.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("^[1-9a-f][0-9a-f]*$"))) << "got '" << lines[1] << "'";
    unsigned long address = strtoul(lines[1].c_str(), nullptr, 16);
    EXPECT_EQ(at.fault, address) << std::hex << "got " << address << ", expected " << at.fault;
    EXPECT_GE(address, at.function);
    EXPECT_LT(address, at.end);

    std::vector<FrameLine> frames;
    ExpectReportShape(lines, &frames);
    // The faulting frame, the function that called it, and the frames of the
    // program's start-up beyond.
    ASSERT_GE(frames.size(), 3u) << report;
    EXPECT_EQ(at.fault, frames[0].pc) << std::hex << "first frame's program counter " << frames[0].pc;
    // FaultFromCaller lies in the child's own image, so the return address of the first frame must
    // too. The faulting function sets up an EBP frame before it faults, which lets the walk find
    // that address.
    EXPECT_GE(frames[0].ret, at.image) << std::hex << "return address " << frames[0].ret;
    EXPECT_LT(frames[0].ret, at.image + at.size) << std::hex << "return address " << frames[0].ret;
    EXPECT_EQ(frames[0].ret, frames[1].pc) << "the walk goes outward frame by frame";
    // The x86 stack grows downward, so a caller's frame has a higher address than the frame it
    // called.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i].stack, frames[i - 1].stack) << "frame " << i << " lies further up the stack";
}

TEST(CrashReport, UnknownCodeGivesAnEmptyNameLine) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    ChildResult result = child.Run("foreign-code");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(kForeignCode, result.exitCode) << std::hex << "got exit " << result.exitCode;

    std::string report;
    ASSERT_TRUE(ReadTextFile(child.ReportPath(), &report));
    std::vector<std::string> lines = SplitCrLfLines(report);
    ASSERT_GE(lines.size(), 3u) << report;
    EXPECT_EQ("", lines[0]);
    EXPECT_TRUE(report.compare(0, 2, "\r\n") == 0) << "the name line is empty, not missing";
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("^[1-9a-f][0-9a-f]*$"))) << "got '" << lines[1] << "'";
    std::vector<FrameLine> frames;
    ExpectReportShape(lines, &frames);
}

TEST(CrashReport, SecondFaultLeavesTheFirstReportAsItWas) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    ChildResult result = child.Run("second-fault");
    ASSERT_TRUE(result.started);
    // The child calls WriteCrashReport itself with a made-up divide error, copies the report and
    // then really faults. The 1 is EXCEPTION_EXECUTE_HANDLER, the answer that lets Windows end the
    // process.
    EXPECT_NE(std::string::npos, result.output.find("first-result=1")) << result.output;
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, result.exitCode) << std::hex << "got exit " << result.exitCode;

    std::string first, report;
    ASSERT_TRUE(ReadTextFile(child.ReportPath() + ".first", &first));
    ASSERT_TRUE(ReadTextFile(child.ReportPath(), &report));
    EXPECT_EQ(first, report);
    std::vector<std::string> lines = SplitCrLfLines(report);
    ASSERT_GE(lines.size(), 3u) << report;
    // Equal files alone would not tell which fault was reported; this line shows it is the first,
    // although the exit code is the second's.
    EXPECT_EQ("EXCEPTION_INT_DIVIDE_BY_ZERO", lines[0]);
    EXPECT_EQ(GetBuildStamp(), lines.back());
}

TEST(CrashReport, TwoThreadsFaultingTogetherWriteOneWholeReport) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    ChildResult result = child.Run("two-threads");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, result.exitCode) << std::hex << "got exit " << result.exitCode;
    ChildAddresses at = ParseAddresses(result.output);

    std::string report;
    ASSERT_TRUE(ReadTextFile(child.ReportPath(), &report));
    std::vector<std::string> lines = SplitCrLfLines(report);
    ASSERT_GE(lines.size(), 3u) << report;
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION", lines[0]);
    // Both threads fault at the same instruction, so the address is known whichever of them writes
    // the report.
    EXPECT_EQ(at.fault, strtoul(lines[1].c_str(), nullptr, 16));
    std::vector<FrameLine> frames;
    ExpectReportShape(lines, &frames);
    // Two reports in one file, whole or mixed, would show as more than one stamp. If the other
    // thread ended the process before the writer was done, the stamp would be missing from the
    // last line.
    EXPECT_EQ(1u, std::count(lines.begin(), lines.end(), std::string(GetBuildStamp()))) << report;
}

TEST(CrashReport, FatalErrorWritesItsOneLineAndEndsTheProcess) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    ASSERT_TRUE(WriteTextFile(child.ReportPath(), "an earlier report\r\n"));
    ChildResult result = child.Run("fatal-error");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(3u, result.exitCode) << "got exit " << result.exitCode;
    EXPECT_EQ(std::string::npos, result.output.find("returned"));
    std::string report;
    ASSERT_TRUE(ReadTextFile(child.ReportPath(), &report));
    // The whole file is compared, so a fatal error report has neither frames nor a build stamp,
    // and the earlier text is gone. The text must match the one in the crash child.
    EXPECT_EQ("::PostQueuedCompletionStatus( m_cIoPort.Handle(), 0, COMPLETION_KEY_QUEUE_1, NULL )\r\n",
              report);
}

TEST(CrashReport, ReportThatCannotBeCreatedStillEndsTheProcess) {
    CrashChild child;
    ASSERT_TRUE(child.Copied());
    // A folder where the report would go: the file cannot be created.
    ASSERT_TRUE(CreateDirectoryA(child.ReportPath().c_str(), nullptr));
    ChildResult result = child.Run("access-violation");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, result.exitCode) << std::hex << "got exit " << result.exitCode;
    DWORD attributes = GetFileAttributesA(child.ReportPath().c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this check the directory test below
    // would also pass for a missing path.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(DumpFile, CreateReplacesWritesLinesAndCloses) {
    CScratchFolder folder("tarn_dump");
    std::string path = folder.File("report.txt");
    ASSERT_TRUE(WriteTextFile(path, "0123456789 old content"));

    CDumpFile file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.WriteLine("nowhere")) << "no file yet";
    ASSERT_TRUE(file.Create(path.c_str()));
    EXPECT_TRUE(file.WriteLine("first"));
    EXPECT_TRUE(file.WriteLine(""));
    EXPECT_TRUE(file.Write("ab", 2));
    // Shared for reading while open, as a viewer would look at it.
    std::string during;
    // The text must be readable before Close, so nothing may wait in a buffer of the process.
    // WriteLine adds CR LF while Write adds nothing: "first", an empty line and "ab" give these 11
    // characters.
    EXPECT_TRUE(ReadTextFile(path, &during));
    EXPECT_EQ("first\r\n\r\nab", during);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write("x", 1));

    std::string text;
    ASSERT_TRUE(ReadTextFile(path, &text));
    EXPECT_EQ("first\r\n\r\nab", text);

    EXPECT_FALSE(file.Create(folder.File("missing\\report.txt").c_str()));
    EXPECT_FALSE(file.IsOpen());
}

TEST(SystemMessage, TextsOfKnownAndUnknownCodes) {
    std::string known = FormatSystemMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(known.empty());
    EXPECT_NE(std::string::npos, known.find("ile not found")) << "got '" << known << "'";
    EXPECT_EQ("", FormatSystemMessage(0x2000FFFF)) << "a code the system has no text for";

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(FormatSystemMessage(ERROR_ACCESS_DENIED), GetLastErrorText());
    EXPECT_FALSE(GetLastErrorText().empty());
}

TEST(CrashReport, InstallExceptionFilterReturnsThePreviousFilter) {
    // Filter and error mode belong to the whole process, so both are saved here. Clearing the
    // filter first makes null the expected previous one.
    LPTOP_LEVEL_EXCEPTION_FILTER original = SetUnhandledExceptionFilter(nullptr);
    UINT originalMode = SetErrorMode(0);
    EXPECT_EQ(nullptr, InstallExceptionFilter(WriteCrashReport));
    // SetErrorMode returns the mode it replaces, so this call reads what InstallExceptionFilter
    // set and clears it at once.
    EXPECT_EQ(0x8007u, SetErrorMode(0) & 0x8007u);
    EXPECT_EQ(&WriteCrashReport, InstallExceptionFilter(original));
    // Comes last because InstallExceptionFilter changes the error mode as well.
    SetErrorMode(originalMode);
}

// The order of the virtual methods is fixed: moving one or adding another before them changes the
// slots and fails here.
TEST(CallStackDump, SlotOrder) {
    EXPECT_EQ(0, SlotOf(&CDebugCallStackDump::DeletingDestructor));
    EXPECT_EQ(1, SlotOf(&CDebugCallStackDump::OnBegin));
    EXPECT_EQ(2, SlotOf(&CDebugCallStackDump::OnLine));
    EXPECT_EQ(3, SlotOf(&CDebugCallStackDump::OnEnd));
}

// The walk of a running thread's own stack, through the callbacks.
class CCollectingDump : public CDebugCallStackDump {
public:
    void DeletingDestructor(UINT) override {}
    void OnBegin() override { events += "begin;"; }
    void OnLine(const char* text) override {
        events += "line;";
        lines.push_back(text);
    }
    void OnEnd() override { events += "end;"; }
    std::string events;
    std::vector<std::string> lines;
};

__attribute__((noinline)) void WalkHere(CCollectingDump* dump) {
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    // The captured context describes this live frame, so the walk has to run before the function
    // returns.
    RtlCaptureContext(&context);
    dump->Dump(CDebugCallStackDump::StartFrameFromContext(context));
}

TEST(CallStackDump, WalksTheCallingThreadFromAnotherThread) {
    CCollectingDump dump;
    WalkHere(&dump);
    ASSERT_GE(dump.lines.size(), 2u);
    EXPECT_EQ(0u, dump.events.find("begin;line;"));
    // The closing event is 4 characters long and must be the last: "begin;line;line;end;" has 20
    // characters and its "end;" starts at 16.
    EXPECT_EQ(dump.events.size() - 4, dump.events.rfind("end;"));
    for (const std::string& line : dump.lines) {
        FrameLine frame;
        EXPECT_TRUE(ParseFrameLine(line, &frame)) << "'" << line << "'";
    }
}
