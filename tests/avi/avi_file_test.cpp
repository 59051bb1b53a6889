// The AVI file writer on its own: the files it writes read back through the
// system's AVI file functions here, and through ffprobe in avi_check.
#include <gtest/gtest.h>

#include "avi_test_util.h"
#include "client/avi/avi_writer.h"

namespace {

// Byte i is seed * 31 + i * 7 modulo 256, so seeds 1, 2 and 3 start with 31, 62 and 93. Samples
// that are swapped, shifted or cut short therefore fail the comparison after reading back.
std::vector<BYTE> Payload(int size, int seed) {
    std::vector<BYTE> bytes(size);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(seed * 31 + i * 7);
    return bytes;
}

// Values stay within -1000 to 999 for seeds that are not negative. Sample 0 is 1 for seed 1 and
// -998 for seed 2, so exchanged blocks show up.
std::vector<short> Tone(int samples, int seed) {
    std::vector<short> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<short>(((i * 37 + seed * 1001) % 2000) - 1000);
    return pcm;
}

// The name serves as the test's suffix, the AVI file's name and the name of the saved
// expectations, so it must differ between cases.
struct StreamOrderCase {
    const char* name;
    bool videoFirst;
};

class AviFileOrder : public ::testing::TestWithParam<StreamOrderCase> {};

// Video samples at 0, 1 and 4 (two skipped positions), two sound blocks;
// each stream is made when its first sample comes, after samples of the
// other one when it comes second.
TEST_P(AviFileOrder, BothStreamsReadBack) {
    const StreamOrderCase& c = GetParam();
    std::wstring path = AviOutPath(std::string(c.name) + ".avi");
    std::vector<std::vector<BYTE>> video = {Payload(1001, 1), Payload(500, 2), Payload(777, 3)};
    const LONG positions[] = {0, 1, 4};
    const bool keys[] = {true, false, true};
    std::vector<short> sound1 = Tone(1600, 1), sound2 = Tone(800, 2);
    {
        CAviWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str()));
        // Adding the stream and writing its samples stay together, so the order of the two calls
        // below decides which stream gets index 0.
        auto writeVideo = [&] {
            ASSERT_TRUE(writer.AddVideoStream(FourccOf("MJPG"), 64, 48, 30));
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(writer.WriteVideo(video[i].data(), static_cast<int>(video[i].size()), keys[i],
                                              positions[i]));
        };
        auto writeSound = [&] {
            ASSERT_TRUE(writer.AddSoundStream(16000));
            // The arguments are first sample, sample count, data and byte count: 1600 samples of
            // 16 bits are 3200 bytes, and the next block must start at 1600.
            ASSERT_TRUE(writer.WriteSound(0, 1600, sound1.data(), 3200));
            ASSERT_TRUE(writer.WriteSound(1600, 800, sound2.data(), 1600));
        };
        if (c.videoFirst) {
            writeVideo();
            writeSound();
        } else {
            writeSound();
            writeVideo();
        }
        // Only the payload handed in counts, 7078 bytes here. Headers, padding and the chunks of
        // skipped positions 2 and 3 are left out.
        EXPECT_EQ(writer.GetBytesWritten(), 1001 + 500 + 777 + 3200 + 1600);
        // A second stream of a kind, a position already taken, sound that
        // does not continue the stream, and a size that is not 2 x samples.
        EXPECT_FALSE(writer.AddVideoStream(FourccOf("MJPG"), 64, 48, 30));
        EXPECT_FALSE(writer.AddSoundStream(8000));
        EXPECT_FALSE(writer.WriteVideo(video[0].data(), 10, TRUE, 4));
        EXPECT_FALSE(writer.WriteSound(0, 10, sound1.data(), 20));
        // Sample 2400 is the correct next start, so the odd byte count alone causes this refusal.
        EXPECT_FALSE(writer.WriteSound(2400, 10, sound1.data(), 21));
        // Position 5 is free, so only the null data can be the reason.
        EXPECT_FALSE(writer.WriteVideo(nullptr, 10, TRUE, 5));
        // The file must be closed before the reader below opens it; closing also resets the
        // payload count.
        writer.Close();
        EXPECT_EQ(writer.GetBytesWritten(), 0);
    }

    // Stream indexes follow the order in which the streams were added.
    int videoIndex = c.videoFirst ? 0 : 1, soundIndex = 1 - videoIndex;
    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    AVIFILEINFOW fileInfo = reader.FileInfo();
    EXPECT_EQ(fileInfo.dwStreams, 2u);
    PAVISTREAM v = reader.Stream(videoIndex);
    PAVISTREAM a = reader.Stream(soundIndex);
    ASSERT_TRUE(v && a);
    AVISTREAMINFOW vi = CVfwReader::Info(v), ai = CVfwReader::Info(a);
    EXPECT_EQ(vi.fccType, streamtypeVIDEO);
    EXPECT_EQ(vi.fccHandler, FourccOf("MJPG"));
    // 30 frames per second become a whole number of microseconds per frame: 1000000 / 30 = 33333,
    // with the rest dropped.
    EXPECT_EQ(vi.dwScale, 33333u);
    EXPECT_EQ(vi.dwRate, 1000000u);
    // The length is the last position plus one, 4 + 1, although only three samples were written.
    EXPECT_EQ(vi.dwLength, 5u);
    EXPECT_EQ(vi.rcFrame.right, 64);
    EXPECT_EQ(vi.rcFrame.bottom, 48);
    std::vector<BYTE> vf = CVfwReader::Format(v);
    ASSERT_EQ(vf.size(), sizeof(BITMAPINFOHEADER));
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(vf.data());
    EXPECT_EQ(bih->biWidth, 64);
    EXPECT_EQ(bih->biHeight, 48);
    EXPECT_EQ(bih->biBitCount, 24);
    EXPECT_EQ(bih->biCompression, FourccOf("MJPG"));
    // The size is that of an uncompressed 24-bit picture, 64 * 3 * 48 = 9216 bytes, not that of
    // any compressed sample.
    EXPECT_EQ(bih->biSizeImage, 64u * 3 * 48);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CVfwReader::Read(v, positions[i], 1), video[i]) << "video sample " << positions[i];
        EXPECT_EQ(CVfwReader::IsKey(v, positions[i]), keys[i]) << "key flag of " << positions[i];
    }
    // A skipped position counts in the stream's length but holds no data.
    EXPECT_TRUE(CVfwReader::Read(v, 2, 1).empty());
    EXPECT_EQ(ai.fccType, streamtypeAUDIO);
    EXPECT_EQ(ai.dwScale, 1u);
    EXPECT_EQ(ai.dwRate, 16000u);
    // Sound is counted in samples, 1600 + 800, and the sample size of 2 checked next turns that
    // into bytes.
    EXPECT_EQ(ai.dwLength, 2400u);
    EXPECT_EQ(ai.dwSampleSize, 2u);
    std::vector<BYTE> af = CVfwReader::Format(a);
    ASSERT_EQ(af.size(), 18u);
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(af.data());
    EXPECT_EQ(wf->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf->nChannels, 1);
    EXPECT_EQ(wf->nSamplesPerSec, 16000u);
    EXPECT_EQ(wf->nAvgBytesPerSec, 32000u);
    EXPECT_EQ(wf->nBlockAlign, 2);
    EXPECT_EQ(wf->wBitsPerSample, 16);
    EXPECT_EQ(wf->cbSize, 18);
    // One read spans both written blocks, so the second must follow the first directly, at byte
    // 3200.
    std::vector<BYTE> all = CVfwReader::Read(a, 0, 2400);
    ASSERT_EQ(all.size(), 4800u);
    EXPECT_EQ(memcmp(all.data(), sound1.data(), 3200), 0);
    EXPECT_EQ(memcmp(all.data() + 3200, sound2.data(), 1600), 0);

    CAviExpectation expect(c.name);
    std::vector<std::pair<std::string, std::string>> videoFields = {
        {"codec_type", "video"}, {"codec_tag_string", "MJPG"}, {"width", "64"}, {"height", "48"},
        {"time_base", "33333/1000000"}};
    std::vector<std::pair<std::string, std::string>> soundFields = {
        {"codec_type", "audio"}, {"codec_name", "pcm_s16le"}, {"sample_rate", "16000"}, {"channels", "1"}};
    expect.Stream(c.videoFirst ? videoFields : soundFields);
    expect.Stream(c.videoFirst ? soundFields : videoFields);
    // Only the three written samples are expected as packets; positions 2 and 3 get none.
    for (int i = 0; i < 3; ++i)
        expect.AddPacket(videoIndex, positions[i], video[i].data(), static_cast<int>(video[i].size()), keys[i]);
    std::vector<short> pcm = sound1;
    pcm.insert(pcm.end(), sound2.begin(), sound2.end());
    expect.Pcm(pcm);
    expect.Save();
}

INSTANTIATE_TEST_SUITE_P(Order, AviFileOrder,
                         ::testing::Values(StreamOrderCase{"file_video_first", true},
                                           StreamOrderCase{"file_sound_first", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that would carry the file past its limit is refused and the file
// stays whole and readable; the limit counts skipped positions too.
TEST(AviFile, SizeLimitRefusesAndKeepsTheFile) {
    std::wstring path = AviOutPath("file_limit.avi");
    // The limit is static and outlives this writer, so it is saved here and put back once the file
    // is closed.
    LONGLONG saved = CAviWriter::MaxFileBytes();
    std::vector<BYTE> sample = Payload(1000, 5);
    {
        CAviWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str()));
        ASSERT_TRUE(writer.AddVideoStream(FourccOf("MJPG"), 16, 16, 25));
        ASSERT_TRUE(writer.WriteVideo(sample.data(), 1000, TRUE, 0));
        // The limit leaves room for exactly one more 1000-byte sample at position 1, so the writes
        // below test the boundary itself.
        CAviWriter::SetMaxFileBytes(writer.GetFileBytes() + writer.VideoCost(1, 1000));
        // The last position is 0, so a sample at 3 also pays for empty chunks at 1 and 2.
        EXPECT_EQ(writer.VideoCost(3, 1000), 2 * CAviWriter::ChunkCost(0) + CAviWriter::ChunkCost(1000));
        EXPECT_FALSE(writer.WriteVideo(sample.data(), 1000, TRUE, 3));
        // The refused write must not have advanced the position, or 1 would count as taken. This
        // sample fills the file exactly to the limit, which is still allowed.
        EXPECT_TRUE(writer.WriteVideo(sample.data(), 1000, TRUE, 1));
        // With no room left, even two bytes are refused.
        EXPECT_FALSE(writer.WriteVideo(sample.data(), 2, TRUE, 2));
        // Read before closing and compared with the size on disk afterwards, so the running count
        // must already include whatever closing adds.
        LONGLONG expected = writer.GetFileBytes();
        writer.Close();
        CAviWriter::SetMaxFileBytes(saved);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(static_cast<LONGLONG>(data.nFileSizeLow), expected);
    }
    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM v = reader.Stream(0);
    ASSERT_TRUE(v);
    // The refused samples at positions 3 and 2 left no trace in the length.
    EXPECT_EQ(CVfwReader::Info(v).dwLength, 2u);
    EXPECT_EQ(CVfwReader::Read(v, 1, 1), sample);
}

TEST(AviFile, CreateFailsForAFolderThatDoesNotExist) {
    CAviWriter writer;
    EXPECT_FALSE(writer.Create(AviOutPath("no_such_folder\\x.avi").c_str()));
    EXPECT_FALSE(writer.IsOpen());
    // Without an open file no stream can be added.
    EXPECT_FALSE(writer.AddSoundStream(16000));
    EXPECT_FALSE(writer.Create(nullptr));
}

}  // namespace
