// Recordings through the AVI writer: the timeline of video and sound, and
// re-encoded captioned video. Each file is also left with its expectations
// for tools/avi_check, which reads it with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include "avi_frames.h"
#include "avi_test_util.h"
#include "client/avi/caption_painter.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields MjpegFields(int w, int h) {
    return {{"codec_type", "video"}, {"codec_tag_string", "MJPG"}, {"width", std::to_string(w)},
            {"height", std::to_string(h)}, {"time_base", "33333/1000000"}};
}
Fields Mp4vFields(int w, int h, const char* timeBase = "33333/1000000") {
    return {{"codec_type", "video"}, {"codec_name", "mpeg4"}, {"codec_tag_string", "MP4V"},
            {"width", std::to_string(w)}, {"height", std::to_string(h)}, {"time_base", timeBase}};
}

// A P-VOP of w x h whose macroblocks are all not coded (a copy of the
// picture before), for dependent MPEG-4 frames: start code, coding type P,
// time base and increment (5 bits, as the sample encoder's layers have),
// vop_coded, rounding, intra_dc_vlc_thr, quantiser 4, fcode 1, one
// not_coded bit per macroblock, stuffing.
std::vector<BYTE> SkippedPVop(int w, int h) {
    std::vector<BYTE> out = {0, 0, 1, 0xB6};
    std::vector<int> bits = {0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int macroblocks = ((w + 15) / 16) * ((h + 15) / 16);
    bits.insert(bits.end(), macroblocks, 1);
    bits.push_back(0);
    while (bits.size() % 8)
        bits.push_back(1);
    for (size_t i = 0; i < bits.size(); i += 8) {
        BYTE b = 0;
        for (size_t k = 0; k < 8; ++k)
            b = static_cast<BYTE>((b << 1) | bits[i + k]);
        out.push_back(b);
    }
    return out;
}
Fields PcmFields(int rate) {
    return {{"codec_type", "audio"}, {"codec_name", "pcm_s16le"}, {"sample_rate", std::to_string(rate)},
            {"channels", "1"}};
}

AVI_WRITER_SETTINGS Recording(int frameRate) {
    AVI_WRITER_SETTINGS s = DefaultAviWriterSettings();
    s.frameRate = frameRate;
    s.audioEnabled = TRUE;
    return s;
}

class AviRecording : public AviTest {};

// 30 frames/s: ten frames 10 ms apart take consecutive positions from the
// 300-ms shift (position 9); five frames 300 ms apart leave eight positions
// empty each. Sound joins the timeline at its own times.
struct OrderCase {
    const char* name;
    bool soundFirst;
};
class AviTimeline : public AviRecording, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(AviTimeline, PositionsAndShift) {
    const OrderCase& c = GetParam();
    std::wstring path = AviOutPath(std::string(c.name) + ".avi");
    IAviFrameWriterEx* writer = NewWriter();
    AVI_WRITER_SETTINGS s = Recording(30);
    ASSERT_TRUE(writer->StartEx(path.c_str(), &s));
    CAviExpectation expect(c.name);
    std::vector<short> tone = ToneSamples(1600, 3);
    std::vector<short> pcm;
    int videoStream = c.soundFirst ? 1 : 0;
    if (c.soundFirst) {
        // 100 ms of sound at the start time, the video after it.
        ASSERT_TRUE(Write(writer, MakePcm(&allocator, tone, 16000, kT0)));
        pcm = tone;
    }
    std::vector<std::vector<BYTE>> pictures;
    LONGLONG times[15];
    for (int i = 0; i < 15; ++i)
        times[i] = kT0 + (i < 10 ? i * 10 : 90 + (i - 9) * 300) * kMs;
    long long position = 8;
    for (int i = 0; i < 15; ++i) {
        std::vector<BYTE> jpeg = JpegOf(64, 48, i);
        ASSERT_TRUE(Write(writer, MakeCompressed(&allocator, FRAME_CODEC_MJPEG, FRAME_TYPE_VIDEO_KEY, 64, 48,
                                                 times[i], jpeg)));
        // (t + 300 ms - start) x 30 / 1 s, at least one beyond the last.
        long long computed = (times[i] + 300 * kMs - kT0) * 30 / 10000000;
        position = computed > position ? computed : position + 1;
        expect.AddPacket(videoStream, position, jpeg.data(), static_cast<int>(jpeg.size()), true);
    }
    if (!c.soundFirst) {
        // The first sound 500 ms after the start: preceded by silence.
        ASSERT_TRUE(Write(writer, MakePcm(&allocator, tone, 16000, kT0 + 500 * kMs)));
        pcm.assign(8000, 0);
        pcm.insert(pcm.end(), tone.begin(), tone.end());
    }
    writer->Stop();
    writer->Release();
    expect.Stream(c.soundFirst ? PcmFields(16000) : MjpegFields(64, 48));
    expect.Stream(c.soundFirst ? MjpegFields(64, 48) : PcmFields(16000));
    expect.Pcm(pcm);
    expect.Save();

    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.FileInfo().dwStreams, 2u);
    PAVISTREAM v = reader.Stream(videoStream);
    ASSERT_TRUE(v);
    EXPECT_EQ(CVfwReader::Info(v).dwLength, static_cast<DWORD>(position + 1));
    EXPECT_EQ(CVfwReader::Info(v).dwScale, 33333u);
}

INSTANTIATE_TEST_SUITE_P(Order, AviTimeline,
                         ::testing::Values(OrderCase{"timeline_video_first", false},
                                           OrderCase{"timeline_sound_first", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound only, sample for sample: a block 30 ms beyond the end of the one
// before joins it; one 200 ms beyond is preceded by 200 ms of silence; a
// pause of 60 s takes 1 s with maxGap 2 and all of it with maxGap 0.
struct GapCase {
    const char* name;
    int maxGap;
    int pauseSamples;   // silence the 60-s pause leaves before the block
};
class AviSoundGaps : public AviRecording, public ::testing::WithParamInterface<GapCase> {};

TEST_P(AviSoundGaps, JoinSilenceAndPause) {
    const GapCase& c = GetParam();
    std::wstring path = AviOutPath(std::string(c.name) + ".avi");
    IAviFrameWriterEx* writer = NewWriter();
    AVI_WRITER_SETTINGS s = Recording(25);
    s.maxGap = c.maxGap;
    ASSERT_TRUE(writer->StartEx(path.c_str(), &s));
    const int kBlock = 320;   // 20 ms at 16 kHz
    std::vector<short> a = ToneSamples(kBlock, 1), b = ToneSamples(kBlock, 2), d = ToneSamples(kBlock, 3),
                       e = ToneSamples(kBlock, 4);
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, a, 16000, kT0)));
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, b, 16000, kT0 + 50 * kMs)));    // 30 ms late: joins
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, d, 16000, kT0 + 240 * kMs)));   // 200 ms after b's end
    // A silent block is not written.
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, std::vector<short>(kBlock, 0), 16000, kT0 + 260 * kMs)));
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, e, 16000, kT0 + 240 * kMs + 60 * 10000000LL)));
    writer->Stop();
    writer->Release();

    std::vector<short> pcm = a;
    pcm.insert(pcm.end(), b.begin(), b.end());
    pcm.insert(pcm.end(), 3200, 0);
    pcm.insert(pcm.end(), d.begin(), d.end());
    pcm.insert(pcm.end(), c.pauseSamples, 0);
    pcm.insert(pcm.end(), e.begin(), e.end());
    CAviExpectation expect(c.name);
    expect.Stream(PcmFields(16000));
    expect.Pcm(pcm);
    expect.Save();

    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM sound = reader.Stream(0);
    ASSERT_TRUE(sound);
    EXPECT_EQ(CVfwReader::Info(sound).dwLength, pcm.size());
    std::vector<BYTE> all = CVfwReader::Read(sound, 0, static_cast<LONG>(pcm.size()));
    ASSERT_EQ(all.size(), pcm.size() * 2);
    EXPECT_EQ(memcmp(all.data(), pcm.data(), all.size()), 0);
}

// With maxGap 2 the 60-s pause shrinks to one second from d's start to e's:
// 16000 - 320 samples of silence; with 0 it keeps 60 s less d's 320.
INSTANTIATE_TEST_SUITE_P(Gaps, AviSoundGaps,
                         ::testing::Values(GapCase{"sound_gap_2", 2, 16000 - 320},
                                           GapCase{"sound_gap_0", 0, 60 * 16000 - 320}),
                         [](const auto& info) { return std::string(info.param.name); });

// MPEG-4 frames pass through with their key flags from the frame types.
TEST_F(AviRecording, Mpeg4PassesThroughWithKeyFlags) {
    std::wstring path = AviOutPath("mp4v_keys.avi");
    VVideoEncoder* encoder = CreateVideoEncoderByType(FRAME_CODEC_MPEG4, 64, 48);
    ASSERT_TRUE(encoder);
    IAviFrameWriterEx* writer = NewWriter();
    AVI_WRITER_SETTINGS s = Recording(30);
    s.videoShift = 0;
    ASSERT_TRUE(writer->StartEx(path.c_str(), &s));
    CAviExpectation expect("mp4v_keys");
    const int types[] = {1, 2, 5, 1, 2};
    std::vector<BYTE> y(64 * 48), u(32 * 24), v(32 * 24), out(64 * 48 * 2 + 20000);
    for (int i = 0; i < 5; ++i) {
        FillPicture(y.data(), 64, u.data(), v.data(), 32, 64, 48, i);
        const BYTE* planes[3] = {y.data(), u.data(), v.data()};
        const int steps[3] = {64, 32, 32};
        int bytes = 0;
        BYTE type = 0;
        ASSERT_TRUE(encoder->Encode(planes, steps, 64, 48, out.data(), &bytes, &type, static_cast<int>(out.size())));
        EXPECT_EQ(type, 1);
        std::vector<BYTE> data(out.begin(), out.begin() + bytes);
        if (types[i] != FRAME_TYPE_VIDEO_KEY)
            data = SkippedPVop(64, 48);
        ASSERT_TRUE(Write(writer, MakeCompressed(&allocator, FRAME_CODEC_MPEG4, types[i], 64, 48,
                                                 kT0 + i * 34 * kMs, data)));
        expect.AddPacket(0, i, data.data(), static_cast<int>(data.size()), types[i] == 1);
    }
    encoder->Release();
    writer->Stop();
    writer->Release();
    expect.Stream(Mp4vFields(64, 48));
    expect.Save();

    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM video = reader.Stream(0);
    ASSERT_TRUE(video);
    EXPECT_EQ(CVfwReader::Info(video).fccHandler, FourccOf("MP4V"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CVfwReader::IsKey(video, i), types[i] == 1) << "sample " << i;
}

// Decoded pictures re-encoded with the caption: the file decodes without an
// error, matches the source outside the caption, the caption is white in
// the top-left 450 x 24, and the caller's pictures are untouched.
struct CaptionCase {
    const char* name;
    int width, height;
};
class AviCaption : public AviRecording, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(AviCaption, CaptionedReencode) {
    const CaptionCase& c = GetParam();
    std::wstring path = AviOutPath(std::string(c.name) + ".avi");
    IAviFrameWriterEx* writer = NewWriter();
    writer->SetReencode(TRUE);
    writer->SetCaptionText(L"Gate 1");
    writer->SetFrameRate(10);
    writer->SetVideoShift(0);
    ASSERT_TRUE(writer->Start(path.c_str()));
    const int kFrames = 3;
    int size = c.width * c.height * 3 / 2;
    std::vector<BYTE> source;
    CAviExpectation expect(c.name);
    for (int i = 0; i < kFrames; ++i) {
        FramePtr picture(MakePicture(&allocator, c.width, c.height, kT0 + i * 100 * kMs, i));
        ASSERT_TRUE(picture);
        std::vector<BYTE> before(picture->GetData(), picture->GetData() + size);
        ASSERT_TRUE(writer->WriteFrame(picture.get()));
        EXPECT_EQ(memcmp(picture->GetData(), before.data(), size), 0) << "the caller's picture changed";
        source.insert(source.end(), before.begin(), before.end());
        expect.AddPacketAnySize(0, i, true);
    }
    writer->Stop();
    writer->Release();
    expect.Stream(Mp4vFields(c.width, c.height, "1/10"));
    expect.Pictures(source, c.width, c.height, kFrames, 30.0,
                    RECT{0, 0, CCaptionPainter::kWidth, CCaptionPainter::kHeight}, true);
    expect.Save();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AviCaption,
                         ::testing::Values(CaptionCase{"caption_704x576", 704, 576},
                                           CaptionCase{"caption_640x480", 640, 480},
                                           // edge macroblocks half outside the picture
                                           CaptionCase{"caption_200x120", 200, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// Motion JPEG re-encoded, scaled to 352 x 288 and captioned.
TEST_F(AviRecording, MjpegReencodedAndScaled) {
    std::wstring path = AviOutPath("reencode_scaled.avi");
    IAviFrameWriterEx* writer = NewWriter();
    writer->SetReencode(TRUE);
    writer->SetWidth(352);
    writer->SetHeight(288);
    ASSERT_TRUE(writer->Start(path.c_str()));
    CAviExpectation expect("reencode_scaled");
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 640, 480, kT0 + i * 40 * kMs, FRAME_TYPE_VIDEO_KEY, 0, i)));
        expect.AddPacketAnySize(0, 7 + i, true);   // 300 ms at 25 frames/s is position 7
    }
    writer->Stop();
    writer->Release();
    expect.Stream({{"codec_type", "video"}, {"codec_name", "mpeg4"}, {"width", "352"}, {"height", "288"},
                   {"time_base", "1/25"}});
    expect.Save();
}

}  // namespace
