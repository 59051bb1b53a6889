// The AVI writer facade: settings, file names and the file sink, rolling
// files, waiting for key frames, the allocator clean-up, the channel and
// enable rules, and frames the writer refuses.
#include <gtest/gtest.h>

#include "avi_frames.h"
#include "avi_test_util.h"
#include "client/avi/avi_writer.h"

namespace {

// Runs the AVI writer through its interface and reads the resulting files back through Video for
// Windows. A test sets options, starts a recording on a path, writes frames and then stops or
// starts again. The sink keeps the name of each file the writer announces, so its list tells how
// often a recording rolled into a new file. Options count from the next start, so they are set
// before it. TearDown releases the writer and then checks that no reference to the sink or
// allocator and no frame is left over.
class AviFacade : public AviTest {
protected:
    void SetUp() override {
        writer = NewWriter();
        ASSERT_TRUE(writer);
        writer->SetFileSink(&sink);
    }
    void TearDown() override {
        // Released first, since the counts below are back at their starting values only after the
        // writer has let go. It is null if SetUp could not make one.
        if (writer)
            writer->Release();
        EXPECT_EQ(sink.refs, 1) << "the writer's sink reference";
        EXPECT_EQ(allocator.refs, 1) << "the writer's allocator references";
        EXPECT_EQ(allocator.GetInUseCount(), 0) << "frames left in use";
    }
    // A fresh path in the output folder, with no file of its names left.
    std::wstring Fresh(const std::string& base, const char* extension = ".avi") {
        // Covers the plain name and 01 to 03, which is more than a test here rolls through. A file
        // left from an earlier run would spoil the check that names are told before files exist.
        for (int i = 0; i < 4; ++i) {
            std::wstring name;
            // Takes the names from the writer's own naming function, so that what is deleted is
            // what the writer would make.
            CAviFrameWriterEx::FileNameOf(AviOutPath(base + extension), i, &name);
            DeleteFileW(name.c_str());
        }
        return AviOutPath(base + extension);
    }
    std::string NameA(const std::wstring& path, int index) {
        std::wstring name;
        CAviFrameWriterEx::FileNameOf(path, index, &name);
        // Narrows character by character, which is right for plain ASCII paths only.
        return std::string(name.begin(), name.end());
    }

    IAviFrameWriterEx* writer = nullptr;
    CRecordingSink sink;
};

TEST_F(AviFacade, DefaultsAndSetterClamps) {
    // -1 stands for any channel, as the table of channels further down shows.
    EXPECT_EQ(writer->GetAudioChannel(), -1);
    EXPECT_EQ(writer->GetVideoChannel(), -1);
    EXPECT_FALSE(writer->GetAudioEnabled());
    EXPECT_TRUE(writer->GetVideoEnabled());
    EXPECT_EQ(writer->GetFrameRate(), 25);
    // In milliseconds. At 25 frames a second a position is 40 ms, and 300 / 40 = 7.5 is cut to 7,
    // the position where the first frame of a file lands in the tests below.
    EXPECT_EQ(writer->GetVideoShift(), 300);
    EXPECT_TRUE(writer->GetWaitKeyFrame());
    EXPECT_FALSE(writer->GetReencode());
    EXPECT_EQ(writer->GetQuality(), 90);
    EXPECT_EQ(writer->GetWidth(), 0);
    EXPECT_EQ(writer->GetHeight(), 0);
    EXPECT_TRUE(writer->GetCaptionEnabled());
    EXPECT_EQ(writer->GetMaxGap(), 2);
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_EQ(writer->GetBytesWritten(), 0);

    // Frame rates below 1 become 1 and quality is held within 0 to 100. The other values are
    // stored as given, even negative ones, so whoever uses them has to cope with that.
    struct Case {
        void (STDMETHODCALLTYPE IAviFrameWriterEx::*set)(LONG);
        LONG (STDMETHODCALLTYPE IAviFrameWriterEx::*get)();
        LONG value, stored;
    } cases[] = {
        {&IAviFrameWriterEx::SetFrameRate, &IAviFrameWriterEx::GetFrameRate, 0, 1},
        {&IAviFrameWriterEx::SetFrameRate, &IAviFrameWriterEx::GetFrameRate, -5, 1},
        {&IAviFrameWriterEx::SetFrameRate, &IAviFrameWriterEx::GetFrameRate, 30, 30},
        {&IAviFrameWriterEx::SetQuality, &IAviFrameWriterEx::GetQuality, 150, 100},
        {&IAviFrameWriterEx::SetQuality, &IAviFrameWriterEx::GetQuality, -1, 0},
        {&IAviFrameWriterEx::SetQuality, &IAviFrameWriterEx::GetQuality, 55, 55},
        {&IAviFrameWriterEx::SetAudioChannel, &IAviFrameWriterEx::GetAudioChannel, 7, 7},
        {&IAviFrameWriterEx::SetVideoChannel, &IAviFrameWriterEx::GetVideoChannel, 3, 3},
        {&IAviFrameWriterEx::SetVideoShift, &IAviFrameWriterEx::GetVideoShift, -40, -40},
        {&IAviFrameWriterEx::SetWidth, &IAviFrameWriterEx::GetWidth, 351, 351},
        {&IAviFrameWriterEx::SetHeight, &IAviFrameWriterEx::GetHeight, -2, -2},
        {&IAviFrameWriterEx::SetMaxGap, &IAviFrameWriterEx::GetMaxGap, 0, 0},
    };
    for (const Case& c : cases) {
        (writer->*c.set)(c.value);
        EXPECT_EQ((writer->*c.get)(), c.stored) << "set " << c.value;
    }
}

TEST_F(AviFacade, CaptionText) {
    writer->GetCaptionText(nullptr);   // nothing happens
    // The sentinel shows that even an empty text is written out as a string of its own, which the
    // caller frees.
    BSTR text = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    writer->GetCaptionText(&text);
    ASSERT_NE(text, reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel)));
    EXPECT_STREQ(text, L"");
    SysFreeString(text);
    writer->SetCaptionText(L"Entrance north");
    writer->GetCaptionText(&text);
    EXPECT_STREQ(text, L"Entrance north");
    SysFreeString(text);
    // Null clears the text, and reading it afterwards gives an empty string, not null.
    writer->SetCaptionText(nullptr);
    writer->GetCaptionText(&text);
    EXPECT_STREQ(text, L"");
    SysFreeString(text);
}

// Names of a recording and the sink, told each name before the file exists.
TEST_F(AviFacade, FileNamesAndTheSinkFirst) {
    // Index 0 keeps the plain name. From 1 on the number goes in before the extension with at
    // least two digits, so 2 gives cam02 and 100 gives cam100. A path without an extension gets
    // .avi.
    struct Case {
        const wchar_t* path;
        int index;
        const wchar_t* name;
    } cases[] = {
        {L"D:\\rec\\cam.avi", 0, L"D:\\rec\\cam.avi"},  {L"D:\\rec\\cam.avi", 1, L"D:\\rec\\cam01.avi"},
        {L"D:\\rec\\cam.avi", 2, L"D:\\rec\\cam02.avi"}, {L"D:\\rec\\cam.avi", 100, L"D:\\rec\\cam100.avi"},
        {L"D:\\rec\\cam", 0, L"D:\\rec\\cam.avi"},      {L"D:\\rec\\cam", 1, L"D:\\rec\\cam01.avi"},
        {L"rel/cam.x", 3, L"rel/cam03.x"},
    };
    for (const Case& c : cases) {
        std::wstring name;
        ASSERT_TRUE(CAviFrameWriterEx::FileNameOf(c.path, c.index, &name));
        EXPECT_EQ(name, c.name);
    }

    // An empty extension, so that a real recording also goes through the rule that adds .avi.
    std::wstring path = Fresh("names", "");
    ASSERT_TRUE(writer->Start(path.c_str()));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    // The width goes from 64 to 80, which one file cannot hold, so this frame opens the second.
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 80, 48, kT0 + 40 * kMs)));
    writer->Stop();
    ASSERT_EQ(sink.names.size(), 2u);
    EXPECT_EQ(sink.names[0], NameA(path, 0));
    EXPECT_EQ(sink.names[1], NameA(path, 1));
    EXPECT_NE(sink.names[1].find("\\names01.avi"), std::string::npos) << sink.names[1];
    // The sink looks for the file at the moment it is told the name, and must not find it yet.
    EXPECT_FALSE(sink.existed[0]);
    EXPECT_FALSE(sink.existed[1]);
    EXPECT_TRUE(sink.zeros);
    EXPECT_EQ(sink.queries, 0) << "the library asks the sink for no IID";
    EXPECT_TRUE(FileExists(path + L".avi"));
    EXPECT_TRUE(FileExists(path + L"01.avi"));
}

// A name part beyond the split's limits: nothing made, no sink call.
TEST_F(AviFacade, PathTooLongMakesNothing) {
    std::wstring path = AviOutPath(std::string(300, 'n') + ".avi");
    EXPECT_FALSE(writer->Start(path.c_str()));
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_TRUE(sink.names.empty());
    // A start that failed leaves no recording, so the frame is refused and not dropped with
    // success.
    EXPECT_FALSE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    AVI_WRITER_SETTINGS s = DefaultAviWriterSettings();
    // A null path or null settings are refused before a name is told to the sink.
    EXPECT_FALSE(writer->StartEx(nullptr, &s));
    EXPECT_FALSE(writer->StartEx(AviOutPath("x.avi").c_str(), nullptr));
    EXPECT_TRUE(sink.names.empty());
}

// A recording that changes from 640 x 480 to 704 x 576 goes on in cam01.avi.
TEST_F(AviFacade, NewSizeRollsIntoTheNextFile) {
    std::wstring path = Fresh("cam");
    ASSERT_TRUE(writer->Start(path.c_str()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 640, 480, kT0 + i * 40 * kMs)));
    // Kept in a FramePtr because the same frame is asked about, written and asked about again.
    FramePtr bigger(MakeMjpeg(&allocator, 704, 576, kT0 + 120 * kMs));
    // IsCompatible tells beforehand whether a frame would roll the file, and opens nothing itself.
    // A null frame fits any file.
    EXPECT_FALSE(writer->IsCompatible(bigger.get()));
    EXPECT_TRUE(writer->IsCompatible(nullptr));
    ASSERT_TRUE(writer->WriteFrame(bigger.get()));
    // The write has moved on to a file of 704 x 576, so the same frame now fits.
    EXPECT_TRUE(writer->IsCompatible(bigger.get()));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 704, 576, kT0 + 160 * kMs)));
    writer->Stop();
    ASSERT_EQ(sink.names.size(), 2u);
    const std::pair<int, int> sizes[] = {{640, 480}, {704, 576}};
    // 300 ms at 25 frames/s is position 7; the next file's timeline starts
    // at its own first frame.
    const DWORD lengths[] = {7 + 3, 7 + 2};
    for (int i = 0; i < 2; ++i) {
        std::string name = NameA(path, i);
        CVfwReader reader(std::wstring(name.begin(), name.end()));
        ASSERT_TRUE(reader.IsOpen()) << name;
        PAVISTREAM v = reader.Stream(0);
        ASSERT_TRUE(v);
        AVISTREAMINFOW info = CVfwReader::Info(v);
        EXPECT_EQ(info.rcFrame.right, sizes[i].first) << name;
        EXPECT_EQ(info.rcFrame.bottom, sizes[i].second) << name;
        // The lead of 7 positions counts in each file, so three frames give 10 and two give 9.
        EXPECT_EQ(info.dwLength, lengths[i]) << name;
    }
}

// Dependent frames before the first key frame of each file are dropped.
TEST_F(AviFacade, WaitKeyFrame) {
    std::wstring path = Fresh("waitkey");
    ASSERT_TRUE(writer->Start(path.c_str()));
    // A frame dropped while waiting is still a success for the caller; only the byte count shows
    // that nothing was stored.
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0, FRAME_TYPE_VIDEO_DEPENDENT)));
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 40 * kMs, FRAME_TYPE_VIDEO_DEPENDENT2)));
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 80 * kMs, FRAME_TYPE_VIDEO_KEY)));
    LONGLONG afterKey = writer->GetBytesWritten();
    EXPECT_GT(afterKey, 0);
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 120 * kMs, FRAME_TYPE_VIDEO_DEPENDENT)));
    EXPECT_GT(writer->GetBytesWritten(), afterKey);
    // The next file (a new size) waits again.
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 80, 48, kT0 + 160 * kMs, FRAME_TYPE_VIDEO_DEPENDENT)));
    // The new size opens its file at once, although the frame that caused it is dropped, so there
    // are two names and still 0 bytes.
    EXPECT_EQ(sink.names.size(), 2u);
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    EXPECT_TRUE(Write(writer, MakePicture(&allocator, 80, 48, kT0 + 200 * kMs, 1)));   // a picture is a key
    EXPECT_GT(writer->GetBytesWritten(), 0);

    // A key frame the settings keep out (another channel) does not end the
    // wait for the recorded channel.
    writer->SetVideoChannel(3);
    // Naming a channel takes its video even with video disabled, so channel 3 is recorded and all
    // others stay out.
    writer->SetVideoEnabled(FALSE);
    ASSERT_TRUE(writer->Start(Fresh("waitkey_channel").c_str()));
    // The key frame of channel 4 is kept out. Had it ended the wait, the dependent frame of
    // channel 3 after it would be stored and the bytes would not be 0.
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0, FRAME_TYPE_VIDEO_KEY, 4)));
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 40 * kMs, FRAME_TYPE_VIDEO_DEPENDENT, 3)));
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 80 * kMs, FRAME_TYPE_VIDEO_KEY, 3)));
    EXPECT_GT(writer->GetBytesWritten(), 0);
    writer->SetVideoChannel(-1);
    writer->SetVideoEnabled(TRUE);

    // Without waiting, dependent frames are written at once.
    writer->SetWaitKeyFrame(FALSE);
    ASSERT_TRUE(writer->Start(Fresh("nowait").c_str()));
    // The same kind of frame that was dropped at the top of this test is now stored as the first
    // of its file.
    EXPECT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0, FRAME_TYPE_VIDEO_DEPENDENT)));
    EXPECT_GT(writer->GetBytesWritten(), 0);
}

// Clean-up of idle frames on the 102nd frame after a start and every 102nd.
TEST_F(AviFacade, CleanupOnThe102ndFrame) {
    ASSERT_TRUE(writer->Start(Fresh("cleanup").c_str()));
    // Null frames are accepted and counted although nothing is written, so the clean-up can be
    // reached without real pictures.
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(writer->WriteFrame(nullptr));
    EXPECT_EQ(allocator.cleanups, 0);
    ASSERT_TRUE(writer->WriteFrame(nullptr));
    EXPECT_EQ(allocator.cleanups, 1);
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(writer->WriteFrame(nullptr));
    EXPECT_EQ(allocator.cleanups, 1);
    // The second clean-up comes with frame 204, so the count begins again after the first.
    ASSERT_TRUE(writer->WriteFrame(nullptr));
    EXPECT_EQ(allocator.cleanups, 2);
    // A new start counts from 0 again.
    ASSERT_TRUE(writer->Start(Fresh("cleanup").c_str()));
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(writer->WriteFrame(nullptr));
    EXPECT_EQ(allocator.cleanups, 2);
}

// Start while recording closes the file and names from index 0 again; Stop
// leaves a whole file and no open one.
TEST_F(AviFacade, StartWhileRecordingAndStop) {
    std::wstring path = Fresh("restart");
    ASSERT_TRUE(writer->Start(path.c_str()));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 80, 48, kT0 + 40 * kMs)));   // restart01.avi
    // Start without a Stop before it: the open file is closed, and the names begin at index 0
    // again, over the files just made.
    ASSERT_TRUE(writer->Start(path.c_str()));
    EXPECT_TRUE(writer->IsOpen());
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    // A width of its own, 96, so that the check at the end can tell this recording's first file
    // from the earlier one of 64.
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 96, 48, kT0 + 80 * kMs)));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 120 * kMs)));   // restart01.avi anew
    // Two recordings with two files each, and a name that is used again is announced again.
    ASSERT_EQ(sink.names.size(), 4u);
    EXPECT_EQ(sink.names[2], NameA(path, 0));
    EXPECT_EQ(sink.names[3], NameA(path, 1));
    writer->Stop();
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    // With no recording open a real frame and a null one are both refused, whereas IsCompatible
    // still accepts null.
    EXPECT_FALSE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 160 * kMs)));
    EXPECT_FALSE(writer->WriteFrame(nullptr));
    EXPECT_TRUE(writer->IsCompatible(nullptr));
    writer->Stop();   // a second Stop does nothing
    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM v = reader.Stream(0);
    ASSERT_TRUE(v);
    // 96 and not 64: the second recording has replaced the file of the first.
    EXPECT_EQ(CVfwReader::Info(v).rcFrame.right, 96);
}

// Setters change the next recording; the one in progress keeps its own.
TEST_F(AviFacade, RecordingKeepsItsSettings) {
    std::wstring path = Fresh("kept");
    ASSERT_TRUE(writer->Start(path.c_str()));
    // If one of these three took effect at once, it would show below: no video stored, MP4V in
    // place of MJPG, or a scale of 200000 in place of 40000.
    writer->SetVideoEnabled(FALSE);
    writer->SetReencode(TRUE);
    writer->SetFrameRate(5);
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 40 * kMs)));
    EXPECT_EQ(sink.names.size(), 1u);
    writer->Stop();
    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM v = reader.Stream(0);
    ASSERT_TRUE(v);
    AVISTREAMINFOW info = CVfwReader::Info(v);
    EXPECT_EQ(info.fccHandler, FourccOf("MJPG"));
    // The scale is 1000000 divided by the frame rate, here the 25 that was set at the start.
    EXPECT_EQ(info.dwScale, 40000u);
    // The lead of 7 and two frames.
    EXPECT_EQ(info.dwLength, 9u);
}

// Which frames go in, by the enable flags and channels; frames that stay
// out roll nothing.
TEST_F(AviFacade, EnableAndChannelTable) {
    // Video goes in if its channel is named, or if any channel is allowed and video is enabled.
    // Sound always needs its enable flag; a named channel then narrows it down.
    struct Case {
        const char* what;
        BOOL videoEnabled;
        LONG videoChannel;
        BOOL audioEnabled;
        LONG audioChannel;
        int frameChannel;
        bool sound;
        bool written;
    } cases[] = {
        {"video, any channel", TRUE, -1, FALSE, -1, 5, false, true},
        {"video disabled, any channel", FALSE, -1, FALSE, -1, 5, false, false},
        {"video disabled, channel 3 named", FALSE, 3, FALSE, -1, 3, false, true},
        {"video disabled, channel 3, frame of 4", FALSE, 3, FALSE, -1, 4, false, false},
        {"video enabled, channel 3, frame of 4", TRUE, 3, FALSE, -1, 4, false, false},
        {"sound disabled", TRUE, -1, FALSE, 2, 2, true, false},
        {"sound, any channel", TRUE, -1, TRUE, -1, 6, true, true},
        {"sound, channel 2", TRUE, -1, TRUE, 2, 2, true, true},
        {"sound, channel 2, frame of 1", TRUE, -1, TRUE, 2, 1, true, false},
    };
    for (const Case& c : cases) {
        writer->SetVideoEnabled(c.videoEnabled);
        writer->SetVideoChannel(c.videoChannel);
        writer->SetAudioEnabled(c.audioEnabled);
        writer->SetAudioChannel(c.audioChannel);
        // The pictures here are dependent frames, and waiting for a key would drop them for a
        // reason the table does not test.
        writer->SetWaitKeyFrame(FALSE);
        ASSERT_TRUE(writer->Start(Fresh("channels").c_str()));
        // Taken after Start, which has already announced the first file, so one more name means
        // that the second frame rolled.
        size_t files = sink.names.size();
        // The frame, then one of another format on the same channel: a
        // frame that is not written must not roll the file either.
        for (int i = 0; i < 2; ++i) {
            // The second frame differs in sample rate, 8000 after 16000, or in width, 80 after 64,
            // and either one needs a new file.
            IFrame* frame = c.sound ? MakePcm(&allocator, ToneSamples(320, i), i ? 8000 : 16000, kT0 + i * 40 * kMs,
                                              c.frameChannel)
                                    : MakeMjpeg(&allocator, i ? 80 : 64, 48, kT0 + i * 40 * kMs,
                                                FRAME_TYPE_VIDEO_DEPENDENT, c.frameChannel);
            // A frame that the settings keep out still counts as a success.
            EXPECT_TRUE(Write(writer, frame)) << c.what;
        }
        EXPECT_EQ(writer->GetBytesWritten() > 0, c.written) << c.what;
        EXPECT_EQ(sink.names.size() - files, c.written ? 1u : 0u) << c.what;
    }
}

// Re-encoded pictures are compared by the size the encoder gives them:
// 854 x 480 is encoded as 848 x 480, a configured 351 x 287 as 352 x 288;
// each recording stays in one file.
TEST_F(AviFacade, ReencodedSizesStayInOneFile) {
    // The file sizes are multiples of 16: 854 comes down to 53 * 16 = 848, and 351 x 287 goes up
    // to 352 x 288. If frames were compared by their own or the configured size, they would never
    // match the file, and each one would open another.
    struct Case {
        const char* name;
        int frameWidth, frameHeight, width, height, fileWidth, fileHeight;
    } cases[] = {
        {"reencode_854", 854, 480, 0, 0, 848, 480},
        {"reencode_351", 640, 480, 351, 287, 352, 288},
        {"reencode_negative", 320, 240, -352, 288, 320, 240},   // scaled for two positive values only
    };
    for (const Case& c : cases) {
        writer->SetReencode(TRUE);
        writer->SetWidth(c.width);
        writer->SetHeight(c.height);
        std::wstring path = Fresh(c.name);
        size_t files = sink.names.size();
        ASSERT_TRUE(writer->Start(path.c_str()));
        for (int i = 0; i < 4; ++i) {
            // Alternates raw pictures and JPEGs. Both go through the encoder, so the change of
            // source format must not roll the file either.
            IFrame* frame = i % 2 ? MakePicture(&allocator, c.frameWidth, c.frameHeight, kT0 + i * 40 * kMs, i)
                                  : MakeMjpeg(&allocator, c.frameWidth, c.frameHeight, kT0 + i * 40 * kMs,
                                              FRAME_TYPE_VIDEO_KEY, 0, i);
            ASSERT_TRUE(Write(writer, frame)) << c.name << " frame " << i;
        }
        writer->Stop();
        EXPECT_EQ(sink.names.size() - files, 1u) << c.name;
        CVfwReader reader(path);
        ASSERT_TRUE(reader.IsOpen());
        PAVISTREAM v = reader.Stream(0);
        ASSERT_TRUE(v);
        AVISTREAMINFOW info = CVfwReader::Info(v);
        EXPECT_EQ(info.fccHandler, FourccOf("MP4V")) << c.name;
        EXPECT_EQ(info.rcFrame.right, c.fileWidth) << c.name;
        EXPECT_EQ(info.rcFrame.bottom, c.fileHeight) << c.name;
        // The lead of 7 and four frames, none lost when the source format changes.
        EXPECT_EQ(info.dwLength, 7u + 4u) << c.name;
    }
}

// Malformed frames are refused with 0 and the file stays readable.
TEST_F(AviFacade, MalformedFramesAreRefused) {
    std::wstring path = Fresh("malformed");
    // Without this the bad sound frames would be kept out by the settings and give success, and
    // would never reach the checks meant here.
    writer->SetAudioEnabled(TRUE);
    writer->SetWaitKeyFrame(FALSE);
    writer->SetMaxGap(0);   // a late frame keeps its whole distance
    ASSERT_TRUE(writer->Start(path.c_str()));
    // One good picture and one good block of sound first, so that each bad frame meets a file with
    // both streams in use.
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, ToneSamples(320, 1), 16000, kT0)));
    // The payloads are valid, so a refusal must come from the one field that a row spoils.
    std::vector<BYTE> jpeg = JpegOf(64, 48, 0);
    std::vector<short> tone = ToneSamples(320, 2);
    // 320 samples of 16 bits are 640 bytes, so a count of 321 or of 100 disagrees with the payload
    // and both are refused. The late picture lies 3000 days on: 3000 * 86400 * 25 is 6.48 billion
    // positions, past the 2.1 billion a signed 32-bit number holds.
    struct Case {
        const char* what;
        IFrame* frame;
    } cases[] = {
        {"width 0", MakeCompressed(&allocator, FRAME_CODEC_MJPEG, 1, 0, 48, kT0 + kMs, jpeg)},
        {"negative height", MakeCompressed(&allocator, FRAME_CODEC_MJPEG, 1, 64, -48, kT0 + kMs, jpeg)},
        {"no payload", CreateFrame(&allocator, 0, kT0 + kMs, FRAME_CODEC_MJPEG, 1, 64, 48, nullptr, 0, 0, 0, 0, 0)},
        {"negative time", MakeCompressed(&allocator, FRAME_CODEC_MJPEG, 1, 64, 48, -1, jpeg)},
        {"absurd time", MakeCompressed(&allocator, FRAME_CODEC_MJPEG, 1, 64, 48, 1LL << 62, jpeg)},
        {"position past 31 bits",
         MakeCompressed(&allocator, FRAME_CODEC_MJPEG, 1, 64, 48, kT0 + 3000LL * 86400 * 10000000, jpeg)},
        {"PCM count above its bytes",
         CreateFrame(&allocator, 0, kT0 + kMs, 0, FRAME_TYPE_PCM, 0, 0, tone.data(), 640, 0, 0, 16000, 321)},
        {"PCM count below its bytes",
         CreateFrame(&allocator, 0, kT0 + kMs, 0, FRAME_TYPE_PCM, 0, 0, tone.data(), 640, 0, 0, 16000, 100)},
        {"PCM negative count",
         CreateFrame(&allocator, 0, kT0 + kMs, 0, FRAME_TYPE_PCM, 0, 0, tone.data(), 640, 0, 0, 16000, -1)},
        {"PCM rate 0", CreateFrame(&allocator, 0, kT0 + kMs, 0, FRAME_TYPE_PCM, 0, 0, tone.data(), 640, 0, 0, 0, 320)},
        {"sound absurd time", MakePcm(&allocator, tone, 16000, 1LL << 62)},
    };
    for (const Case& c : cases) {
        // Making the frame has to work; it is the writer that must refuse it.
        ASSERT_TRUE(c.frame) << c.what;
        EXPECT_FALSE(Write(writer, c.frame)) << c.what;
    }
    EXPECT_EQ(sink.names.size(), 1u) << "a refused frame opens no file";
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0 + 40 * kMs)));
    // The first block lasts 320 / 16000 s = 20 ms, so this one starts just where that ended and no
    // silence is filled in.
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, tone, 16000, kT0 + 20 * kMs)));
    // A record frame rate of 0 is taken as 1 (the scale is never 0).
    AVI_WRITER_SETTINGS s = DefaultAviWriterSettings();
    s.frameRate = 0;
    std::wstring rate0 = Fresh("malformed_rate0");
    // Starting the second recording also closes the first, whose file is read back below.
    ASSERT_TRUE(writer->StartEx(rate0.c_str(), &s));
    ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 64, 48, kT0)));
    writer->Stop();

    CVfwReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    PAVISTREAM v = reader.Stream(0), a = reader.Stream(1);
    ASSERT_TRUE(v && a);
    // The refused frames took no positions: the good pictures are at 7 and 8, for a length of 9.
    EXPECT_EQ(CVfwReader::Info(v).dwLength, 7u + 2u);
    // Two blocks of 320 samples and nothing of the refused ones between them.
    EXPECT_EQ(CVfwReader::Info(a).dwLength, 640u);
    // Position 8 holds the picture written after the refusals, byte for byte.
    EXPECT_EQ(CVfwReader::Read(v, 8, 1), jpeg);
    CVfwReader reader0(rate0);
    ASSERT_TRUE(reader0.IsOpen());
    PAVISTREAM v0 = reader0.Stream(0);
    ASSERT_TRUE(v0);
    // Rate over scale is one frame a second; with a rate of 0 the scale could not be worked out at
    // all.
    EXPECT_EQ(CVfwReader::Info(v0).dwScale, 1000000u);
    EXPECT_EQ(CVfwReader::Info(v0).dwRate, 1000000u);
}

// The file size limit, lowered: a frame that would carry the file past it,
// gap filling included, opens the next file.
TEST_F(AviFacade, SizeLimitRollsIncludingGapFilling) {
    // The limit is static and so shared by all writers, which is why the old value is put back
    // before the files are checked.
    LONGLONG saved = CAviWriter::MaxFileBytes();
    CAviWriter::SetMaxFileBytes(200000);
    writer->SetAudioEnabled(TRUE);
    // No gap is shortened, so a late sound frame brings all the silence before it into the file.
    writer->SetMaxGap(0);
    writer->SetWaitKeyFrame(FALSE);
    std::wstring path = Fresh("limit");
    ASSERT_TRUE(writer->Start(path.c_str()));
    // 1600 samples at 16000 a second are 100 ms and 3200 bytes, so the first two blocks join
    // without a gap.
    std::vector<short> tone = ToneSamples(1600, 1);
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, tone, 16000, kT0)));
    ASSERT_TRUE(Write(writer, MakePcm(&allocator, tone, 16000, kT0 + 100 * kMs)));
    EXPECT_EQ(sink.names.size(), 1u);
    // 10 s later with every gap kept: 320 KB of silence would not fit.
    FramePtr late(MakePcm(&allocator, tone, 16000, kT0 + 10100 * kMs));
    // Sound ends at 200 ms and goes on at 10100 ms. Those 9.9 s at 32000 bytes a second are 316800
    // bytes of silence, more than the whole limit of 200000, though the frame itself would fit
    // easily.
    EXPECT_FALSE(writer->IsCompatible(late.get()));
    ASSERT_TRUE(writer->WriteFrame(late.get()));
    EXPECT_EQ(sink.names.size(), 2u);
    // The new file begins with this frame, so it holds its 3200 bytes and none of the silence.
    EXPECT_EQ(writer->GetBytesWritten(), 3200);
    // Dependent video past the limit rolls as well (and then waits for
    // nothing: waitKeyFrame is off).
    for (int i = 0; i < 80 && sink.names.size() == 2; ++i)
        ASSERT_TRUE(Write(writer, MakeMjpeg(&allocator, 320, 240, kT0 + 10100 * kMs + i * 40 * kMs,
                                            FRAME_TYPE_VIDEO_DEPENDENT)));
    // The loop stops at the roll or after 80 pictures, so a limit that did not work for video
    // would show here as two names and not as an endless loop.
    EXPECT_EQ(sink.names.size(), 3u);
    writer->Stop();
    CAviWriter::SetMaxFileBytes(saved);
    for (int i = 0; i < 3; ++i) {
        std::string name = NameA(path, i);
        // Looks at the size on disk, which takes in headers and index and not just the frame bytes
        // the writer counts.
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) << name;
        EXPECT_LE(data.nFileSizeLow, 200000u) << name;
        CVfwReader reader(std::wstring(name.begin(), name.end()));
        EXPECT_TRUE(reader.IsOpen()) << name;
    }
}

}  // namespace
