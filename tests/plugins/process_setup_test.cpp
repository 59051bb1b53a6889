/*
 * Checks how the process set-up changes PATH and the DLL directory, first inside the test process
 * and then through a host program run as a child. The in-process tests change real process-wide
 * state, so their fixture saves PATH before a test and puts it back after. The host tests fill a
 * scratch folder with the host, plug-ins and a libs folder, run the host with a mode and a file
 * pattern, and compare the lines it prints.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_fixtures.h"
#include "runtime/plugins/process_setup.h"

namespace {

// The program's folder with its trailing backslash, found independently.
std::string ProgramFolderWithSlash() {
    return TestProgramFolder() + "\\";
}

// Keeps PATH and the DLL directory of the test process as they were.
class ProcessSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<char> value(kMaxEnvironmentValue);
        DWORD length = GetEnvironmentVariableA("PATH", value.data(), static_cast<DWORD>(value.size()));
        m_hadPath = length > 0;
        m_path.assign(value.data(), length);
    }
    void TearDown() override {
        SetEnvironmentVariableA("PATH", m_hadPath ? m_path.c_str() : nullptr);
        SetDllDirectoryA(nullptr);
    }

    static std::string CurrentPath(bool* isSet = nullptr) {
        std::vector<char> value(kMaxEnvironmentValue);
        // GetEnvironmentVariableA returns 0 both for an empty and for a missing variable, and only
        // the last error tells them apart. It is cleared first so that an older error cannot be
        // taken for this call's.
        SetLastError(0);
        DWORD length = GetEnvironmentVariableA("PATH", value.data(), static_cast<DWORD>(value.size()));
        if (isSet)
            *isSet = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        return std::string(value.data(), length);
    }

private:
    bool m_hadPath = false;
    std::string m_path;
};

TEST(BuildPrefixedPath, Table) {
    const std::string folder = "C:\\app\\";
    // The folder keeps its trailing backslash and the libs part brings its own, so the expected
    // text has two in a row. The prefix is 21 characters long: 8 for the folder with its semicolon
    // and 13 for the libs entry.
    const std::string prefix = "C:\\app\\;C:\\app\\\\libs;";
    struct Case {
        std::string oldPath;
        bool built;
    };
    // The value with its NUL must fit 32767 characters.
    const size_t room = kMaxEnvironmentValue - 1 - prefix.size();
    // With a limit of 32767, room is 32767 - 1 - 21 = 32745: an old value of that length just fits
    // and one of 32746 is refused. An empty old value is refused as well.
    const Case cases[] = {
        {"C:\\windows", true},
        {"", false},
        {std::string(room, 'p'), true},
        {std::string(room + 1, 'p'), false},
    };
    for (const Case& c : cases) {
        // Preset so that a refused build is seen to empty the string and not just to leave it
        // alone.
        std::string out = "untouched";
        EXPECT_EQ(c.built, BuildPrefixedPath(folder, c.oldPath, &out)) << "old length " << c.oldPath.size();
        EXPECT_EQ(c.built ? prefix + c.oldPath : std::string(), out) << "old length " << c.oldPath.size();
    }
}

TEST_F(ProcessSetupTest, PrefixesPathAndSetsTheLibsDllDirectory) {
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", "C:\\tarn\\old;D:\\other"));
    EXPECT_TRUE(SetupProcess());
    std::string folder = ProgramFolderWithSlash();
    EXPECT_EQ(folder + ";" + folder + "\\libs;C:\\tarn\\old;D:\\other", CurrentPath());
    char directory[MAX_PATH] = "untouched";
    GetDllDirectoryA(MAX_PATH, directory);
    EXPECT_EQ(folder + "\\libs", directory);
}

TEST_F(ProcessSetupTest, UnsetOrEmptyPathStaysAsItWas) {
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", nullptr));
    // The result is FALSE because PATH was not changed, yet the DLL directory is still set, as
    // checked below.
    EXPECT_FALSE(SetupProcess());
    bool isSet = true;
    CurrentPath(&isSet);
    EXPECT_FALSE(isSet) << "PATH was set by the set-up";
    // The DLL directory does not depend on PATH.
    char directory[MAX_PATH] = "untouched";
    GetDllDirectoryA(MAX_PATH, directory);
    EXPECT_EQ(ProgramFolderWithSlash() + "\\libs", directory);

    ASSERT_TRUE(SetEnvironmentVariableA("PATH", ""));
    EXPECT_FALSE(SetupProcess());
    EXPECT_EQ("", CurrentPath());
}

TEST_F(ProcessSetupTest, PathThatWouldNotFitStaysAsItWas) {
    std::string folder = ProgramFolderWithSlash();
    size_t prefixLength = 2 * folder.size() + 7;   // ";" and "\libs;"
    std::string fits(kMaxEnvironmentValue - 1 - prefixLength, 'q');
    std::string tooLong = fits + "q";

    ASSERT_TRUE(SetEnvironmentVariableA("PATH", tooLong.c_str()));
    // Shows that the system took the long value, so the same comparison after SetupProcess speaks
    // for SetupProcess alone.
    ASSERT_EQ(tooLong, CurrentPath());
    EXPECT_FALSE(SetupProcess());
    EXPECT_EQ(tooLong, CurrentPath());

    ASSERT_TRUE(SetEnvironmentVariableA("PATH", fits.c_str()));
    EXPECT_TRUE(SetupProcess());
    std::string value = CurrentPath();
    EXPECT_EQ(kMaxEnvironmentValue - 1, value.size());
    EXPECT_EQ(folder + ";" + folder + "\\libs;" + fits, value);
}

TEST(IsWindowsAtLeast, Table) {
    // The system's own version, past any compatibility shim.
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOEXW*);
    auto getVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(nullptr, getVersion);
    OSVERSIONINFOEXW v = {};
    // The size tells RtlGetVersion that the longer structure is passed; the service pack fields
    // are filled only for that one.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_EQ(0, getVersion(&v));
    WORD major = static_cast<WORD>(v.dwMajorVersion), minor = static_cast<WORD>(v.dwMinorVersion);
    WORD pack = v.wServicePackMajor;

    // The minor version matters only when the major versions are equal, and the pack only when
    // both are. On 10.0 without a service pack, 10.0.1, 10.1.0 and 11.0.0 are refused while 9.1.1
    // is accepted.
    EXPECT_TRUE(IsWindowsAtLeast(0, 0, 0));
    EXPECT_TRUE(IsWindowsAtLeast(6, 0, 0)) << "the test system is Windows 6.0 or later";
    EXPECT_TRUE(IsWindowsAtLeast(major, minor, pack));
    EXPECT_FALSE(IsWindowsAtLeast(major, minor, pack + 1));
    EXPECT_FALSE(IsWindowsAtLeast(major, minor + 1, 0));
    EXPECT_FALSE(IsWindowsAtLeast(major + 1, 0, 0));
    EXPECT_TRUE(IsWindowsAtLeast(major - 1, minor + 1, pack + 1)) << "a higher major version is enough";
}

// A host executable in a folder of its own, with plug-ins beside it and the
// DLL one of them needs in its "libs" folder.
class HostFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearJournal();
        ASSERT_TRUE(folder.Add("tarn_plugin_host.exe", "host.exe"));
        ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
        // This plug-in needs tarn_fixture_dep.dll, which is put only under libs, so it loads only
        // if the DLL search reaches that folder.
        ASSERT_TRUE(folder.Add("fixture_needslib.dll", "kelx_sound_needslib.dll"));
        ASSERT_TRUE(folder.AddPlugin("kelx_video_a.dll"));
        ASSERT_TRUE(CreateDirectoryA(folder.File("libs").c_str(), nullptr));
        ASSERT_TRUE(folder.Add("tarn_fixture_dep.dll", "libs\\tarn_fixture_dep.dll"));
    }

    std::vector<std::string> RunHost(const char* arguments) {
        ChildResult result = RunChild(folder.File("host.exe"), arguments, folder.Path());
        EXPECT_TRUE(result.started);
        EXPECT_EQ(0u, result.exitCode);
        std::vector<std::string> lines;
        size_t start = 0;
        // Cuts the output at each LF and drops a CR before it, so the lines compare equal with
        // either line end. Text after the last LF is left out.
        for (size_t at; (at = result.output.find('\n', start)) != std::string::npos; start = at + 1) {
            std::string line = result.output.substr(start, at - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    CPluginFolder folder;
};

TEST_F(HostFolderTest, SetUpProcessFindsThePluginsDependencyInLibs) {
    std::vector<std::string> lines = RunHost("setup kelx_sound_*.dll");
    std::string hostFolder = folder.Path() + "\\";
    EXPECT_TRUE(Has(lines, "setup=1"));
    EXPECT_TRUE(Has(lines, "dlldir=" + hostFolder + "\\libs"));
    ASSERT_FALSE(lines.empty());
    const std::string prefix = "path=" + hostFolder + ";" + hostFolder + "\\libs;";
    // The inherited PATH is not known here, so only the start of the line is compared; the line
    // must be longer than the prefix to show that an old value follows.
    bool pathPrefixed = false;
    for (const std::string& line : lines)
        pathPrefixed |= line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
    EXPECT_TRUE(pathPrefixed) << "no line beginning with '" << prefix << "'";
    EXPECT_TRUE(Has(lines, "folder=" + hostFolder));
    EXPECT_TRUE(Has(lines, "count=2"));
    EXPECT_TRUE(Has(lines, "module=kelx_sound_a.dll|Fixture kelx_sound_a.dll"));
    EXPECT_TRUE(Has(lines, "module=kelx_sound_needslib.dll|Fixture kelx_sound_needslib.dll"));
    // The fixture writes this event only when FixtureDepAnswer returned 42, so the DLL from libs
    // was really called.
    EXPECT_TRUE(Has(lines, "journal: kelx_sound_needslib.dll:Initialize dep"));
    EXPECT_FALSE(Has(lines, "journal: kelx_video_a.dll:attach"));
    EXPECT_TRUE(Has(lines, "unloaded"));
}

TEST_F(HostFolderTest, WithoutSetUpTheDependencyIsMissing) {
    std::vector<std::string> lines = RunHost("nosetup kelx_sound_*.dll");
    EXPECT_TRUE(Has(lines, "count=1"));
    EXPECT_TRUE(Has(lines, "module=kelx_sound_a.dll|Fixture kelx_sound_a.dll"));
    // The plug-in that cannot load is logged and skipped while the other still counts. The host
    // prints CR and LF as visible escapes, so the message stays on one line.
    EXPECT_TRUE(Has(lines, "log 25: kelx_sound_needslib.dll : Could not load library ! \\r\\n"));
}

TEST_F(HostFolderTest, VideoPatternFindsOnlyVideoPlugins) {
    std::vector<std::string> lines = RunHost("nosetup kelx_video_*.dll");
    EXPECT_TRUE(Has(lines, "count=1"));
    EXPECT_TRUE(Has(lines, "module=kelx_video_a.dll|Fixture kelx_video_a.dll"));
}

}  // namespace
