// The driver loops over the kit and the plug-in objects, linked in directly.
#include <plugins/sound_g7221/cpu_setup.h>
#include <plugins/sound_g7221/dll_sound_g7221.h>
#include <plugins/sound_g7221/usc_codec.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarn_test_util.h"

namespace {

// The kit's table with call counting and a Decode/Encode that can be made to
// fail from a given call on.
struct FakeKit {
    static G7221_FXNS table;
    static int calls, failFrom;
    static int failStep;   // 1 info size, 2 info, 3 bank count, 4 bank size, 5 Init
    static int GetInfoSize(int* s) { return failStep == 1 ? -1 : G7221_GetFxns()->GetInfoSize(s); }
    static int GetInfo(G7221_HANDLE h, G7221_INFO* i) { return failStep == 2 ? -1 : G7221_GetFxns()->GetInfo(h, i); }
    static int NumAlloc(const G7221_OPTIONS* o, int* n) { return failStep == 3 ? -1 : G7221_GetFxns()->NumAlloc(o, n); }
    static int MemAlloc(const G7221_OPTIONS* o, G7221_BANK* b) { return failStep == 4 ? -1 : G7221_GetFxns()->MemAlloc(o, b); }
    static int Init(const G7221_OPTIONS* o, const G7221_BANK* b, G7221_HANDLE* h) {
        return failStep == 5 ? -1 : G7221_GetFxns()->Init(o, b, h);
    }
    static int Encode(G7221_HANDLE h, G7221_PCMSTREAM* in, G7221_BITSTREAM* out) {
        return ++calls >= failFrom ? -1 : G7221_GetFxns()->Encode(h, in, out);
    }
    static int Decode(G7221_HANDLE h, G7221_BITSTREAM* in, G7221_PCMSTREAM* out) {
        return ++calls >= failFrom ? -1 : G7221_GetFxns()->Decode(h, in, out);
    }
    static void Reset() {
        calls = 0;
        failFrom = 1 << 30;
        failStep = 0;
    }
};
G7221_FXNS FakeKit::table = {FakeKit::GetInfoSize, FakeKit::GetInfo, FakeKit::NumAlloc, FakeKit::MemAlloc,
                             FakeKit::Init, FakeKit::Encode, FakeKit::Decode};
int FakeKit::calls, FakeKit::failFrom, FakeKit::failStep;

}  // namespace

TEST(UscDriver, DecodeLoopsOverWholeFramesWhileRoomLasts) {
    struct { int bitRate, inBytes, room, samples; BOOL result; } cases[] = {
        {24000, 120, 640, 640, TRUE},    // two frames
        {24000, 130, 640, 640, FALSE},   // 10 bytes stay with the caller
        {24000, 120, 500, 320, FALSE},   // room for one frame only
        {24000, 0, 640, 0, TRUE},
        {24000, -5, 640, 0, FALSE},
        {16000, 39, 640, 0, FALSE},
        {32000, 240, 960, 960, TRUE},
    };
    std::vector<BYTE> in(256, 0xFF);
    for (const auto& c : cases) {
        CUscDecoder dec;
        ASSERT_TRUE(dec.Open(16000, c.bitRate, G7221_GetFxns()));
        std::vector<short> out(1024, 0x5a5a);
        int samples = static_cast<int>(kSentinel);
        EXPECT_EQ(dec.Decode(0, in.data(), c.inBytes, out.data(), &samples, c.room), c.result)
            << c.bitRate << " bit/s, " << c.inBytes << " bytes, room " << c.room;
        EXPECT_EQ(samples, c.samples) << c.bitRate << " bit/s, " << c.inBytes << " bytes, room " << c.room;
        EXPECT_EQ(out[c.samples], 0x5a5a) << "written past the decoded samples";
    }
}

TEST(UscDriver, EncodeLoopsOverWholeFramesWhileRoomLasts) {
    struct { int bitRate, samples, room, bytes; BOOL result; } cases[] = {
        {16000, 320, 100, 40, TRUE},
        {16000, 300, 100, 0, FALSE},
        {16000, 640, 60, 40, FALSE},   // room for one frame only
        {16000, 0, 100, 0, TRUE},
        {32000, 960, 240, 240, TRUE},
        {24000, -1, 100, 0, FALSE},
    };
    std::vector<short> pcm(1024, 1000);
    for (const auto& c : cases) {
        CUscEncoder enc;
        ASSERT_TRUE(enc.Open(16000, c.bitRate, G7221_GetFxns()));
        EXPECT_EQ(enc.FrameSamples(), 320);
        std::vector<BYTE> out(300, 0xA5);
        int bytes = static_cast<int>(kSentinel);
        EXPECT_EQ(enc.Encode(0, pcm.data(), c.samples, out.data(), &bytes, c.room), c.result)
            << c.bitRate << " bit/s, " << c.samples << " samples";
        EXPECT_EQ(bytes, c.bytes) << c.bitRate << " bit/s, " << c.samples << " samples";
        EXPECT_EQ(out[c.bytes], 0xA5) << "written past the coded bytes";
    }
}

TEST(UscDriver, KitErrorEndsTheLoopAndKeepsWhatWasCoded) {
    FakeKit::Reset();
    CUscDecoder dec;
    ASSERT_TRUE(dec.Open(16000, 16000, &FakeKit::table));
    FakeKit::failFrom = 3;
    std::vector<BYTE> in(200, 0xFF);
    std::vector<short> out(1600);
    int samples = 0;
    EXPECT_FALSE(dec.Decode(0, in.data(), 200, out.data(), &samples, 1600));
    EXPECT_EQ(samples, 640) << "two frames before the failing call";
    EXPECT_EQ(FakeKit::calls, 3);

    FakeKit::Reset();
    CUscEncoder enc;
    ASSERT_TRUE(enc.Open(16000, 16000, &FakeKit::table));
    FakeKit::failFrom = 2;
    std::vector<short> pcm(960);
    std::vector<BYTE> bits(200);
    int bytes = 0;
    EXPECT_FALSE(enc.Encode(0, pcm.data(), 960, bits.data(), &bytes, 200));
    EXPECT_EQ(bytes, 40);
}

TEST(UscDriver, OpenFailsCleanlyAndAClosedDriverCallsNoKit) {
    for (int step = 1; step <= 5; ++step) {
        FakeKit::Reset();
        FakeKit::failStep = step;
        CUscDecoder dec;
        EXPECT_FALSE(dec.Open(16000, 24000, &FakeKit::table)) << "failing set-up step " << step;
        EXPECT_FALSE(dec.IsOpen());
        CUscEncoder enc;
        EXPECT_FALSE(enc.Open(16000, 24000, &FakeKit::table)) << "failing set-up step " << step;
        FakeKit::failStep = 0;
        std::vector<BYTE> in(60, 0xFF);
        short out[320];
        int samples = static_cast<int>(kSentinel);
        EXPECT_FALSE(dec.Decode(0, in.data(), 60, out, &samples, 320));
        EXPECT_EQ(samples, 0);
        EXPECT_EQ(FakeKit::calls, 0) << "the kit was called without an instance";
    }
    for (int rate : {8000, 32000, 0}) {
        CUscDecoder dec;
        EXPECT_FALSE(dec.Open(rate, 24000, G7221_GetFxns())) << rate << " Hz";
        CUscEncoder enc;
        EXPECT_FALSE(enc.Open(rate, 24000, G7221_GetFxns())) << rate << " Hz";
    }
    CUscDecoder dec;
    EXPECT_FALSE(dec.Open(16000, 24000, nullptr));
}

TEST(SoundPlugin, FactoryAnswers) {
    CDllSoundG7221& entry = SoundG7221Entry();
    EXPECT_EQ(entry.GetTypeCount(), 3);
    struct { int index, type; } types[] = {{0, 15}, {1, 16}, {2, 17}, {3, 15}, {-1, 15}, {1000, 15}};
    for (const auto& t : types)
        EXPECT_EQ(entry.GetTypeAt(t.index), t.type) << "index " << t.index;
    struct { int type, bitRate; } rates[] = {{15, 16000}, {16, 24000}, {17, 32000}, {99, 32000}, {0, 32000}, {-3, 32000}};
    for (const auto& r : rates)
        EXPECT_EQ(SoundTypeBitRate(r.type), r.bitRate) << "type " << r.type;
    EXPECT_TRUE(entry.IsSampleRateSupported(99, 16000));
    EXPECT_FALSE(entry.IsSampleRateSupported(15, 8000));
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(entry.GetName()), L"G7221 SOUND");
    EXPECT_EQ(entry.GetInterface(IID_IDllBase), nullptr);
    EXPECT_EQ(entry.GetInterface(IID_IUnknown), nullptr);
    auto* version = static_cast<IDllVersion*>(entry.GetInterface(IID_IDllVersion));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetKind(), 3);
    EXPECT_EQ(version->GetVersion(), 1);

    // A creator whose driver cannot open hands out nothing.
    EXPECT_EQ(entry.CreateDecoder(15, 8000), nullptr);
    EXPECT_EQ(entry.CreateEncoder(16, 44100), nullptr);
    VSoundEncoder* enc = entry.CreateEncoder(42, 16000);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->GetType(), 42);
    EXPECT_EQ(enc->AddRef(), 2u);
    EXPECT_EQ(enc->Release(), 1u);
    EXPECT_EQ(enc->Release(), 0u);
    // The global object counts but is never freed.
    EXPECT_EQ(entry.AddRef(), 1u);
    EXPECT_EQ(entry.Release(), 0u);
}

TEST(SoundPlugin, ProcessorSetUpRunsOnTheFirstInitializeOnly) {
    CDllSoundG7221& entry = SoundG7221Entry();
    int runs = entry.CpuSetupRuns();
    int count = entry.InitCount();
    EXPECT_TRUE(entry.Initialize());
    EXPECT_TRUE(entry.Initialize());
    entry.Uninitialize();
    EXPECT_EQ(entry.InitCount(), count + 1);
    EXPECT_EQ(entry.CpuSetupRuns(), runs + (count == 0 ? 1 : 0));
    entry.Uninitialize();
    EXPECT_EQ(entry.InitCount(), count);
}

TEST(SoundPlugin, ForcedProcessorFromTheSettingsFile) {
    const char* name = "g7221_objects_test.ini";
    std::string path = TestProgramFolder() + "\\" + name;
    struct { const char* value; int status; int type; } cases[] = {
        {"5", G7221_OK, G7221_CPU_SSE},
        {"42", G7221_ERR_UNKNOWN_CPU, G7221_CPU_SSE},   // refused: the path stays
        {"6", G7221_OK, G7221_CPU_SSE2},
        {"0", G7221_OK, ChooseCpuType()},                // detect
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WritePrivateProfileStringA("HARDWARE", "force_processor", c.value, path.c_str()));
        EXPECT_EQ(InitCpu(name), c.status) << "force_processor=" << c.value;
        EXPECT_EQ(G7221_GetCpuType(), c.type) << "force_processor=" << c.value;
    }
    DeleteFileA(path.c_str());
    EXPECT_EQ(ReadForceProcessor(name), 0);
    EXPECT_EQ(ChooseCpuType(), G7221_CPU_SSE2) << "this build needs SSE2, so the processor has it";
}
