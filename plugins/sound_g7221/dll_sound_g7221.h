// The G.722.1 sound plug-in's objects: the global entry object with its
// IDllBase and ISoundFactory sides, the version object, and the decoder and
// encoder objects over the kit drivers.
#pragma once

#include <tarn/codec_plugin.h>
#include <runtime/object_block.h>
#include <runtime/dll_version.h>

#include "usc_codec.h"

// Empty tag base of the plug-in's codec objects.
class VSoundId {};

// Sound types: 15, 16 and 17; any other type given to a creator means 32000.
enum : int { kSoundType16k = 15, kSoundType24k = 16, kSoundType32k = 17 };
int SoundTypeBitRate(int type);

class VSoundDecoderG7221 : public CUnknownObject<VSoundDecoderG7221, VSoundDecoder>,
                           public CUscDecoder,
                           public VSoundId {
public:
    // Opens the driver; IsOpen() tells whether that worked.
    VSoundDecoderG7221(int type, int sampleRate);
    static REFIID Iid() { return IID_VSoundDecoder; }

    int STDMETHODCALLTYPE GetType() override { return m_type; }
    BOOL STDMETHODCALLTYPE Decode(int sampleRate, const BYTE* in, int inBytes, short* out,
                                  int* outSamples, int outCapacitySamples) override;

private:
    int m_type;
};

class VSoundEncoderG7221 : public CUnknownObject<VSoundEncoderG7221, VSoundEncoder>,
                           public CUscEncoder,
                           public VSoundId {
public:
    VSoundEncoderG7221(int type, int sampleRate);
    static REFIID Iid() { return IID_VSoundEncoder; }

    int STDMETHODCALLTYPE GetType() override { return m_type; }
    int STDMETHODCALLTYPE GetFrameSamples() override { return FrameSamples(); }
    BOOL STDMETHODCALLTYPE Encode(int a, int b, const short* pcm, int pcmSamples, BYTE* out,
                                  int* outBytes, int outCapacityBytes) override;

private:
    int m_type;
};

// The plug-in's one entry object. Its ISoundFactory side forwards IUnknown to
// the object. The init count is changed on the loader's thread only.
class CDllSoundG7221 : public CUnknownObject<CDllSoundG7221, IDllBase>, public ISoundFactory {
public:
    CDllSoundG7221() : m_version(DLL_KIND_CODEC, DLL_MIN_VERSION) {}
    static REFIID Iid() { return IID_IDllBase; }

    // IDllBase
    BOOL STDMETHODCALLTYPE Initialize() override;
    void STDMETHODCALLTYPE Uninitialize() override;
    void* STDMETHODCALLTYPE GetInterface(REFIID iid) override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // ISoundFactory; its IUnknown goes to the object.
    int STDMETHODCALLTYPE GetTypeCount() override;
    int STDMETHODCALLTYPE GetTypeAt(int index) override;
    VSoundDecoder* STDMETHODCALLTYPE CreateDecoder(int type, int sampleRate) override;
    VSoundEncoder* STDMETHODCALLTYPE CreateEncoder(int type, int sampleRate) override;
    BOOL STDMETHODCALLTYPE IsSampleRateSupported(int type, int sampleRate) override;

    // One final IUnknown for both sides: the ISoundFactory side's slots reach
    // the object's counting and QueryInterface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return CUnknownObject::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CUnknownObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CUnknownObject::Release(); }

    int InitCount() const { return m_initCount; }
    int CpuSetupRuns() const { return m_cpuSetupRuns; }
    int CpuSetupStatus() const { return m_cpuSetupStatus; }

private:

    int m_initCount = 0;
    CDllVersion m_version;
    int m_cpuSetupRuns = 0;
    int m_cpuSetupStatus = 0;
};

// The global entry object, built when the library loads.
CDllSoundG7221& SoundG7221Entry();
