// kelx_sound_g7221.dll as a host loads it: the export by name, the tables by
// slot number, and sound through its decoder and encoder objects.
#include <initguid.h>
#include <tarn/codec_plugin.h>

#include <gtest/gtest.h>

#include <vector>

#include "g7221_test_signals.h"
#include "tarn_test_util.h"

using namespace g7221test;

extern "C" int WalkPluginSlots(HMODULE module, char* failure, int size);

namespace {

const int kTypes[] = {15, 16, 17};
const int kFrameBytes[] = {40, 60, 80};

class SoundDll : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryA((TestProgramFolder() + "\\kelx_sound_g7221.dll").c_str());
        ASSERT_NE(m_module, nullptr) << "LoadLibrary failed, error " << GetLastError();
        auto entry = reinterpret_cast<GetDllIfBaseFn>(GetProcAddress(m_module, "GetDllIfBase"));
        ASSERT_NE(entry, nullptr);
        m_base = entry();
        ASSERT_NE(m_base, nullptr);
        ASSERT_TRUE(m_base->Initialize());
        m_factory = static_cast<ISoundFactory*>(m_base->GetInterface(IID_ISoundFactory));
        ASSERT_NE(m_factory, nullptr);
    }
    void TearDown() override {
        if (m_base)
            m_base->Uninitialize();
        if (m_module)
            FreeLibrary(m_module);
    }

    // Codes and decodes pcm at a sound type in one call each; the decoded
    // samples are one frame (320 samples) late.
    std::vector<int16_t> RoundTrip(int type, const std::vector<int16_t>& pcm, std::vector<BYTE>* coded = nullptr) {
        VSoundEncoder* enc = m_factory->CreateEncoder(type, 16000);
        VSoundDecoder* dec = m_factory->CreateDecoder(type, 16000);
        EXPECT_TRUE(enc && dec);
        std::vector<int16_t> out;
        if (enc && dec) {
            int frames = static_cast<int>(pcm.size()) / 320;
            std::vector<BYTE> bits(frames * 80 + 16);
            int bytes = 0;
            EXPECT_TRUE(enc->Encode(0, 0, pcm.data(), frames * 320, bits.data(), &bytes, static_cast<int>(bits.size())));
            bits.resize(bytes);
            out.resize(frames * 320);
            int samples = 0;
            EXPECT_TRUE(dec->Decode(16000, bits.data(), bytes, out.data(), &samples, static_cast<int>(out.size())));
            EXPECT_EQ(samples, frames * 320);
            if (coded)
                *coded = bits;
        }
        if (enc)
            enc->Release();
        if (dec)
            dec->Release();
        return out;
    }

    HMODULE m_module = nullptr;
    IDllBase* m_base = nullptr;
    ISoundFactory* m_factory = nullptr;
};

}  // namespace

TEST_F(SoundDll, TablesAnswerBySlotNumber) {
    char failure[256] = {};
    EXPECT_EQ(WalkPluginSlots(m_module, failure, sizeof(failure)), 0) << failure;
}

TEST_F(SoundDll, QueryInterfaceAnswers) {
    struct { const IID* iid; HRESULT hr; void* expected; } cases[] = {
        {&IID_IUnknown, S_OK, static_cast<void*>(m_factory)},
        {&IID_ISoundFactory, S_OK, static_cast<void*>(m_factory)},
        {&IID_IDllBase, S_OK, static_cast<void*>(m_base)},
        {&IID_IDllVersion, E_NOINTERFACE, nullptr},
        {&IID_VSoundDecoder, E_NOINTERFACE, nullptr},
    };
    for (const auto& c : cases) {
        void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
        EXPECT_EQ(m_base->QueryInterface(*c.iid, &out), c.hr);
        EXPECT_EQ(out, c.expected);
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
    // The loader's optional interfaces are not offered.
    static const GUID logSink = {0x33D919B5, 0x4106, 0x4798, {0xBF, 0xD3, 0x5F, 0x1F, 0xF7, 0xD7, 0xEA, 0x3A}};
    static const GUID option = {0x151D1562, 0x57E9, 0x4B69, {0xAC, 0xCE, 0xEC, 0x18, 0x83, 0xBA, 0xD2, 0xAB}};
    for (const GUID* iid : {&logSink, &option}) {
        void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
        EXPECT_EQ(m_base->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    VSoundDecoder* dec = m_factory->CreateDecoder(99, 16000);
    ASSERT_NE(dec, nullptr);
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(dec->QueryInterface(IID_VSoundEncoder, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dec->QueryInterface(IID_VSoundDecoder, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(dec));
    EXPECT_EQ(dec->Release(), 1u);
    EXPECT_EQ(dec->Release(), 0u);
}

TEST_F(SoundDll, AnyOtherTypeCodesAt32000) {
    VSoundDecoder* dec = m_factory->CreateDecoder(99, 16000);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->GetType(), 99);
    std::vector<BYTE> frames(160, 0xFF);
    short pcm[640];
    int samples = static_cast<int>(kSentinel);
    EXPECT_TRUE(dec->Decode(16000, frames.data(), 160, pcm, &samples, 640));
    EXPECT_EQ(samples, 640) << "two 80-byte frames";
    dec->Release();
}

// Tones, a sweep and speech at every rate: the SNR rises with the rate.
TEST_F(SoundDll, RoundTripsGainWithBitRate) {
    std::vector<int16_t> speech = ReadRaw(TestProgramFolder() + "\\g7221_speech.raw");
    ASSERT_GT(speech.size(), 16000u) << "speech fixture g7221_speech.raw missing (made by the g7221_speech_fixture test)";
    // Wideband content, so the higher rates have regions left to spend bits
    // on: a chord across the band, a sweep over a noise bed, and speech. (A
    // lone tone sits in one finely coded region at every rate.)
    struct { const char* name; std::vector<int16_t> pcm; double min16k; } signals[] = {
        {"tones", [] {
             std::vector<int16_t> sum(32000, 0);
             for (int k = 0; k < 24; ++k) {
                 auto t = Tone(150 * pow(1.17, k), 1500.0 / (1 + k % 3), 32000);
                 for (size_t i = 0; i < sum.size(); ++i)
                     sum[i] = static_cast<int16_t>(sum[i] + t[i]);
             }
             return sum;
         }(), 8.0},
        {"sweep", [] {
             auto sweep = Sweep(100, 6800, 12000, 48000), bed = Noise(2000, 48000, 3);
             for (size_t i = 0; i < sweep.size(); ++i)
                 sweep[i] = static_cast<int16_t>(sweep[i] + bed[i]);
             return sweep;
         }(), 8.0},
        {"speech", speech, 8.0},
    };
    for (auto& s : signals) {
        s.pcm.resize(s.pcm.size() / 320 * 320);
        double snr[3];
        for (int i = 0; i < 3; ++i) {
            std::vector<int16_t> out = RoundTrip(kTypes[i], s.pcm);
            snr[i] = SnrDb(s.pcm, out, 320, 640);
            printf("[ snr ] %-7s %5d bit/s: %.2f dB\n", s.name, 16000 + 8000 * i, snr[i]);
        }
        EXPECT_GT(snr[0], s.min16k) << s.name;
        EXPECT_GT(snr[1], snr[0] + 0.3) << s.name << ": 24000 bit/s no better than 16000";
        EXPECT_GT(snr[2], snr[1] + 0.3) << s.name << ": 32000 bit/s no better than 24000";
    }
}

TEST_F(SoundDll, ToneKeepsItsFrequencyAndTheBandStopsAt7kHz) {
    for (int type : kTypes) {
        std::vector<int16_t> tone = Tone(3000, 10000, 16000);
        std::vector<int16_t> out = RoundTrip(type, tone);
        double at = ToneEnergy(out, 960, out.size(), 3000);
        double all = Energy(out, 960, out.size());
        EXPECT_GT(at / all, 0.8) << "type " << type << ": 3 kHz holds " << at / all << " of the output";
        EXPECT_GT(all, 0.5 * Energy(tone, 640, tone.size())) << "type " << type;

        std::vector<int16_t> high = Tone(7500, 10000, 16000);
        std::vector<int16_t> cut = RoundTrip(type, high);
        double ratio = Energy(cut, 960, cut.size()) / Energy(high, 640, high.size());
        EXPECT_LT(ratio, 0.01) << "type " << type << ": 7.5 kHz kept " << ratio << " of its energy";
    }
}

TEST_F(SoundDll, OneCallAndFrameByFrameGiveTheSameOutput) {
    std::vector<int16_t> pcm = Sweep(200, 6000, 10000, 320 * 30);
    for (int i = 0; i < 3; ++i) {
        std::vector<BYTE> whole;
        std::vector<int16_t> wholeOut = RoundTrip(kTypes[i], pcm, &whole);
        VSoundEncoder* enc = m_factory->CreateEncoder(kTypes[i], 16000);
        VSoundDecoder* dec = m_factory->CreateDecoder(kTypes[i], 16000);
        ASSERT_TRUE(enc && dec);
        std::vector<BYTE> bits;
        std::vector<int16_t> out;
        for (int f = 0; f < 30; ++f) {
            BYTE frame[80];
            int bytes = 0, samples = 0;
            short decoded[320];
            ASSERT_TRUE(enc->Encode(0, 0, &pcm[f * 320], 320, frame, &bytes, sizeof(frame)));
            ASSERT_EQ(bytes, kFrameBytes[i]);
            bits.insert(bits.end(), frame, frame + bytes);
            ASSERT_TRUE(dec->Decode(16000, frame, bytes, decoded, &samples, 320));
            out.insert(out.end(), decoded, decoded + samples);
        }
        EXPECT_EQ(bits, whole) << "type " << kTypes[i];
        EXPECT_EQ(out, wholeOut) << "type " << kTypes[i];
        enc->Release();
        dec->Release();
    }
}

TEST_F(SoundDll, InterleavedInstancesMatchSeparateRuns) {
    std::vector<int16_t> a = Sweep(300, 5000, 9000, 320 * 20), b = Noise(6000, 320 * 20, 5);
    std::vector<BYTE> codedA, codedB;
    std::vector<int16_t> aloneA = RoundTrip(16, a, &codedA), aloneB = RoundTrip(16, b, &codedB);
    VSoundEncoder* encA = m_factory->CreateEncoder(16, 16000);
    VSoundEncoder* encB = m_factory->CreateEncoder(16, 16000);
    VSoundDecoder* decA = m_factory->CreateDecoder(16, 16000);
    VSoundDecoder* decB = m_factory->CreateDecoder(16, 16000);
    ASSERT_TRUE(encA && encB && decA && decB);
    std::vector<BYTE> bitsA, bitsB;
    std::vector<int16_t> outA, outB;
    for (int f = 0; f < 20; ++f) {
        for (int side = 0; side < 2; ++side) {
            VSoundEncoder* enc = side ? encB : encA;
            VSoundDecoder* dec = side ? decB : decA;
            const std::vector<int16_t>& in = side ? b : a;
            BYTE frame[60];
            short pcm[320];
            int bytes = 0, samples = 0;
            enc->Encode(0, 0, &in[f * 320], 320, frame, &bytes, 60);
            dec->Decode(16000, frame, bytes, pcm, &samples, 320);
            (side ? bitsB : bitsA).insert((side ? bitsB : bitsA).end(), frame, frame + bytes);
            (side ? outB : outA).insert((side ? outB : outA).end(), pcm, pcm + samples);
        }
    }
    EXPECT_EQ(bitsA, codedA);
    EXPECT_EQ(bitsB, codedB);
    EXPECT_EQ(outA, aloneA);
    EXPECT_EQ(outB, aloneB);
    encA->Release();
    encB->Release();
    decA->Release();
    decB->Release();
}
