/*
 * Follows the processor set-up from a settings file to the level that IppGetCpuLevel reports. A
 * table test checks how codes map to levels; the fixture tests write force_processor to an ini
 * file, call InitCpu and read the level back. That level is shared by the whole process, so the
 * fixture and the last test put the detected one back when they finish.
 */
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "ipp/ipp_cpu.h"
#include "runtime/plugins/cpu_setup.h"
#include "tarn_test_util.h"

namespace {

// A settings file of this test's own beside the program, so tests running
// in parallel never read it.
class CpuSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[64];
        wsprintfA(name, "tarn_cpu_test_%lu.ini", GetCurrentProcessId());
        m_name = name;
        m_path = TestProgramFolder() + "\\" + m_name;
    }
    void TearDown() override {
        DeleteFileA(m_path.c_str());
        IppForceCpuLevel(IppDetectCpuLevel());
    }

    void WriteForceProcessor(const std::string& value) {
        // The assertion returns from this helper alone: a failed write is reported, but the
        // calling test runs on.
        ASSERT_TRUE(WriteTextFile(m_path, "[HARDWARE]\r\nforce_processor=" + value + "\r\n"));
    }

    std::string m_name;
    std::string m_path;
};

TEST(CpuLevelForCode, Table) {
    struct Case {
        int code;
        bool known;
        int level;
    };
    const Case cases[] = {
        {2, true, kIppCpuC},     {5, true, kIppCpuC},       {6, true, kIppCpuSse2},
        {100, true, kIppCpuC},   {101, true, kIppCpuSse2},  {102, true, kIppCpuSsse3},
        {103, true, kIppCpuAvx2}, {0, false, 0},            {1, true, kIppCpuC},
        {3, false, 0},           {7, false, 0},             {104, false, 0},
        {-1, false, 0},
    };
    for (const Case& c : cases) {
        // The sentinel shows whether the output was written: code 3 must return false and leave it
        // in place, while code 103 must replace it with kIppCpuAvx2.
        int level = static_cast<int>(kSentinel);
        EXPECT_EQ(c.known, CpuLevelForCode(c.code, &level)) << "code " << c.code;
        EXPECT_EQ(c.known ? c.level : static_cast<int>(kSentinel), level) << "code " << c.code;
    }
}

TEST_F(CpuSetupTest, ReadForceProcessorReadsTheFileBesideTheProgram) {
    EXPECT_EQ(0, ReadForceProcessor(m_name.c_str())) << "no file: detect";
    WriteForceProcessor("102");
    EXPECT_EQ(102, ReadForceProcessor(m_name.c_str()));
}

TEST_F(CpuSetupTest, ForcedCodesSelectTheirLevelUpToWhatTheProcessorHas) {
    const int best = IppDetectCpuLevel();
    struct Case {
        const char* code;
        int level;
    };
    const Case cases[] = {{"1", kIppCpuC},      {"2", kIppCpuC},       {"5", kIppCpuC},       {"6", kIppCpuSse2},
                          {"100", kIppCpuC},    {"101", kIppCpuSse2},  {"102", kIppCpuSsse3},
                          {"103", kIppCpuAvx2}};
    for (const Case& c : cases) {
        WriteForceProcessor(c.code);
        // On a processor that stops at kIppCpuSsse3, code 103 is expected to end at kIppCpuSsse3
        // and return kCpuStatusLevelLowered.
        int expected = c.level <= best ? c.level : best;
        // Start from another level, so the set-up has to change it.
        IppForceCpuLevel(expected == kIppCpuC ? best : kIppCpuC);
        int status = InitCpu(m_name.c_str());
        EXPECT_EQ(expected, IppGetCpuLevel()) << "code " << c.code;
        EXPECT_EQ(c.level <= best ? kCpuStatusOk : kCpuStatusLevelLowered, status) << "code " << c.code;
    }
}

TEST_F(CpuSetupTest, UnknownCodeFailsAndTakesThePlainPath) {
    for (const char* code : {"3", "7", "99", "104", "-5"}) {
        WriteForceProcessor(code);
        // Starting above the plain level makes the fall to kIppCpuC visible; otherwise a call that
        // changed nothing would pass.
        IppForceCpuLevel(kIppCpuSse2);
        EXPECT_NE(kCpuStatusOk, InitCpu(m_name.c_str())) << "code " << code;
        EXPECT_EQ(kIppCpuC, IppGetCpuLevel()) << "code " << code;
    }
}

TEST_F(CpuSetupTest, ZeroOrNoSettingDetects) {
    // ChooseCpuType gives a code, not a level, so it has to go through the mapping before it can
    // be compared with the detected level.
    int chosen = ChooseCpuType();
    int level = -1;
    ASSERT_TRUE(CpuLevelForCode(chosen, &level)) << "detected code " << chosen;
    EXPECT_EQ(IppDetectCpuLevel(), level);

    IppForceCpuLevel(kIppCpuC);
    EXPECT_EQ(kCpuStatusOk, InitCpu(m_name.c_str()));
    EXPECT_EQ(IppDetectCpuLevel(), IppGetCpuLevel());
    WriteForceProcessor("0");
    IppForceCpuLevel(kIppCpuC);
    EXPECT_EQ(kCpuStatusOk, InitCpu(m_name.c_str()));
    EXPECT_EQ(IppDetectCpuLevel(), IppGetCpuLevel());
}

TEST(IppCpu, ForcedLevelIsClampedToTheProcessor) {
    const int best = IppDetectCpuLevel();
    EXPECT_GE(best, kIppCpuSse2) << "every processor of this build has SSE2";
    IppForceCpuLevel(kIppCpuC);
    EXPECT_EQ(kIppCpuC, IppGetCpuLevel());
    IppForceCpuLevel(kIppCpuSse2);
    EXPECT_EQ(kIppCpuSse2, IppGetCpuLevel());
    // A level above the range ends at the processor's best and one below it at kIppCpuC, so
    // neither is rejected.
    IppForceCpuLevel(42);
    EXPECT_EQ(best, IppGetCpuLevel());
    IppForceCpuLevel(-3);
    EXPECT_EQ(kIppCpuC, IppGetCpuLevel());
    // There is no fixture to restore the level after this test.
    IppForceCpuLevel(best);
}

}  // namespace
