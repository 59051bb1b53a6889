// The sample Motion JPEG plug-in beside the test program, and the JPEG
// pictures made for the tests.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>

#include "loaded_plugin.h"
#include "tarn_test_util.h"

// kelx_video_mjpeg.dll and its video factory.
class CMjpegPlugin : public CLoadedPlugin {
public:
    bool Load() {
        m_factory = static_cast<IVideoFactory*>(CLoadedPlugin::Load("kelx_video_mjpeg.dll", IID_IVideoFactory));
        return m_factory != nullptr;
    }
    IVideoFactory* Factory() const { return m_factory; }

private:
    IVideoFactory* m_factory = nullptr;
};

inline std::vector<BYTE> ReadJpegFixture(const std::string& name) {
    std::ifstream in(TestProgramFolder() + "\\fixtures\\jpeg\\" + name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// JFIF (full-range BT.601) values of the fixtures' four patches: red, green,
// blue and grey quadrants.
struct YuvPatch {
    const char* name;
    int y, cb, cr;
};
inline YuvPatch PatchOf(int r, int g, int b, const char* name) {
    double y = 0.299 * r + 0.587 * g + 0.114 * b;
    double cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
    double cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
    return {name, static_cast<int>(y + 0.5), static_cast<int>(cb + 0.5), static_cast<int>(cr + 0.5)};
}
inline std::vector<YuvPatch> FixturePatches() {
    return {PatchOf(200, 40, 40, "red"), PatchOf(40, 180, 60, "green"), PatchOf(30, 60, 200, "blue"),
            PatchOf(128, 128, 128, "grey")};
}
