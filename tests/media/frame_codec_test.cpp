// The frame-level wrappers: video frames through a fake plug-in, pictures
// through its encoder, and sound frames through the real G.722.1 plug-in.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/media/codec_registry.h"
#include "engine/media/sound_frame_decoder.h"
#include "engine/media/video_frame_decoder.h"
#include "engine/media/video_frame_encoder.h"
#include "runtime/frames/frame_utils.h"

#include "fake_video_plugin.h"
#include "g7221_plugin.h"
#include "test_allocator.h"

namespace {

// Passes whole frames through the video decoder, video encoder and sound decoder wrappers and
// checks the data, the description and the reference counts of what comes back. A wrapper converts
// the frame types it handles, passes others on with an added reference, and gives null on failure.
// The input stays owned by the caller throughout. Codec tables must be built before decoding, and
// every frame has to go back to the shared test allocator by teardown. The time stamp has bits in
// both 32-bit halves, so cutting it to 32 bits would be noticed.
constexpr LONGLONG kTime = 0x01DC000012345678LL;

class FrameCodecs : public ::testing::Test {
protected:
    void SetUp() override {
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
    }
    void TearDown() override {
        ClearVideoCodecTable();
        ClearSoundCodecTable();
        // Locals of the test body, including the wrappers, are already destroyed here, so a
        // nonzero count means that a frame reference was leaked.
        EXPECT_EQ(0, allocator.GetInUseCount()) << "frames left in use";
    }

    // A compressed video frame whose first two bytes the fake decoder turns
    // into its luma and chroma values.
    IFrame* VideoFrame(int type, int width, int height, BYTE luma, BYTE chroma = 100, int codec = 2,
                       BYTE flags = 0) {
        BYTE payload[] = {luma, chroma, 1, 2, 3};
        // The last two arguments are value C and value B, in that order. The payload is five bytes
        // long, which is why the log shows "decoder.decode 5" for these frames.
        return CreateFrame(&allocator, 7, kTime, codec, type, width, height, payload, sizeof payload, 1, flags, 0, 0);
    }

    CTestAllocator allocator;
    fake::Plugin plugin{{0, 1, 2, 5}};
};

TEST_F(FrameCodecs, OtherFrameTypesPassWithOneMoreReference) {
    CVideoFrameDecoder decoder(&allocator);
    CVideoFrameEncoder encoder(&allocator);
    IFrame* text = CreateTextFrame(&allocator, 3, kTime, "[ hello ]", 0, 1);
    IFrame* picture = CreateYuv420Frame(&allocator, 3, kTime, 16, 16, 0);
    IFrame* sound = CreateFrame(&allocator, 3, kTime, 15, FRAME_TYPE_SOUND, 0, 0, nullptr, 4, 0, 0, 16000, 320);
    // A pass-through returns the same pointer with a second reference, so callers can release
    // input and output separately, whether or not a conversion took place.
    for (IFrame* frame : {text, picture, sound}) {
        IFrame* out = decoder.Decode(frame);
        EXPECT_EQ(frame, out);
        EXPECT_EQ(2u, RefsOf(frame));
        out->Release();
    }
    IFrame* out = encoder.Encode(text);
    EXPECT_EQ(text, out);
    EXPECT_EQ(2u, RefsOf(text));
    out->Release();
    EXPECT_EQ(nullptr, decoder.Decode(nullptr));
    EXPECT_EQ(nullptr, encoder.Encode(nullptr));
    text->Release();
    picture->Release();
    sound->Release();
    EXPECT_TRUE(plugin.log.calls.empty());
}

TEST_F(FrameCodecs, DependentFramesNeedTheKeyFramesFormat) {
    CVideoFrameDecoder decoder(&allocator);
    // The format matches the key frame below, so the only reason for refusal is that no key frame
    // has been decoded yet. The same frame is accepted at the end of the case list.
    IFrame* early = VideoFrame(FRAME_TYPE_VIDEO_DEPENDENT, 64, 48, 50);
    EXPECT_EQ(nullptr, decoder.Decode(early));
    EXPECT_TRUE(plugin.log.calls.empty()) << "the plug-in was called before a key frame";

    IFrame* key = VideoFrame(FRAME_TYPE_VIDEO_KEY, 64, 48, 60);
    IFrame* same = VideoFrame(FRAME_TYPE_VIDEO_DEPENDENT2, 64, 48, 70);
    IFrame* otherSize = VideoFrame(FRAME_TYPE_VIDEO_DEPENDENT, 64, 32, 80);
    // The plug-in does list codec 5, so this frame is refused for differing from the key frame and
    // not for lack of a factory.
    IFrame* otherCodec = VideoFrame(FRAME_TYPE_VIDEO_DEPENDENT, 64, 48, 80, 100, 5);
    // The order matters, because each case runs on the state left by the one before. The two
    // mismatches must not disturb that state: early still decodes after them, and one plug-in
    // decoder serves the whole list.
    struct Case { IFrame* frame; bool decodes; BYTE luma; } cases[] = {
        {key, true, 60}, {same, true, 70}, {otherSize, false, 0}, {otherCodec, false, 0}, {early, true, 50},
    };
    for (const Case& c : cases) {
        IFrame* out = decoder.Decode(c.frame);
        EXPECT_EQ(c.decodes, out != nullptr) << "luma " << int(c.frame->GetData()[0]);
        if (out) {
            EXPECT_EQ(c.luma, out->GetData()[0]);
            out->Release();
        }
        // The decoder must not hold on to its input, whether it decoded the frame or refused it.
        EXPECT_EQ(1u, RefsOf(c.frame));
    }
    EXPECT_EQ(1, plugin.log.Count("create.decoder 2 64x48"));

    // A key frame of a new size replaces the plug-in decoder.
    IFrame* bigger = VideoFrame(FRAME_TYPE_VIDEO_KEY, 128, 96, 90);
    IFrame* out = decoder.Decode(bigger);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, plugin.log.Count("decoder.release 64x48"));
    EXPECT_EQ(1, plugin.log.Count("create.decoder 2 128x96"));
    out->Release();
    for (IFrame* f : {early, key, same, otherSize, otherCodec, bigger})
        f->Release();
}

TEST_F(FrameCodecs, DecodedPictureIsAnEvenSizedCopyWithTheInputsDescription) {
    CVideoFrameDecoder decoder(&allocator);
    // The odd height of 289 is rounded up to 290 in the output, while 350 is already even and
    // stays. Four different numbers fill values A, C and B and the flags, so mixed-up fields would
    // show.
    IFrame* key = CreateFrame(&allocator, 9, kTime, 2, FRAME_TYPE_VIDEO_KEY, 350, 289, "\x40\x90", 2, 1, 0x21, 3, 4);
    IFrame* out = decoder.Decode(key);
    ASSERT_NE(nullptr, out);
    IFrameMeta* meta = out->GetMeta();
    EXPECT_EQ(350, meta->GetWidth());
    EXPECT_EQ(290, meta->GetHeight());
    EXPECT_EQ(FRAME_TYPE_PICTURE, meta->GetType());
    EXPECT_EQ(0, meta->GetCodec());
    EXPECT_EQ(9, meta->GetChannel());
    EXPECT_EQ(kTime, meta->GetTime());
    EXPECT_EQ(1, meta->GetValueA());
    EXPECT_EQ(0x21, meta->GetFlags());
    EXPECT_EQ(4, meta->GetValueB());
    BYTE* planes[3];
    int pitches[3];
    ASSERT_TRUE(GetFramePlanes(out, planes));
    GetFramePitches(out, pitches);
    // Not the plug-in's memory.
    const std::vector<BYTE>& pluginPicture = plugin.lastDecoder->picture;
    // The picture must lie outside the plug-in's own buffer, because the plug-in can overwrite
    // that buffer on a later decode while the caller still holds this frame.
    EXPECT_TRUE(planes[0] < pluginPicture.data() || planes[0] >= pluginPicture.data() + pluginPicture.size());
    // These are the last pixels of the rounded planes: luma is 350x290, so row 289 and column 349,
    // and chroma is 175x145, so row 144 and column 174. Row 289 does not exist in the input size,
    // so it shows that the added row is filled too.
    EXPECT_EQ(0x40, planes[0][289 * pitches[0] + 349]);
    EXPECT_EQ(0x90, planes[1][144 * pitches[1] + 174]);
    EXPECT_EQ(0x90, planes[2][0]);
    out->Release();
    key->Release();
}

TEST_F(FrameCodecs, InterlacedPicturesAreDeinterlacedWhenOn) {
    CVideoFrameDecoder decoder(&allocator);
    IFrame* key = VideoFrame(FRAME_TYPE_VIDEO_KEY, 64, 48, 0x30, 100, 2, FRAME_FLAG_INTERLACED | 0x01);
    // Deinterlacing is on by default, since nothing has switched it on here. Only the interlace
    // bit is dropped from the flags; the 0x01 beside it must survive.
    IFrame* out = decoder.Decode(key);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0x01, out->GetMeta()->GetFlags()) << "bit 7 is cleared in the deinterlaced copy";
    out->Release();
    decoder.SetDeinterlace(FALSE);
    out = decoder.Decode(key);
    ASSERT_NE(nullptr, out);
    // With deinterlacing off the rows are left as they were, so the flag has to stay for whoever
    // handles the picture next.
    EXPECT_EQ(FRAME_FLAG_INTERLACED | 0x01, out->GetMeta()->GetFlags());
    out->Release();
    key->Release();
}

TEST_F(FrameCodecs, NoMemoryOrDecoderFailureGivesNoFrame) {
    CVideoFrameDecoder decoder(&allocator);
    IFrame* interlaced = VideoFrame(FRAME_TYPE_VIDEO_KEY, 64, 48, 0x30, 100, 2, FRAME_FLAG_INTERLACED);
    IFrame* plain = VideoFrame(FRAME_TYPE_VIDEO_KEY, 64, 48, 0x30);
    IFrame* broken = VideoFrame(FRAME_TYPE_VIDEO_KEY, 64, 48, fake::kFailByte);
    // Refusal starts only after the three inputs exist, because they come from the same allocator.
    // The interlaced and the plain frame are both tried, so neither case may fall back to handing
    // out plug-in memory.
    allocator.refuse = true;
    EXPECT_EQ(nullptr, decoder.Decode(interlaced)) << "a frame pointing into the plug-in's memory";
    EXPECT_EQ(nullptr, decoder.Decode(plain));
    allocator.refuse = false;
    EXPECT_EQ(nullptr, decoder.Decode(broken));
    // All three frames reached the plug-in, so the first two failed at the output frame, after a
    // successful decode.
    EXPECT_EQ(3, plugin.log.Count("decoder.decode 5"));
    // A plug-in that claims success without a whole plane table.
    plugin.lastDecoder->forgetChroma = true;
    EXPECT_EQ(nullptr, decoder.Decode(plain));
    for (IFrame* f : {interlaced, plain, broken}) {
        EXPECT_EQ(1u, RefsOf(f));
        f->Release();
    }
}

TEST_F(FrameCodecs, EncoderCutsTheSizeToMultiplesOfEight) {
    CVideoFrameEncoder encoder(&allocator);
    encoder.SetCodec(2);
    // 642 and 482 are each 2 above a multiple of 8, so the encoder is asked for 640x480. The
    // capacity and the output description must follow the cut size and not the picture's own.
    IFrame* picture = CreateYuv420Frame(&allocator, 5, kTime, 642, 482, 1);
    picture->GetMeta()->SetFlags(0x11);
    // Value B is set to 77 only to show that it is not carried over: the encoded frame has 0
    // there, while value A and the flags are kept.
    picture->GetMeta()->SetValueB(77);
    IFrame* out = encoder.Encode(picture);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, plugin.log.Count("create.encoder 2 640x480"));
    EXPECT_EQ(1, plugin.log.Count("encoder.encode 640x480 cap " + std::to_string(640 * 480 * 2 + 20000)));
    IFrameMeta* meta = out->GetMeta();
    struct Field { const char* name; int got; int expected; } fields[] = {
        {"width", meta->GetWidth(), 640}, {"height", meta->GetHeight(), 480}, {"codec", meta->GetCodec(), 2},
        {"type", meta->GetType(), 1},     {"channel", meta->GetChannel(), 5}, {"valueA", meta->GetValueA(), 1},
        {"flags", meta->GetFlags(), 0x11}, {"valueB", meta->GetValueB(), 0}, {"valueC", meta->GetValueC(), 0},
        {"size", out->GetSize(), 640},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.expected, f.got) << f.name;
    EXPECT_EQ(kTime, meta->GetTime());
    EXPECT_EQ(0x5A, out->GetData()[639]);
    out->Release();

    // A failed encode flushes and gives nothing.
    plugin.lastEncoder->result = 0;
    EXPECT_EQ(nullptr, encoder.Encode(picture));
    EXPECT_EQ(1, plugin.log.Count("encoder.flush"));
    // Pictures smaller than 8 pixels cannot be encoded.
    IFrame* tiny = CreateYuv420Frame(&allocator, 5, kTime, 6, 6, 1);
    EXPECT_EQ(nullptr, encoder.Encode(tiny));
    tiny->Release();
    picture->Release();
}

class SoundFrames : public FrameCodecs {
protected:
    void SetUp() override {
        // This override hides the base version, so it has to be called explicitly or the video
        // table would stay empty. The inherited TearDown clears both tables.
        FrameCodecs::SetUp();
        ASSERT_TRUE(g7221.Load());
        IDllBase* modules[] = {g7221.Base()};
        BuildSoundCodecTable(modules, 1);
    }
    IFrame* SoundFrame(const std::vector<BYTE>& payload, int samples, int codec = 15) {
        // Value C carries the sample rate and value B the number of samples the payload is
        // expected to decode to.
        return CreateFrame(&allocator, 4, kTime, codec, FRAME_TYPE_SOUND, 0, 0, payload.data(),
                           static_cast<int>(payload.size()), 0, 0, 16000, samples);
    }
    CG7221Plugin g7221;
};

TEST_F(SoundFrames, DecodesToExactlyValueBSamples) {
    LONG before = allocator.refs;
    {
        CSoundFrameDecoder decoder(&allocator);
        // The decoder holds its own reference on the allocator. The inner block destroys the
        // decoder before the final check, which shows that this reference is given back.
        EXPECT_EQ(before + 1, allocator.refs);
        std::vector<BYTE> packet = g7221.EncodeTone(15, 320);
        IFrame* frame = SoundFrame(packet, 320);
        IFrame* pcm = decoder.Decode(frame);
        ASSERT_NE(nullptr, pcm);
        EXPECT_EQ(FRAME_TYPE_PCM, pcm->GetMeta()->GetType());
        // 320 samples of 16 bits take 640 bytes.
        EXPECT_EQ(640, pcm->GetSize());
        EXPECT_EQ(320, pcm->GetMeta()->GetValueB());
        EXPECT_EQ(16000, pcm->GetMeta()->GetValueC());
        EXPECT_EQ(4, pcm->GetMeta()->GetChannel());
        EXPECT_FALSE(IsSilentSoundFrame(pcm));
        pcm->Release();
        EXPECT_EQ(1u, RefsOf(frame));
        frame->Release();

        // One frame of 320 samples where value B says 319 or 640: nothing.
        for (int samples : {319, 640}) {
            IFrame* wrong = SoundFrame(packet, samples);
            EXPECT_EQ(nullptr, decoder.Decode(wrong)) << samples;
            wrong->Release();
        }
        // A type no plug-in serves.
        IFrame* unknown = SoundFrame(packet, 320, 3);
        EXPECT_EQ(nullptr, decoder.Decode(unknown));
        unknown->Release();
    }
    EXPECT_EQ(before, allocator.refs);
}

TEST_F(SoundFrames, EmptyPayloadIsSilenceAndOtherTypesPass) {
    CSoundFrameDecoder decoder(&allocator);
    // An empty payload is not an error. It produces a silent frame of value B samples, so the
    // stream keeps its length: 320 samples, 640 bytes.
    IFrame* empty = SoundFrame({}, 320);
    IFrame* pcm = decoder.Decode(empty);
    ASSERT_NE(nullptr, pcm);
    EXPECT_EQ(640, pcm->GetSize());
    EXPECT_EQ(320, pcm->GetMeta()->GetValueB());
    EXPECT_TRUE(IsSilentSoundFrame(pcm));
    pcm->Release();
    empty->Release();

    IFrame* already = CreatePcmFrame(&allocator, 4, kTime, 16000, 10);
    IFrame* out = decoder.Decode(already);
    EXPECT_EQ(already, out);
    out->Release();
    already->Release();
    EXPECT_EQ(nullptr, decoder.Decode(nullptr));

    // No memory for the PCM frame.
    IFrame* frame = SoundFrame(g7221.EncodeTone(15, 320), 320);
    allocator.refuse = true;
    EXPECT_EQ(nullptr, decoder.Decode(frame));
    allocator.refuse = false;
    frame->Release();
}

}  // namespace
