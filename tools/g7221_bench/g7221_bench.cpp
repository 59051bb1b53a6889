// Encode and decode speed of kelx_sound_g7221.dll, one thread, frames per
// second for each bit rate, loaded as a host loads it. Writes each rate's
// stream to <folder>\g7221_bench_<rate>.bit for the native half.
//
// Usage: g7221_bench.exe <seconds per measurement> <folder> [speech.raw]
#include <initguid.h>
#include <tarn/codec_plugin.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

std::vector<short> Input(const char* speechPath) {
    std::vector<short> pcm;
    if (speechPath) {
        if (FILE* f = fopen(speechPath, "rb")) {
            short buffer[4096];
            size_t got;
            while ((got = fread(buffer, 2, 4096, f)) > 0)
                pcm.insert(pcm.end(), buffer, buffer + got);
            fclose(f);
        }
    }
    if (pcm.size() < 16000) {
        // Sweep over a noise bed, 5 s.
        pcm.resize(80000);
        unsigned seed = 1;
        for (size_t i = 0; i < pcm.size(); ++i) {
            double t = i / 16000.0;
            seed = seed * 1664525u + 1013904223u;
            pcm[i] = static_cast<short>(10000 * sin(2 * 3.14159265358979 * (100 * t + 670 * t * t)) +
                                        2000 * ((seed >> 8) / 8388608.0 - 1.0));
        }
    }
    pcm.resize(pcm.size() / 320 * 320);
    return pcm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <seconds> <folder> [speech.raw]\n", argv[0]);
        return 2;
    }
    double seconds = atof(argv[1]);
    std::string folder = argv[2];
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dll = self;
    dll = dll.substr(0, dll.find_last_of('\\') + 1) + "kelx_sound_g7221.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    if (!module) {
        fprintf(stderr, "cannot load %s\n", dll.c_str());
        return 1;
    }
    auto entry = reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(module, "GetDllIfBase"));
    IDllBase* base = entry ? entry() : nullptr;
    if (!base || !base->Initialize())
        return 1;
    auto* factory = static_cast<ISoundFactory*>(base->GetInterface(IID_ISoundFactory));
    std::vector<short> pcm = Input(argc > 3 ? argv[3] : nullptr);
    const int frames = static_cast<int>(pcm.size() / 320);
    const int chunk = 50;   // frames per call: one second of sound
    for (int type = 15; type <= 17; ++type) {
        int rate = 16000 + 8000 * (type - 15), frameBytes = rate / 400;
        VSoundEncoder* enc = factory->CreateEncoder(type, 16000);
        VSoundDecoder* dec = factory->CreateDecoder(type, 16000);
        if (!enc || !dec)
            return 1;
        std::vector<BYTE> stream(frames * frameBytes);
        long coded = 0;
        double start = Now(), encodeTime;
        do {
            for (int f = 0; f < frames; f += chunk) {
                int n = frames - f < chunk ? frames - f : chunk, bytes = 0;
                enc->Encode(0, 0, &pcm[f * 320], n * 320, &stream[f * frameBytes], &bytes, n * frameBytes);
                coded += n;
            }
            encodeTime = Now() - start;
        } while (encodeTime < seconds);
        std::vector<short> out(chunk * 320);
        long decoded = 0;
        start = Now();
        double decodeTime;
        do {
            for (int f = 0; f < frames; f += chunk) {
                int n = frames - f < chunk ? frames - f : chunk, samples = 0;
                dec->Decode(16000, &stream[f * frameBytes], n * frameBytes, out.data(), &samples, n * 320);
                decoded += samples / 320;
            }
            decodeTime = Now() - start;
        } while (decodeTime < seconds);
        printf("dll    %5d bit/s: encode %9.0f frames/s, decode %9.0f frames/s (%d-frame input)\n", rate,
               coded / encodeTime, decoded / decodeTime, frames);
        std::string path = folder + "\\g7221_bench_" + std::to_string(rate) + ".bit";
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(stream.data(), 1, stream.size(), f);
            fclose(f);
        }
        enc->Release();
        dec->Release();
    }
    base->Uninitialize();
    FreeLibrary(module);
    return 0;
}
