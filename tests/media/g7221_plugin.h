// The real G.722.1 plug-in beside the test program, with a tone encoder.
#pragma once

#include <windows.h>

#include <cmath>
#include <vector>

#include <tarn/codec_plugin.h>

#include "loaded_plugin.h"

class CG7221Plugin : public CLoadedPlugin {
public:
    bool Load() {
        m_factory = static_cast<ISoundFactory*>(CLoadedPlugin::Load("kelx_sound_g7221.dll", IID_ISoundFactory));
        return m_factory != nullptr;
    }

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
    ISoundFactory* m_factory = nullptr;
};
