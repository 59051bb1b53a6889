#include "dll_sound_g7221.h"
#include "cpu_setup.h"

#include <new>

namespace {

const WCHAR kPluginName[] = L"G7221 SOUND";
const int kSoundTypes[] = {kSoundType16k, kSoundType24k, kSoundType32k};

CDllSoundG7221 g_entry;

// The creators hand out only objects whose driver opened: one without a
// codec instance would call the kit with no handle on every Decode.
template <class T, class I>
I* CreateOpened(int type, int sampleRate, REFIID iid) {
    T* object = new (std::nothrow) T(type, sampleRate);
    if (!object)
        return nullptr;
    if (!object->IsOpen()) {
        object->DeletingDestructor(DELETE_FREE_MEMORY);
        return nullptr;
    }
    I* out = nullptr;
    QueryNewObject(&out, object, iid);
    return out;
}

}  // namespace

int SoundTypeBitRate(int type) {
    switch (type) {
    case kSoundType16k: return 16000;
    case kSoundType24k: return 24000;
    default: return 32000;
    }
}

CDllSoundG7221& SoundG7221Entry() {
    return g_entry;
}

VSoundDecoderG7221::VSoundDecoderG7221(int type, int sampleRate) : m_type(type) {
    Open(sampleRate, SoundTypeBitRate(type), G7221_GetFxns());
}

BOOL VSoundDecoderG7221::Decode(int, const BYTE* in, int inBytes, short* out, int* outSamples,
                                int outCapacitySamples) {
    return CUscDecoder::Decode(0, in, inBytes, out, outSamples, outCapacitySamples);
}

VSoundEncoderG7221::VSoundEncoderG7221(int type, int sampleRate) : m_type(type) {
    Open(sampleRate, SoundTypeBitRate(type), G7221_GetFxns());
}

BOOL VSoundEncoderG7221::Encode(int, int, const short* pcm, int pcmSamples, BYTE* out, int* outBytes,
                                int outCapacityBytes) {
    return CUscEncoder::Encode(0, pcm, pcmSamples, out, outBytes, outCapacityBytes);
}

void CDllSoundG7221::OnFirstInitialize() {
    m_cpuSetupStatus = InitCpu("kels.ini");
    ++m_cpuSetupRuns;
}

const WCHAR* CDllSoundG7221::GetName() {
    return kPluginName;
}

int CDllSoundG7221::GetTypeCount() {
    return 3;
}

int CDllSoundG7221::GetTypeAt(int index) {
    return index >= 0 && index < 3 ? kSoundTypes[index] : kSoundType16k;
}

VSoundDecoder* CDllSoundG7221::CreateDecoder(int type, int sampleRate) {
    return CreateOpened<VSoundDecoderG7221, VSoundDecoder>(type, sampleRate, IID_VSoundDecoder);
}

VSoundEncoder* CDllSoundG7221::CreateEncoder(int type, int sampleRate) {
    return CreateOpened<VSoundEncoderG7221, VSoundEncoder>(type, sampleRate, IID_VSoundEncoder);
}

BOOL CDllSoundG7221::IsSampleRateSupported(int, int sampleRate) {
    return sampleRate == 16000;
}
