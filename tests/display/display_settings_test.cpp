// The "kels.ini" display settings of the back-ends. The settings file sits
// beside the host executable, so the test runs a copy of this program in a
// scratch folder of its own, once with a settings file and once without.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "child_process.h"
#include "client/display/display_video_gdi.h"

namespace {

const char kChildVariable[] = "TARN_DISPLAY_SETTINGS_CHILD";

std::string FaceOf(HFONT font) {
    LOGFONTA info = {};
    if (GetObjectA(font, sizeof info, &info) != sizeof info)
        return "<no font>";
    return info.lfFaceName;
}

// Runs DisplaySettingsChild.Check in a copy of this program in a new folder
// with the given settings file (none when empty); the child checks what
// `expect` names.
void RunCopy(const std::string& kelsIni, const char* expect) {
    CScratchFolder folder("tarn_display_settings");
    ASSERT_FALSE(folder.Path().empty());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string copy = folder.File("display_settings_child.exe");
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE)) << GetLastError();
    if (!kelsIni.empty())
        ASSERT_TRUE(WriteTextFile(folder.File("kels.ini"), kelsIni));
    SetEnvironmentVariableA(kChildVariable, expect);
    ChildResult result = RunChild(copy, "--gtest_filter=DisplaySettingsChild.Check", folder.Path());
    SetEnvironmentVariableA(kChildVariable, nullptr);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(0u, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("checked " + std::string(expect))) << result.output;
}

}  // namespace

TEST(DisplaySettingsTest, DefaultsWithoutASettingsFile) {
    RunCopy("", "defaults");
}

TEST(DisplaySettingsTest, ValuesBelowOneAndLongFaceNames) {
    RunCopy("[KELS]\r\n"
            "display.cell.size.x=0\r\n"
            "display.cell.size.y=30\r\n"
            "display.font.size.1=10\r\n"
            "display.font.size.2=-4\r\n"
            "display.font.size.3=24\r\n"
            "display.font.name.1=Courier New\r\n"
            "display.font.name.2=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop\r\n",
            "file");
}

// The child's side: does nothing unless started by RunCopy.
TEST(DisplaySettingsChild, Check) {
    const char* expect = getenv(kChildVariable);
    if (!expect)
        return;
    RECT rect = {0, 0, 640, 480};
    CDisplayVideoGDI display(nullptr, rect, 0, nullptr, "%d");
    if (std::string(expect) == "defaults") {
        EXPECT_EQ(100, display.GetCellSizeX());
        EXPECT_EQ(15, display.GetCellSizeY());
        EXPECT_EQ(15, display.GetFontSize(0));
        EXPECT_EQ(15, display.GetFontSize(1));
        EXPECT_EQ(18, display.GetFontSize(2));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ("Tahoma", FaceOf(display.GetFont(i))) << i;
        EXPECT_EQ(18, display.LineStep(2));
    } else {
        EXPECT_EQ(1, display.GetCellSizeX()) << "below 1 becomes 1";
        EXPECT_EQ(30, display.GetCellSizeY());
        EXPECT_EQ(10, display.GetFontSize(0));
        EXPECT_EQ(1, display.GetFontSize(1)) << "below 1 becomes 1";
        EXPECT_EQ(24, display.GetFontSize(2));
        EXPECT_EQ("Courier New", FaceOf(display.GetFont(0)));
        EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", FaceOf(display.GetFont(1))) << "cut to 31 characters";
        EXPECT_EQ("Tahoma", FaceOf(display.GetFont(2)));
        EXPECT_EQ(72, display.LineStep(2)) << "24 x 30 / 10";
        EXPECT_EQ(3, display.LineStep(1)) << "1 x 30 / 10";
    }
    LOGFONTA info = {};
    ASSERT_EQ(static_cast<int>(sizeof info), GetObjectA(display.GetFont(0), sizeof info, &info));
    EXPECT_EQ(400, info.lfWeight);
    EXPECT_EQ(DEFAULT_CHARSET, info.lfCharSet);
    EXPECT_EQ(OUT_TT_ONLY_PRECIS, info.lfOutPrecision);
    EXPECT_EQ(NONANTIALIASED_QUALITY, info.lfQuality);
    EXPECT_EQ(0, info.lfWidth);
    EXPECT_EQ(0, info.lfItalic);
    if (!::testing::Test::HasFailure())
        printf("checked %s\n", expect);
}
