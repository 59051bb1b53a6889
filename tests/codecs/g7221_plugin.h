// The real G.722.1 plug-in beside the test program, loaded as the plug-in
// manager would: GetDllIfBase, Initialize, and Uninitialize before unloading.
#pragma once

#include <windows.h>

#include <cmath>
#include <vector>

#include <tarn/codec_plugin.h>

#include "tarn_test_util.h"

class CG7221Plugin {
public:
    CG7221Plugin() = default;
    ~CG7221Plugin() {
        if (m_base)
            m_base->Uninitialize();
        if (m_module)
            FreeLibrary(m_module);
    }
    CG7221Plugin(const CG7221Plugin&) = delete;
    CG7221Plugin& operator=(const CG7221Plugin&) = delete;

    bool Load() {
        m_module = LoadLibraryA((TestProgramFolder() + "\\kelx_sound_g7221.dll").c_str());
        if (!m_module)
            return false;
        auto entry = reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(m_module, "GetDllIfBase"));
        IDllBase* base = entry ? entry() : nullptr;
        if (!base || !base->Initialize())
            return false;
        m_base = base;
        m_factory = static_cast<ISoundFactory*>(base->GetInterface(IID_ISoundFactory));
        return m_factory != nullptr;
    }

    IDllBase* Base() const { return m_base; }

    // A 1 kHz tone at 16 kHz encoded with the plug-in's own encoder.
    std::vector<BYTE> EncodeTone(int type, int samples) const {
        std::vector<short> pcm(samples);
        for (int i = 0; i < samples; ++i)
            pcm[i] = static_cast<short>(8000 * std::sin(2 * 3.14159265358979 * 1000 * i / 16000.0));
        std::vector<BYTE> out(samples * 2);
        VSoundEncoder* encoder = m_factory->CreateEncoder(type, 16000);
        int bytes = 0;
        if (!encoder || !encoder->Encode(0, 0, pcm.data(), samples, out.data(), &bytes,
                                         static_cast<int>(out.size())))
            bytes = 0;
        if (encoder)
            encoder->Release();
        out.resize(bytes);
        return out;
    }

private:
    HMODULE m_module = nullptr;
    IDllBase* m_base = nullptr;
    ISoundFactory* m_factory = nullptr;
};
