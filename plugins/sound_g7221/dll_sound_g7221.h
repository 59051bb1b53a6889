// The G.722.1 sound plug-in's objects: the global entry object with its
// IDllBase and ISoundFactory sides, the version object, and the decoder and
// encoder objects over the kit drivers.
#pragma once

#include <tarn/codec_plugin.h>
#include <runtime/app/object_block.h>
#include <runtime/plugins/codec_plugin_entry.h>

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

// The plug-in's one entry object: IDllBase and ISoundFactory. Its first
// Initialize runs the processor set-up.
class CDllSoundG7221 : public CCodecPluginEntry<CDllSoundG7221, ISoundFactory> {
public:
    CDllSoundG7221() : CCodecPluginEntry(IID_ISoundFactory) {}

    const WCHAR* STDMETHODCALLTYPE GetName() override;

    int STDMETHODCALLTYPE GetTypeCount() override;
    int STDMETHODCALLTYPE GetTypeAt(int index) override;
    VSoundDecoder* STDMETHODCALLTYPE CreateDecoder(int type, int sampleRate) override;
    VSoundEncoder* STDMETHODCALLTYPE CreateEncoder(int type, int sampleRate) override;
    BOOL STDMETHODCALLTYPE IsSampleRateSupported(int type, int sampleRate) override;

    void OnFirstInitialize();
    int CpuSetupRuns() const { return m_cpuSetupRuns; }
    int CpuSetupStatus() const { return m_cpuSetupStatus; }

private:
    int m_cpuSetupRuns = 0;
    int m_cpuSetupStatus = 0;
};

// The global entry object, built when the library loads.
CDllSoundG7221& SoundG7221Entry();
