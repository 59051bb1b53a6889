// Makes the sound fixture of the audio tests: G.722.1 frames of a tone,
// encoded by kelx_sound_g7221.dll beside this program as a host loads it.
//
// Usage: make_sound_fixture.exe <output file> [frames]
// The file holds `frames` (default 8) frames of sound type 15 (16000 bit/s,
// 16000 Hz): 40 bytes for every 320 samples, back to back. Frame k carries a
// tone of 500 + 250 k Hz, so every frame decodes to different samples.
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
    HMODULE module = LoadLibraryA((ProgramFolder() + "\\kelx_sound_g7221.dll").c_str());
    GetDllIfBaseFn entry = module ? reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(module, "GetDllIfBase")) : nullptr;
    IDllBase* base = entry ? entry() : nullptr;
    if (!base || !base->Initialize()) {
        fprintf(stderr, "cannot load the G.722.1 plug-in\n");
        return 1;
    }
    ISoundFactory* factory = static_cast<ISoundFactory*>(base->GetInterface(IID_ISoundFactory));
    VSoundEncoder* encoder = factory ? factory->CreateEncoder(kSoundType, kSampleRate) : nullptr;
    std::vector<BYTE> out;
    bool ok = encoder != nullptr;
    for (int k = 0; ok && k < frames; ++k) {
        short pcm[kFrameSamples];
        const double hz = 500.0 + 250.0 * k;
        for (int i = 0; i < kFrameSamples; ++i)
            pcm[i] = static_cast<short>(6000 * sin(2 * 3.14159265358979 * hz * i / kSampleRate));
        BYTE bits[kFrameSamples * 2];
        int bytes = 0;
        ok = encoder->Encode(0, 0, pcm, kFrameSamples, bits, &bytes, sizeof(bits)) && bytes == 40;
        out.insert(out.end(), bits, bits + bytes);
    }
    if (encoder)
        encoder->Release();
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
    printf("%d frames, %u bytes\n", frames, static_cast<unsigned>(out.size()));
    return 0;
}
