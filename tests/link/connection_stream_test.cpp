// Per-camera stream mode (mode flags bit 3): one stream connection per
// present camera, its login and messages, its 1-s keep-alive and 5-s
// replacement, and failures that stay with the camera.
#include "engine/camera/appc_core_video_camera.h"
#include "engine/server/appc_connection_parts.h"
#include "server_link_fixture.h"

namespace {

class StreamTest : public ServerLinkTest {
protected:
    void StartStreams() {
        // What the server connection posts once the state is connected.
        ASSERT_TRUE(PostThreadMessageA(video->m_nThreadID, kSocketStartStreams, 0, 0));
    }
    int StreamLink(int camera, int ms = 10000) {
        return director.CallInt("wait-stream " + std::to_string(camera) + " 1 " + std::to_string(ms) + " " +
                                std::to_string(firstNewLink - 1));
    }
    int TestVideoLinks() {
        std::string reply;
        std::vector<std::string> lines;
        director.Try("links", &reply, &lines);
        int count = 0;
        for (const std::string& l : lines) {
            int id = 0;
            char kind[32] = {};
            if (sscanf(l.c_str(), "link %d %31s", &id, kind) == 2 && id >= firstNewLink && std::string(kind) == "video")
                ++count;
        }
        return count;
    }
};

TEST_F(StreamTest, OneConnectionPerPresentCameraWithItsMessages) {
    params.modeFlags = 8;
    PlainLogins("live=0x5");
    StartConnected();
    state.GetParts().GetCamera(0)->GetState().SetActive(1, TRUE);   // its views want its video
    StartStreams();
    const int s0 = StreamLink(0), s2 = StreamLink(2);
    struct Expect { int link; int camera; const char* active; } streams[] = {{s0, 0, "1"}, {s2, 2, "0"}};
    for (const Expect& e : streams) {
        SCOPED_TRACE("camera " + std::to_string(e.camera));
        std::vector<ServerRecord> records = Records(e.link);
        ASSERT_GE(records.size(), 4u);
        EXPECT_EQ(3, records[0].type);
        EXPECT_EQ(std::string(122, '0'), records[0].hex);
        EXPECT_EQ("operator", DecodedField(Decode(e.link, 1), "user"));
        EXPECT_EQ("128", DecodedField(Decode(e.link, 1), "flags")) << "mode flags 8 give 0x80";
        EXPECT_EQ(11, records[2].type);
        EXPECT_EQ("01000000", records[2].hex);
        std::string cameraActive = Decode(e.link, 3);
        EXPECT_EQ("40", DecodedField(cameraActive, "type"));
        EXPECT_EQ(std::to_string(e.camera), DecodedField(cameraActive, "camera"));
        EXPECT_EQ(e.active, DecodedField(cameraActive, "active"));
        ASSERT_TRUE(WaitUntil([&] { return reports.Camera(e.camera).streamState == 2; }));
    }
    EXPECT_EQ(0, reports.Camera(1).streamState) << "no stream for a camera that is not present";

    // A camera's own queue goes to its own stream connection.
    state.GetCameraQueue(2)->Queue(45, "\x02\0\0\0\x32\0\0\0\0\0\0\0\0\0\0\0", 16);
    WaitMessages(s2, 45, 1);
    EXPECT_TRUE(RecordsOfType(s0, 45).empty());
    // A frame on a stream connection belongs to its camera, whatever its camera byte.
    SendMsg(s2, "MsgVideoFrame camera=9 flags=0x10 tail=00");
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(2).liveFrames == 1; }));
    EXPECT_EQ(0, reports.Camera(9).liveFrames);

    // A second start makes no new slots.
    StartStreams();
    Sleep(2500);
    EXPECT_EQ(3, TestVideoLinks()) << "the video link and one stream link per present camera";

    Stop();
    EXPECT_EQ("peer", director.Call("wait-closed " + std::to_string(s0)));
    EXPECT_EQ("peer", director.Call("wait-closed " + std::to_string(s2)));
    EXPECT_EQ(0, reports.Camera(0).streamState);
    EXPECT_EQ(0, reports.Camera(2).streamState);
}

TEST_F(StreamTest, ASilentStreamGetsKeepAlivesAndIsReplacedAfter5Seconds) {
    params.modeFlags = 8;
    PlainLogins("live=0x1");
    StartConnected();
    const int v = VideoLink(), c = ControlLink();
    director.Call("chatter " + std::to_string(v) + " 1000 999");   // the main links stay fresh
    director.Call("chatter " + std::to_string(c) + " 1000 999");
    StartStreams();
    const int s1 = StreamLink(0);
    WaitMessages(s1, 40, 1);
    WaitMessages(s1, 10, 1, 6000);
    director.Call("wait-closed " + std::to_string(s1) + " 10000");
    const int s2 = director.CallInt("wait-stream 0 1 6000 " + std::to_string(s1));
    EXPECT_GT(s2, s1);

    std::vector<ServerRecord> records = Records(s1);
    ASSERT_GE(records.size(), 5u);
    const double loggedIn = records[1].timeMs;   // the login reply answered the credentials
    const ServerRecord& keepAlive = RecordsOfType(s1, 10)[0];
    EXPECT_EQ("00", keepAlive.hex);
    EXPECT_GE(keepAlive.timeMs - loggedIn, 1000.0) << "a keep-alive only after more than 1 s of silence";
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
    EXPECT_EQ(0, status().GetError());
    director.Call("chatter " + std::to_string(v) + " off");
    director.Call("chatter " + std::to_string(c) + " off");
}

TEST_F(StreamTest, AnyMessageKeepsAStreamFromBeingSilent) {
    params.modeFlags = 8;
    PlainLogins("live=0x8");
    StartConnected();
    StartStreams();
    const int s = StreamLink(3);
    WaitMessages(s, 40, 1);
    director.Call("chatter " + std::to_string(s) + " 700 999");   // a message the stream ignores
    Sleep(6500);
    director.Call("chatter " + std::to_string(s) + " off");
    EXPECT_TRUE(RecordsOfType(s, 10).empty()) << "no keep-alive while messages arrive";
    EXPECT_EQ(2, TestVideoLinks()) << "the stream connection was not replaced";
    EXPECT_EQ(2, reports.Camera(3).streamState);
}

TEST_F(StreamTest, ARefusedStreamLoginTouchesOnlyItsCamera) {
    params.modeFlags = 8;
    PlainLogins("live=0x2");
    // The first video link of this test is the video connection; every later
    // one is a stream connection: refuse those.
    director.Call("login-nth video " + std::to_string(ServerNth("video", 2)) + "+ refuse result=2");
    StartConnected();
    StartStreams();
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(1).streamState == 3; }, 8000))
        << "got stream state " << reports.Camera(1).streamState << ", expected 3";
    Link("video", 3);   // the video thread tries again
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
    EXPECT_EQ(0, status().GetError()) << "a stream's failure never fails the server connection";
}

}  // namespace
