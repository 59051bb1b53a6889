// End to end from the test recording server: message-14 frames with JPEG
// pictures for four cameras arrive over a loopback video link and go through
// each camera's intake, decoded by the sample Motion JPEG plug-in, into each
// camera's frame buffer.
#include <gtest/gtest.h>

#include "engine/media/codec_registry.h"

#include "intake_fixture.h"
#include "jpeg_pattern.h"
#include "mjpeg_plugin.h"
#include "test_allocator.h"
#include "test_server_client.h"
#include "video_link_reader.h"

namespace {

constexpr int kCameras = 4;

void FailTest(const std::string& text) {
    ADD_FAILURE() << text;
}

// Gives 40, 70, 100 and 130, a different level for each camera, so a picture that ends up with the
// wrong camera doesn't match.
BYTE Background(int camera) {
    return static_cast<BYTE>(40 + 30 * camera);
}

// A picture travels from SendPicture through the director to the server, over the video link to
// the reader, and from its callback into the intake of that camera. Decoding ends in the camera's
// buffer and notifiers, where the test waits for it.
class LiveStream : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA wsa;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
        ASSERT_TRUE(plugin.Load());
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
        pool.Start();
        for (int i = 0; i < kCameras; ++i) {
            cameras[i].reset(new CCameraParts(i));
            // The intake keeps pointers to the notifiers and buffer inside the camera parts, so
            // the parts must be created before it and outlive it.
            intakes[i].reset(new CVideoProcess(cameras[i]->Target(), &pool, &allocator));
        }
        director.m_fail = FailTest;
        director.m_pump = false;
        ASSERT_TRUE(director.Connect()) << director.LastError();
        ASSERT_TRUE(reader.Connect(director.VideoPort()));
        // Static, so the link number keeps counting if more than one test in the process opens a
        // link.
        static int links = 0;
        link = director.WaitLink("video", ++links);
        encoder = plugin.Factory()->CreateEncoder(2, 704, 576);
        ASSERT_NE(nullptr, encoder);
        encoder->SetQualityA(85);
    }
    void TearDown() override {
        // The reader stops first because its callback calls into the intakes. These go next,
        // before the camera parts they point to.
        reader.Stop();
        for (int i = 0; i < kCameras; ++i) {
            intakes[i].reset();
            cameras[i].reset();
        }
        pool.Stop();
        // TearDown also runs after a failed assertion in SetUp, when the encoder may not have been
        // created.
        if (encoder)
            encoder->Release();
        ClearVideoCodecTable();
        // Counted only after the intakes and buffers are gone, so a frame still in use here was
        // never given back.
        EXPECT_EQ(0, allocator.GetInUseCount());
        WSACleanup();
    }

    // Sends one live frame for `camera` through the server: codec 0 sends the
    // bare JFIF picture, codec 2 puts the 8-byte header before it.
    void SendPicture(int camera, int codec, const std::vector<BYTE>& jpeg, int width, int height,
                     unsigned flags = 0x11) {
        std::vector<BYTE> video = codec ? HeaderedPayload(codec, width, height, 0, jpeg) : jpeg;
        std::vector<BYTE> message = LiveMessage(flags, video);
        // LiveMessage leaves byte 14 at zero, so the camera number has to be filled in here.
        message[14] = static_cast<BYTE>(camera);
        director.Call("send " + std::to_string(link) + " 14 " + HexOf(message.data(), message.size()));
    }

    // The camera's buffer holds a width x height picture of frame `frame`.
    void ExpectPicture(int camera, int width, int height, int frame) {
        IFrame* stored = nullptr;
        cameras[camera]->buffer.GetFrame(&stored);
        ASSERT_NE(nullptr, stored) << "camera " << camera;
        EXPECT_EQ(width, stored->GetMeta()->GetWidth()) << "camera " << camera;
        EXPECT_EQ(height, stored->GetMeta()->GetHeight()) << "camera " << camera;
        EXPECT_EQ(camera, stored->GetMeta()->GetChannel());
        BYTE* planes[3];
        int pitches[3];
        ASSERT_TRUE(GetFramePlanes(stored, planes));
        GetFramePitches(stored, pitches);
        // PatternMismatch gives an empty string on a match. The expected pattern is rebuilt from
        // the same size, frame number and background that were sent.
        EXPECT_EQ("", PatternMismatch(CPattern(width, height, frame, Background(camera)), planes, pitches))
            << "camera " << camera;
        stored->Release();
    }

    CMjpegPlugin plugin;
    CTestAllocator allocator;
    CTaskThreadPool pool{nullptr, 4, 20000};
    std::unique_ptr<CCameraParts> cameras[kCameras];
    std::unique_ptr<CVideoProcess> intakes[kCameras];
    TestServerDirector director;
    CVideoLinkReader reader{[this](int camera, const BYTE* payload, int length) {
        // Drops payloads for camera numbers outside the array, and those for a camera without an
        // intake.
        if (camera >= 0 && camera < kCameras && intakes[camera])
            intakes[camera]->OnLiveFrame(payload, length);
    }};
    int link = 0;
    VVideoEncoder* encoder = nullptr;
};

TEST_F(LiveStream, FourCamerasGetTheirPicturesSizeChangesAndTexts) {
    struct Stream { int codec, width, height; } streams[kCameras] = {
        {0, 352, 288}, {2, 704, 576}, {2, 176, 144}, {0, 320, 240},
    };
    for (int frame = 0; frame < 3; ++frame) {
        // The cameras take turns on the one link, mixing bare and headered pictures of four sizes,
        // so the streams have to be kept apart.
        for (int c = 0; c < kCameras; ++c) {
            CPattern picture(streams[c].width, streams[c].height, frame, Background(c));
            SendPicture(c, streams[c].codec, picture.Jpeg(encoder), streams[c].width, streams[c].height);
        }
    }
    for (int c = 0; c < kCameras; ++c) {
        // Recorder counts add up over the whole test. Later waits therefore ask for 5 on camera 1
        // (3 + 2), and after the status text for 6 there and 4 on the others.
        ASSERT_TRUE(cameras[c]->decoded.WaitFor(3)) << "camera " << c;
        ExpectPicture(c, streams[c].width, streams[c].height, 2);
    }

    // Camera 1 goes to 352 x 288 mid-stream.
    for (int frame = 3; frame < 5; ++frame)
        SendPicture(1, 2, CPattern(352, 288, frame, Background(1)).Jpeg(encoder), 352, 288);
    ASSERT_TRUE(cameras[1]->decoded.WaitFor(5));
    ExpectPicture(1, 352, 288, 4);

    // The engine's status texts reach every buffer as text frames.
    for (int c = 0; c < kCameras; ++c)
        intakes[c]->PostStatusText(0, "Connection lost");
    for (int c = 0; c < kCameras; ++c) {
        ASSERT_TRUE(cameras[c]->decoded.WaitFor(c == 1 ? 6 : 4));
        // The text pointer comes from the buffer, so the lock is held until the comparison is
        // done.
        cameras[c]->buffer.LockRead();
        const WCHAR* text = cameras[c]->buffer.GetText();
        EXPECT_TRUE(text && wcscmp(text, L"[ Connection lost ]") == 0) << "camera " << c;
        cameras[c]->buffer.Unlock();
    }

    // A corrupt picture for camera 3: an empty buffer and a decoded
    // notification without a frame; the others keep going.
    std::vector<BYTE> jpeg = CPattern(320, 240, 7, Background(3)).Jpeg(encoder);
    // Overwrites the second half but spares the last two bytes, where a JPEG normally has its end
    // marker. The start stays intact, so the damage sits in the picture data.
    for (size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i)
        jpeg[i] = static_cast<BYTE>(i * 131);
    SendPicture(3, 0, jpeg, 320, 240);
    SendPicture(2, 2, CPattern(176, 144, 8, Background(2)).Jpeg(encoder), 176, 144);
    // The fifth delivery for both cameras: three pictures, the status text and the frame just
    // sent.
    ASSERT_TRUE(cameras[3]->decoded.WaitFor(5));
    ASSERT_TRUE(cameras[2]->decoded.WaitFor(5));
    // The recorder keeps type -1 when it is handed a null frame.
    EXPECT_EQ(-1, cameras[3]->decoded.Deliveries()[4].type);
    // The junk pointer shows that GetFrame itself stores null when the buffer is empty.
    IFrame* stored = reinterpret_cast<IFrame*>(static_cast<UINT_PTR>(0xdeadbeef));
    cameras[3]->buffer.GetFrame(&stored);
    EXPECT_EQ(nullptr, stored);
    ExpectPicture(2, 176, 144, 8);
    // Three pictures, the status text and the corrupt frame make 5: reception is announced whether
    // or not decoding succeeds.
    EXPECT_EQ(5u, cameras[3]->received.Count()) << "the corrupt frame was announced as received";
}

}  // namespace
