// A codec plug-in beside the test program, loaded as the plug-in manager
// would: GetDllIfBase, Initialize, and Uninitialize before unloading.
#pragma once

#include <windows.h>

#include <string>

#include <tarn/codec_plugin.h>

#include "tarn_test_util.h"

class CLoadedPlugin {
public:
    CLoadedPlugin() = default;
    ~CLoadedPlugin() {
        if (m_base)
            m_base->Uninitialize();
        if (m_module)
            FreeLibrary(m_module);
    }
    CLoadedPlugin(const CLoadedPlugin&) = delete;
    CLoadedPlugin& operator=(const CLoadedPlugin&) = delete;

    // The plug-in's interface `iid` (borrowed) after loading `fileName`, or NULL.
    void* Load(const char* fileName, REFIID iid) {
        m_module = LoadLibraryA((TestProgramFolder() + "\\" + fileName).c_str());
        if (!m_module)
            return nullptr;
        auto entry = reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(m_module, "GetDllIfBase"));
        IDllBase* base = entry ? entry() : nullptr;
        if (!base || !base->Initialize())
            return nullptr;
        m_base = base;
        return base->GetInterface(iid);
    }

    IDllBase* Base() const { return m_base; }

private:
    HMODULE m_module = nullptr;
    IDllBase* m_base = nullptr;
};
