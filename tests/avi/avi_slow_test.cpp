// Recordings past 1 GiB, written for real: dependent video stays in its file
// until a key frame; a recording of sound alone rolls on sound.
#include <gtest/gtest.h>

#include "avi_frames.h"
#include "avi_test_util.h"

namespace {

constexpr LONGLONG kGiB = 1LL << 30;

class AviSlow : public AviTest {
protected:
    // Runs even after a failed ASSERT. The CVfwReader of a test is a local of its body, so it has
    // let go of the file before it is deleted here.
    void TearDown() override {
        // The big files are of no use to anyone after the test.
        for (const std::string& name : sink.names)
            DeleteFileA(name.c_str());
    }
    // Returns -1 when the file can't be queried, which then fails the EXPECT_GT checks against
    // kGiB.
    LONGLONG SizeOf(const std::string& name) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data))
            return -1;
        return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    CRecordingSink sink;
};

TEST_F(AviSlow, DependentFramesStayUntilAKeyFrame) {
    IAviFrameWriterEx* writer = NewWriter();
    writer->SetFileSink(&sink);
    ASSERT_TRUE(writer->Start(AviOutPath("slow_video.avi").c_str()));
    // One frame of 4 MB written again and again with new times and types.
    std::vector<BYTE> payload(4 << 20);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<BYTE>(i * 13);
    FramePtr frame(MakeCompressed(&allocator, FRAME_CODEC_MJPEG, FRAME_TYPE_VIDEO_KEY, 1280, 720, kT0, payload));
    ASSERT_TRUE(frame);
    LONGLONG time = kT0;
    auto write = [&](int type) {
        time += 40 * kMs;
        frame->GetMeta()->SetTime(time);
        frame->GetMeta()->SetType(type);
        return writer->WriteFrame(frame.get());
    };
    ASSERT_TRUE(write(FRAME_TYPE_VIDEO_KEY));
    // The counter holds the payload bytes of the current file. 256 frames of 4 MiB make exactly 1
    // GiB, which still passes <=, so the loop ends after frame 257; the five below bring the file
    // to 262 frames, or 1048 MiB.
    while (writer->GetBytesWritten() <= kGiB)
        ASSERT_TRUE(write(FRAME_TYPE_VIDEO_DEPENDENT));
    // Ends at i = 4 with FRAME_TYPE_VIDEO_DEPENDENT, so the last frame of the big file must not
    // read back as a key frame.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(write(i % 2 ? FRAME_TYPE_VIDEO_DEPENDENT2 : FRAME_TYPE_VIDEO_DEPENDENT));
    EXPECT_EQ(sink.names.size(), 1u) << "dependent frames continue the big file";
    EXPECT_GT(writer->GetBytesWritten(), kGiB + 5 * static_cast<LONGLONG>(payload.size()) - 1);
    ASSERT_TRUE(write(FRAME_TYPE_VIDEO_KEY));
    EXPECT_EQ(sink.names.size(), 2u) << "the key frame opens the next file";
    EXPECT_EQ(writer->GetBytesWritten(), static_cast<LONGLONG>(payload.size()));
    writer->Stop();
    writer->Release();

    ASSERT_EQ(sink.names.size(), 2u);
    LONGLONG big = SizeOf(sink.names[0]);
    EXPECT_GT(big, kGiB);
    EXPECT_LT(big, 2 * kGiB);
    CVfwReader reader(std::wstring(sink.names[0].begin(), sink.names[0].end()));
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM v = reader.Stream(0);
    ASSERT_TRUE(v);
    // The length of a video stream counts frames. Reading the last one back shows that a frame
    // lying past the 1 GiB mark is still indexed and intact.
    LONG last = static_cast<LONG>(CVfwReader::Info(v).dwLength) - 1;
    EXPECT_EQ(CVfwReader::Read(v, last, 1), payload);
    EXPECT_FALSE(CVfwReader::IsKey(v, last));
}

TEST_F(AviSlow, SoundOnlyRollsPastOneGiB) {
    IAviFrameWriterEx* writer = NewWriter();
    writer->SetFileSink(&sink);
    writer->SetAudioEnabled(TRUE);
    ASSERT_TRUE(writer->Start(AviOutPath("slow_sound.avi").c_str()));
    const int kRate = 384000;   // one second of samples is 750 KiB
    FramePtr block(MakePcm(&allocator, ToneSamples(kRate, 1), kRate, kT0));
    ASSERT_TRUE(block);
    LONGLONG time = kT0;
    int blocks = 0;
    // Entered only if Start has already put the first name in the sink. At 768,000 bytes a block,
    // 1 GiB takes 1398.1 blocks, so the second file is due near block 1400, well below the limit
    // of 2000.
    while (sink.names.size() == 1) {
        block->GetMeta()->SetTime(time);
        ASSERT_TRUE(writer->WriteFrame(block.get()));
        time += 10000000;
        ++blocks;
        ASSERT_LT(blocks, 2000) << "no second file";
    }
    EXPECT_EQ(writer->GetBytesWritten(), kRate * 2);
    writer->Stop();
    writer->Release();
    LONGLONG first = SizeOf(sink.names[0]);
    EXPECT_GT(first, kGiB);
    EXPECT_LT(first, kGiB + 2 * kRate * 2);
    CVfwReader reader(std::wstring(sink.names[0].begin(), sink.names[0].end()));
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM a = reader.Stream(0);
    ASSERT_TRUE(a);
    // The length of a PCM stream counts samples. The last block written opened the second file, so
    // the first must hold blocks - 1 of them, with none lost at the change.
    EXPECT_EQ(CVfwReader::Info(a).dwLength, static_cast<DWORD>(blocks - 1) * kRate);
}

}  // namespace
