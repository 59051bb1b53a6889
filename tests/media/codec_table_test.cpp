// The codec tables and the low-level wrappers over an in-process fake video
// plug-in, and the sound decoder over the real G.722.1 plug-in.
#include <gtest/gtest.h>

#include "engine/media/codec_registry.h"
#include "engine/media/sound_decoder.h"
#include "engine/media/video_decoder.h"
#include "engine/media/video_encoder.h"
#include "runtime/frames/base_buffer.h"

#include "fake_video_plugin.h"
#include "g7221_plugin.h"

#include <cmath>

namespace {

// Builds the process-wide codec tables from fake or real plug-ins, then checks the lookups, the
// create-by-type calls and the thin decoder and encoder wrappers that go through them. The video
// tests read the fake's call log, so they pin the order of calls into the plug-in as well as the
// results. The sound tests run real encoded tones through the decoder. The tables are shared state
// that must be built before a wrapper can find a factory. Teardown clears both, so no entry
// carries over into the next test.
class CodecTables : public ::testing::Test {
protected:
    void TearDown() override {
        ClearVideoCodecTable();
        ClearSoundCodecTable();
    }
};

TEST_F(CodecTables, LaterListingWinsAndOutOfRangeTypesAreIgnored) {
    // The two lists share type 5, and the second adds values on both sides of the valid range 0 to
    // 50. The null entry between the modules must be skipped without ending the build, or 0 and 50
    // would be missing from the table.
    fake::Plugin first({1, 5, 2, 5});
    fake::Plugin second({5, 51, -1, 50, 0});
    IDllBase* modules[] = {first.Base(), nullptr, second.Base()};
    BuildVideoCodecTable(modules, 3);

    // Type 5 is the overlap and goes to the later module. 3 is in range but unlisted, while 51 and
    // -1 were listed but lie outside the table, so a lookup has to check its index at both ends.
    struct Case { int type; IVideoFactory* expected; } cases[] = {
        {0, second.Factory()}, {1, first.Factory()}, {2, first.Factory()}, {5, second.Factory()},
        {50, second.Factory()}, {3, nullptr}, {51, nullptr}, {-1, nullptr}, {0x7FFFFFFF, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetVideoCodecFactory(c.type)) << "type " << c.type;

    EXPECT_EQ(nullptr, CreateVideoDecoderByType(51, 16, 16));
    EXPECT_EQ(nullptr, CreateVideoEncoderByType(-1, 16, 16));
    EXPECT_TRUE(first.log.calls.empty() && second.log.calls.empty());

    ClearVideoCodecTable();
    for (int type = 0; type <= 50; ++type)
        EXPECT_EQ(nullptr, GetVideoCodecFactory(type)) << "type " << type;
}

// A factory whose count grows while the table is built is asked again after
// every index.
TEST_F(CodecTables, TypeCountIsAskedAfterEveryIndex) {
    struct Growing : fake::Plugin {
        Growing() : fake::Plugin({7}) {}
        int STDMETHODCALLTYPE GetTypeAt(int index) override {
            // Starting from {7}, index 0 appends 8 and returns 7, index 1 appends 9 and returns 8,
            // and index 2 returns 9 with the list full. A builder that read the count once, as 1,
            // would register only type 7.
            if (types.size() < 3)
                types.push_back(8 + index);
            return types.at(index);
        }
    } growing;
    IDllBase* modules[] = {growing.Base()};
    BuildVideoCodecTable(modules, 1);
    EXPECT_EQ(growing.Factory(), GetVideoCodecFactory(7));
    EXPECT_EQ(growing.Factory(), GetVideoCodecFactory(8));
    EXPECT_EQ(growing.Factory(), GetVideoCodecFactory(9));
}

TEST_F(CodecTables, CreateByTypePassesTheTypeAndSizeUnchanged) {
    fake::Plugin plugin({2});
    IDllBase* modules[] = {plugin.Base()};
    BuildVideoCodecTable(modules, 1);
    // Neither 350 nor 289 is a multiple of 8 and 289 is odd, so any rounding at this level would
    // show up in the log.
    VVideoDecoder* decoder = CreateVideoDecoderByType(2, 350, 289);
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(1, plugin.log.Count("create.decoder 2 350x289"));
    // Zero remaining references shows that the caller got the only one and that the table keeps
    // none.
    EXPECT_EQ(0u, decoder->Release());
    VVideoEncoder* encoder = CreateVideoEncoderByType(2, 640, 480);
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ(1, plugin.log.Count("create.encoder 2 640x480"));
    EXPECT_EQ(0u, encoder->Release());
}

class VideoDecoderWrapper : public CodecTables {
protected:
    void SetUp() override {
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
    }
    // As a fixture member the plug-in outlives TearDown, so the table that points to it is cleared
    // before it is destroyed.
    fake::Plugin plugin{{0, 2}};
};

TEST_F(VideoDecoderWrapper, CreatesLazilySetsOptionsBeforeEveryDecodeAndKeepsTheDecoder) {
    CVideoDecoder decoder;
    const BYTE data[] = {0x40, 0x90, 0x11};
    EXPECT_TRUE(plugin.log.calls.empty());
    ASSERT_NE(0, decoder.Decode(2, 320, 240, data, sizeof data, 0));
    ASSERT_NE(0, decoder.Decode(2, 320, 240, data, sizeof data, 0));
    // One creation serves both decodes because type and size stay the same. The three options are
    // sent again before each decode, and the trailing 3 is the byte count of the data.
    std::vector<std::string> expected = {
        "create.decoder 2 320x240",
        "decoder.div 1", "decoder.A 0", "decoder.B 0", "decoder.decode 3",
        "decoder.div 1", "decoder.A 0", "decoder.B 0", "decoder.decode 3",
    };
    EXPECT_EQ(expected, plugin.log.calls);
    EXPECT_EQ(320, decoder.GetWidth());
    EXPECT_EQ(240, decoder.GetHeight());
    EXPECT_EQ(0x40, decoder.GetPlane(0)[0]);
    EXPECT_EQ(0x90, decoder.GetPlane(2)[0]);
    // The fake pads its rows by 16 bytes, so the step is 336 for luma and 176 for chroma. Callers
    // must advance by the step and not by the width.
    EXPECT_EQ(320 + 16, decoder.GetStep(0));
    EXPECT_EQ(160 + 16, decoder.GetStep(1));
}

TEST_F(VideoDecoderWrapper, FormatChangeReleasesAndRecreates) {
    CVideoDecoder decoder;
    const BYTE data[] = {0x40};
    // The second call changes only the size and the third only the type, so either difference
    // alone must replace the decoder. The single release at 640x480 belongs to the type 2 decoder;
    // the type 0 one is still alive at that point.
    decoder.Decode(2, 320, 240, data, 1, 0);
    decoder.Decode(2, 640, 480, data, 1, 0);
    decoder.Decode(0, 640, 480, data, 1, 0);
    EXPECT_EQ(1, plugin.log.Count("create.decoder 2 640x480"));
    EXPECT_EQ(1, plugin.log.Count("decoder.release 320x240"));
    EXPECT_EQ(1, plugin.log.Count("create.decoder 0 640x480"));
    EXPECT_EQ(1, plugin.log.Count("decoder.release 640x480"));
    EXPECT_EQ(0, plugin.log.Count("decoder.reserved"));

    // Reset forgets the size: the same format creates a new decoder.
    decoder.Reset();
    EXPECT_EQ(0, decoder.GetWidth());
    EXPECT_EQ(nullptr, decoder.GetPlane(0));
    decoder.Decode(0, 640, 480, data, 1, 0);
    EXPECT_EQ(2, plugin.log.Count("create.decoder 0 640x480"));
}

TEST_F(VideoDecoderWrapper, NoFactoryOrFailedCreationGivesZeroAndKeepsTheFormat) {
    CVideoDecoder decoder;
    const BYTE data[] = {0x40};
    EXPECT_EQ(0, decoder.Decode(5, 64, 48, data, 1, 0));   // no plug-in lists 5
    // The size is stored even though no decoder exists, so a nonzero width does not prove that
    // there is a picture to read.
    EXPECT_EQ(64, decoder.GetWidth());
    plugin.failCreate = true;
    EXPECT_EQ(0, decoder.Decode(2, 64, 48, data, 1, 0));
    EXPECT_EQ(48, decoder.GetHeight());
    // The plug-in's own failure comes back as its result.
    plugin.failCreate = false;
    const BYTE bad[] = {fake::kFailByte};
    EXPECT_EQ(0, decoder.Decode(2, 64, 48, bad, 1, 0));
    // The format is the same one whose creation failed above, yet this call succeeds. A remembered
    // format without a decoder must therefore lead to a new creation attempt.
    EXPECT_NE(0, decoder.Decode(2, 64, 48, data, 1, 0));
    EXPECT_EQ(2, plugin.log.Count("create.decoder 2 64x48"));
}

class VideoEncoderWrapper : public VideoDecoderWrapper {};

TEST_F(VideoEncoderWrapper, SettingsAreClamped) {
    CVideoEncoder encoder(30);
    // Quality is held to 1 to 100 and the codec to 0 to 50, so 0 becomes quality 1 but stays codec
    // 0, and 77 passes as a quality but is cut to codec 50.
    struct Case { int in; int quality; int codec; } cases[] = {
        {0, 1, 0}, {-3, 1, 0}, {250, 100, 50}, {77, 77, 50}, {42, 42, 42}, {1, 1, 1},
    };
    for (const Case& c : cases) {
        encoder.SetQualityA(c.in);
        encoder.SetQualityB(c.in);
        encoder.SetCodec(c.in);
        EXPECT_EQ(c.quality, encoder.GetQualityA()) << "quality " << c.in;
        EXPECT_EQ(c.quality, encoder.GetQualityB()) << "quality " << c.in;
        EXPECT_EQ(c.codec, encoder.GetCodec()) << "codec " << c.in;
    }
}

TEST_F(VideoEncoderWrapper, NewEncoderIsConfiguredInOrderAndBufferSized) {
    CVideoEncoder encoder(30);
    encoder.SetCodec(2);
    CBaseBuffer out;
    std::vector<BYTE> y(640 * 480), u(320 * 240), v(320 * 240);
    const BYTE* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {640, 320, 320};
    ASSERT_NE(0, encoder.EncodeNoHeader(640, 480, planes, steps, &out));
    // The settings must all reach a new encoder before its first encode. The 30 is the constructor
    // argument and 75 is the default for both qualities. The output capacity is two bytes per
    // pixel plus 20000, here 614400 + 20000 = 634400.
    std::vector<std::string> expected = {
        "create.encoder 2 640x480", "encoder.C 0", "encoder.qA 75", "encoder.qB 75", "encoder.D 30",
        "encoder.A 50", "encoder.B 1", "encoder.encode 640x480 cap " + std::to_string(640 * 480 * 2 + 20000),
    };
    EXPECT_EQ(expected, plugin.log.calls);
    // The buffer is cut from its 634400-byte capacity to the count the encoder reported, so
    // GetSize gives the real payload length.
    EXPECT_EQ(640, out.GetSize());
    EXPECT_EQ(0x5A, out.GetData()[639]);
    EXPECT_EQ(1, encoder.GetFrameType());

    // Quality goes on to the live encoder; a codec change drops it.
    plugin.log.calls.clear();
    encoder.SetQualityA(60);
    encoder.SetQualityB(60);
    // Repeating a value is not forwarded, which is why the expected log holds a single qB entry.
    encoder.SetQualityB(60);
    encoder.Flush();
    encoder.SetCodec(0);
    EXPECT_EQ((std::vector<std::string>{"encoder.qA 60", "encoder.qB 60", "encoder.flush",
                                        "encoder.release 640x480"}),
              plugin.log.calls);
    encoder.Flush();   // no encoder: nothing
    EXPECT_EQ(1, plugin.log.Count("encoder.flush"));
}

TEST_F(VideoEncoderWrapper, FailedOrOverlongEncodeReportsZeroBytes) {
    CVideoEncoder encoder(30);
    CBaseBuffer out;
    std::vector<BYTE> y(64 * 48, 1), u(32 * 24), v(32 * 24);
    const BYTE* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {64, 32, 32};
    // This encode creates the plug-in encoder, which the steps below reach through lastEncoder. It
    // also leaves 64 bytes in the buffer, so a later size of 0 has to come from the failing call.
    ASSERT_NE(0, encoder.EncodeNoHeader(64, 48, planes, steps, &out));
    ASSERT_EQ(64, out.GetSize());

    plugin.lastEncoder->result = 0;   // fails and leaves a byte count behind
    EXPECT_EQ(0, encoder.EncodeNoHeader(64, 48, planes, steps, &out));
    EXPECT_EQ(0, out.GetSize());

    plugin.lastEncoder->result = 1;
    // The capacity is 64 * 48 * 2 + 20000 = 26144 and the claim is 26145, one byte too many. The
    // wrapper must turn this into a failure although the plug-in reports success.
    plugin.lastEncoder->claimBytes = 64 * 48 * 2 + 20001;   // more than it was given
    EXPECT_EQ(0, encoder.EncodeNoHeader(64, 48, planes, steps, &out));
    EXPECT_EQ(0, out.GetSize());

    plugin.failCreate = true;
    // A new size is needed to reach creation at all, because the live 64x48 encoder would
    // otherwise be reused. The planes are larger than 32x16 needs.
    EXPECT_EQ(0, encoder.EncodeNoHeader(32, 16, planes, steps, &out));
    EXPECT_EQ(0, out.GetSize());
}

class SoundDecoderWrapper : public CodecTables {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
        // plug-in and a filled table.
        ASSERT_TRUE(g7221.Load());
        IDllBase* modules[] = {g7221.Base()};
        BuildSoundCodecTable(modules, 1);
    }
    CG7221Plugin g7221;
};

TEST_F(SoundDecoderWrapper, DecodesTheRealPluginsFrames) {
    std::vector<BYTE> packet = g7221.EncodeTone(15, 320 * 3);   // 3 frames of 20 ms
    // For type 15 each 20 ms frame of 320 samples takes 40 bytes, so 960 samples make a 120-byte
    // packet.
    ASSERT_EQ(3u * 40u, packet.size());
    CSoundDecoder decoder;
    std::vector<short> pcm(320 * 3, 0x5555);
    int samples = static_cast<int>(kSentinel);
    ASSERT_TRUE(decoder.Decode(15, 16000, packet.data(), static_cast<int>(packet.size()),
                               static_cast<int>(pcm.size()), pcm.data(), &samples));
    EXPECT_EQ(960, samples);
    // The codec is lossy, so samples cannot be compared one by one. The mean absolute value only
    // has to exceed 100 to tell a tone from near silence.
    double energy = 0;
    for (short s : pcm)
        energy += std::abs(static_cast<int>(s));
    EXPECT_GT(energy / pcm.size(), 100.0) << "the tone came back as near silence";
}

TEST_F(SoundDecoderWrapper, RefusesBadArgumentsAndUnknownTypes) {
    std::vector<BYTE> packet = g7221.EncodeTone(16, 320);
    CSoundDecoder decoder;
    short pcm[320];
    int samples = 0;
    // Each refused call differs in one argument from the accepted call at the end, which ties the
    // refusal to that argument. The last call also shows that earlier refusals leave the decoder
    // usable.
    EXPECT_FALSE(decoder.Decode(16, 16000, nullptr, 60, 320, pcm, &samples));
    EXPECT_FALSE(decoder.Decode(16, 16000, packet.data(), 0, 320, pcm, &samples));
    EXPECT_FALSE(decoder.Decode(16, 16000, packet.data(), 60, 0, pcm, &samples));
    EXPECT_FALSE(decoder.Decode(16, 16000, packet.data(), 60, 320, nullptr, &samples));
    EXPECT_FALSE(decoder.Decode(61, 16000, packet.data(), 60, 320, pcm, &samples));
    EXPECT_FALSE(decoder.Decode(3, 16000, packet.data(), 60, 320, pcm, &samples));
    EXPECT_TRUE(decoder.Decode(16, 16000, packet.data(), 60, 320, pcm, &samples));
    EXPECT_EQ(320, samples);
}

}  // namespace
