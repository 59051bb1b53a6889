// Runs each case of the host program in a scratch folder of its own, with
// copies of tarn_sdk.dll and the plug-ins the case wants beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "tarn_test_util.h"

namespace {

struct HostCase {
    const char* name;
    const char* mode;
    // What goes beside the host as "kelx_video_*.dll": the loader's fixture
    // plug-in (kind 3, version 2, serving no codec type), the sample Motion
    // JPEG plug-in, or nothing.
    const char* video;
};

class CHostFolder {
public:
    explicit CHostFolder(const HostCase& c) : m_folder("tarn_client") {
        std::string bin = TestProgramFolder();
        Copy(bin + "\\fixtures\\tarn_client_host.exe", "tarn_client_host.exe");
        Copy(bin + "\\tarn_sdk.dll", "tarn_sdk.dll");
        Copy(bin + "\\kelx_sound_g7221.dll", "kelx_sound_g7221.dll");
        if (c.video && std::string(c.video) == "fixture")
            Copy(bin + "\\fixtures\\fixture_plugin.dll", "kelx_video_fixture.dll");
        else if (c.video)
            Copy(bin + "\\kelx_video_mjpeg.dll", "kelx_video_mjpeg.dll");
    }

    ChildResult Run(const char* mode) {
        return RunChild(m_folder.File("tarn_client_host.exe"), mode, m_folder.Path(), 120000);
    }
    bool Has(const char* name) const {
        return GetFileAttributesA(m_folder.File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool copied = true;

private:
    void Copy(const std::string& from, const char* name) {
        if (!CopyFileA(from.c_str(), m_folder.File(name).c_str(), FALSE))
            copied = false;
    }
    CScratchFolder m_folder;
};

class ClientHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ClientHost, RunsCleanly) {
    const HostCase& c = GetParam();
    CHostFolder folder(c);
    ASSERT_TRUE(folder.copied) << "the host and the DLLs are copied";
    ChildResult result = folder.Run(c.mode);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(0u, result.exitCode) << "got exit code " << result.exitCode << ", expected 0\n" << result.output;
    EXPECT_NE(std::string::npos, result.output.find(" failed=0")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("FAIL")) << result.output;
    EXPECT_FALSE(folder.Has("kelc_dump.txt")) << "a crash report was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientHost,
                         ::testing::Values(HostCase{"factory", "factory", "fixture"},
                                           HostCase{"defaults", "defaults", "fixture"},
                                           HostCase{"defaults_mjpeg", "defaults mjpeg", "mjpeg"},
                                           HostCase{"hostpool", "hostpool", "fixture"},
                                           HostCase{"novideo", "novideo", nullptr}),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
