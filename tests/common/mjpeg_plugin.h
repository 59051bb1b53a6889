// kelx_video_mjpeg.dll beside the test program, loaded as the plug-in
// manager would, and helpers for its pictures.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>

#include "tarn_test_util.h"

class CMjpegPlugin {
public:
    CMjpegPlugin() = default;
    ~CMjpegPlugin() {
        if (m_base)
            m_base->Uninitialize();
        if (m_module)
            FreeLibrary(m_module);
    }
    CMjpegPlugin(const CMjpegPlugin&) = delete;
    CMjpegPlugin& operator=(const CMjpegPlugin&) = delete;

    bool Load() {
        m_module = LoadLibraryA((TestProgramFolder() + "\\kelx_video_mjpeg.dll").c_str());
        if (!m_module)
            return false;
        auto entry = reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(m_module, "GetDllIfBase"));
        IDllBase* base = entry ? entry() : nullptr;
        if (!base || !base->Initialize())
            return false;
        m_base = base;
        m_factory = static_cast<IVideoFactory*>(base->GetInterface(IID_IVideoFactory));
        return m_factory != nullptr;
    }

    IDllBase* Base() const { return m_base; }
    IVideoFactory* Factory() const { return m_factory; }

private:
    HMODULE m_module = nullptr;
    IDllBase* m_base = nullptr;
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
