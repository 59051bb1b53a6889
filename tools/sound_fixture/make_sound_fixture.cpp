// Makes the sound fixture of the audio tests: G.722.1 frames of a tone,
// encoded by kelx_sound_g7221.dll beside this program as a host loads it.
//
// Usage: make_sound_fixture.exe <output file> [frames [steady <Hz> ...]]
// The file holds frames of sound type 15 (16000 bit/s, 16000 Hz): 40 bytes
// for every 320 samples, back to back. Without "steady" it holds `frames`
// (default 8) frames, frame k a tone of 500 + 250 k Hz, so every frame
// decodes to different samples. With "steady" it holds, for each frequency in
// turn, `frames` frames of one continuous tone of that frequency (amplitude
// 6000) from a fresh encoder; a frequency whose period divides 320 samples
// (500, 1000 Hz ...) makes every frame after the first of its run the same,
// so those frames repeat into an endless tone.
#include <initguid.h>
#include <tarn/codec_plugin.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int kSoundType = 15;
const int kSampleRate = 16000;
const int kFrameSamples = 320;

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make_sound_fixture <output file> [frames]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 8;
    if (frames < 1 || frames > 1000) {
        fprintf(stderr, "frames must be 1..1000\n");
        return 2;
    }
    std::vector<double> steady;   // frequencies of the steady runs, Hz
    if (argc > 3) {
        if (std::string(argv[3]) != "steady" || argc < 5) {
            fprintf(stderr, "usage: make_sound_fixture <output file> [frames [steady <Hz> ...]]\n");
            return 2;
        }
        for (int i = 4; i < argc; ++i) {
            const double hz = atof(argv[i]);
            if (hz <= 0 || hz >= kSampleRate / 2) {
                fprintf(stderr, "a steady tone needs 0 < Hz < 8000\n");
                return 2;
            }
            steady.push_back(hz);
        }
    }
    HMODULE module = LoadLibraryA((ProgramFolder() + "\\kelx_sound_g7221.dll").c_str());
    GetDllIfBaseFn entry = module ? reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(module, "GetDllIfBase")) : nullptr;
    IDllBase* base = entry ? entry() : nullptr;
    if (!base || !base->Initialize()) {
        fprintf(stderr, "cannot load the G.722.1 plug-in\n");
        return 1;
    }
    ISoundFactory* factory = static_cast<ISoundFactory*>(base->GetInterface(IID_ISoundFactory));
    std::vector<BYTE> out;
    bool ok = factory != nullptr;
    // One run of `count` frames from a fresh encoder; frame k's samples are
    // tone(k, i) for i = 0..319.
    auto encodeRun = [&](int count, auto tone) {
        VSoundEncoder* encoder = ok ? factory->CreateEncoder(kSoundType, kSampleRate) : nullptr;
        ok = encoder != nullptr;
        for (int k = 0; ok && k < count; ++k) {
            short pcm[kFrameSamples];
            for (int i = 0; i < kFrameSamples; ++i)
                pcm[i] = static_cast<short>(tone(k, i));
            BYTE bits[kFrameSamples * 2];
            int bytes = 0;
            ok = encoder->Encode(0, 0, pcm, kFrameSamples, bits, &bytes, sizeof(bits)) && bytes == 40;
            out.insert(out.end(), bits, bits + bytes);
        }
        if (encoder)
            encoder->Release();
    };
    const double twoPi = 2 * 3.14159265358979;
    if (steady.empty()) {
        encodeRun(frames, [&](int k, int i) { return 6000 * sin(twoPi * (500.0 + 250.0 * k) * i / kSampleRate); });
    } else {
        for (double hz : steady)
            encodeRun(frames, [&](int k, int i) {
                return 6000 * sin(twoPi * hz * (static_cast<double>(k) * kFrameSamples + i) / kSampleRate);
            });
    }
    base->Uninitialize();
    FreeLibrary(module);
    if (!ok) {
        fprintf(stderr, "the encoder failed\n");
        return 1;
    }
    FILE* file = fopen(argv[1], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size()) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        if (file)
            fclose(file);
        return 1;
    }
    fclose(file);
    printf("%u frames, %u bytes\n", static_cast<unsigned>(out.size() / 40), static_cast<unsigned>(out.size()));
    return 0;
}
