// The kit's function table over the codec: instances live in one memory bank
// that the caller allocates; every record passed in is checked before use.
#include "g7221_kit.h"
#include "g7221_codec.h"

#include <atomic>
#include <new>
#include <stdint.h>
#include <string.h>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using namespace g7221;

constexpr uint32_t kInstanceMagic = 0x31323237;   // "7221"
constexpr int kPcmFrameBytes = kFrameSamples * 2;
constexpr int kBankAlignment = 16;

struct Instance {
    uint32_t magic;
    int direction;
    G7221_OPTIONS options;
    union {
        DecoderState decoder;
        EncoderState encoder;
    };
};

std::atomic<int> g_cpuType{G7221_CPU_GENERIC};

bool ValidOptions(const G7221_OPTIONS* o) {
    return o && (o->direction == G7221_DECODE || o->direction == G7221_ENCODE) &&
           o->frameSize == kPcmFrameBytes && FrameBitsForRate(o->bitRate) != 0 && o->vad == 0;
}

Instance* FromHandle(G7221_HANDLE handle) {
    Instance* instance = static_cast<Instance*>(handle);
    return instance && instance->magic == kInstanceMagic ? instance : nullptr;
}

bool ValidPcm(const G7221_PCMSTREAM* pcm) {
    return pcm && pcm->buffer && pcm->sampleRate == G7221_SAMPLE_RATE && pcm->bitsPerSample == 16 &&
           pcm->channels == 1;
}

int TransformLevelFor(int cpuType) {
    return cpuType >= G7221_CPU_SSE2 ? kTransformSse2 : kTransformPlain;
}

int GetInfoSize(int* size) {
    if (!size)
        return G7221_ERR_BAD_ARG;
    *size = static_cast<int>(sizeof(G7221_INFO));
    return G7221_OK;
}

int GetInfo(G7221_HANDLE handle, G7221_INFO* info) {
    if (!info)
        return G7221_ERR_BAD_ARG;
    Instance* instance = nullptr;
    if (handle && !(instance = FromHandle(handle)))
        return G7221_ERR_BAD_ARG;
    info->name = "G722.1";
    info->sampleRate = G7221_SAMPLE_RATE;
    info->bitsPerSample = 16;
    info->channels = 1;
    info->minBitRate = 16000;
    info->maxBitRate = 32000;
    if (instance) {
        info->options = instance->options;
    } else {
        info->options.direction = G7221_DECODE;
        info->options.frameSize = kPcmFrameBytes;
        info->options.bitRate = 32000;
        info->options.vad = 0;
    }
    return G7221_OK;
}

int NumAlloc(const G7221_OPTIONS* options, int* bankCount) {
    if (!options || !bankCount)
        return G7221_ERR_BAD_ARG;
    *bankCount = 1;
    return G7221_OK;
}

int MemAlloc(const G7221_OPTIONS* options, G7221_BANK* banks) {
    if (!options || !banks)
        return G7221_ERR_BAD_ARG;
    banks[0].memory = nullptr;
    banks[0].size = static_cast<int>(sizeof(Instance)) + kBankAlignment - 1;
    banks[0].alignment = kBankAlignment;
    banks[0].reserved[0] = banks[0].reserved[1] = 0;
    return G7221_OK;
}

int Init(const G7221_OPTIONS* options, const G7221_BANK* banks, G7221_HANDLE* handle) {
    if (!handle)
        return G7221_ERR_BAD_ARG;
    *handle = nullptr;
    if (!ValidOptions(options) || !banks)
        return G7221_ERR_BAD_ARG;
    if (!banks[0].memory || banks[0].size < static_cast<int>(sizeof(Instance)) + kBankAlignment - 1)
        return G7221_ERR_NO_MEMORY;
    uintptr_t at = (reinterpret_cast<uintptr_t>(banks[0].memory) + kBankAlignment - 1) &
                   ~static_cast<uintptr_t>(kBankAlignment - 1);
    Instance* instance = new (reinterpret_cast<void*>(at)) Instance;
    instance->direction = options->direction;
    instance->options = *options;
    Dct4Fn dct4 = SelectDct4(TransformLevelFor(g_cpuType.load()));
    int frameBits = FrameBitsForRate(options->bitRate);
    if (options->direction == G7221_DECODE)
        InitDecoder(&instance->decoder, frameBits, dct4);
    else
        InitEncoder(&instance->encoder, frameBits, dct4);
    instance->magic = kInstanceMagic;
    *handle = instance;
    return G7221_OK;
}

// The rate of each frame is the one its stream record names: G.722.1 may
// change rate at any frame boundary.
int Encode(G7221_HANDLE handle, G7221_PCMSTREAM* in, G7221_BITSTREAM* out) {
    Instance* instance = FromHandle(handle);
    if (!instance || instance->direction != G7221_ENCODE || !ValidPcm(in) || !out || !out->buffer)
        return G7221_ERR_BAD_ARG;
    int frameBits = FrameBitsForRate(in->bitRate);
    if (!frameBits)
        return G7221_ERR_BAD_ARG;
    if (in->nbytes < kPcmFrameBytes)
        return G7221_ERR_SHORT_INPUT;
    if (out->nbytes < frameBits / 8)
        return G7221_ERR_SHORT_OUTPUT;
    int16_t pcm[kFrameSamples];
    memcpy(pcm, in->buffer, sizeof(pcm));
    instance->encoder.frameBits = frameBits;
    EncodeFrame(&instance->encoder, pcm, out->buffer);
    in->nbytes = kPcmFrameBytes;
    out->nbytes = frameBits / 8;
    return G7221_OK;
}

int Decode(G7221_HANDLE handle, G7221_BITSTREAM* in, G7221_PCMSTREAM* out) {
    Instance* instance = FromHandle(handle);
    if (!instance || instance->direction != G7221_DECODE || !in || !in->buffer || !ValidPcm(out))
        return G7221_ERR_BAD_ARG;
    int frameBits = FrameBitsForRate(in->bitRate);
    if (!frameBits)
        return G7221_ERR_BAD_ARG;
    if (in->nbytes < frameBits / 8)
        return G7221_ERR_SHORT_INPUT;
    if (out->nbytes < kPcmFrameBytes)
        return G7221_ERR_SHORT_OUTPUT;
    // A damaged frame is concealed, not refused: it still gives 320 samples.
    int16_t pcm[kFrameSamples];
    instance->decoder.frameBits = frameBits;
    DecodeFrame(&instance->decoder, in->buffer, pcm);
    memcpy(out->buffer, pcm, sizeof(pcm));
    in->nbytes = frameBits / 8;
    out->nbytes = kPcmFrameBytes;
    return G7221_OK;
}

const G7221_FXNS kFxns = {GetInfoSize, GetInfo, NumAlloc, MemAlloc, Init, Encode, Decode};

}  // namespace

extern "C" const G7221_FXNS* G7221_GetFxns(void) {
    return &kFxns;
}

extern "C" int G7221_DetectCpuType(void) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (d & (1u << 26))
        return G7221_CPU_SSE2;
    if (d & (1u << 25))
        return G7221_CPU_SSE;
    if (d & (1u << 23))
        return G7221_CPU_MMX;
#endif
    return 0;
}

extern "C" int G7221_SetCpuType(int code) {
    switch (code) {
    case G7221_CPU_GENERIC:
    case G7221_CPU_MMX:
    case G7221_CPU_SSE:
    case G7221_CPU_SSE2:
        g_cpuType.store(code);
        return G7221_OK;
    default:
        return G7221_ERR_UNKNOWN_CPU;
    }
}

extern "C" int G7221_GetCpuType(void) {
    return g_cpuType.load();
}
