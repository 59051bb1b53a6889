// The cameras' messages as the test recording server receives them: a
// server connection's two socket threads (and, in per-camera stream mode,
// the stream connections) carry what the cameras queue.
#include "server_link_fixture.h"

#include "engine/camera/appc_core_video.h"
#include "engine/link/socket_threads.h"

namespace {

// The server connection as the cameras see it, over the fixture's status
// record and queues.
class CFixtureConnection : public ICoreConnection {
public:
    // Keeps references only, so the state, queues and parameters must outlive this object.
    CFixtureConnection(CAppcCoreConnectionState& state, CSocketVideoBuffer& video, CSocketControlBuffer& control,
                       ConnectParams& params)
        : m_state(state), m_video(video), m_control(control), m_params(params) {}

    ITarnServer* GetServer() override { return nullptr; }
    int GetProtocolVersion() override { return m_state.GetStatus().GetProtocolVersion(); }
    // Read through the reference at each call, so a test may set params.modeFlags after the link
    // has been built.
    int GetModeFlags() override { return m_params.modeFlags; }
    // Messages sent before the connection is up are dropped, not held back for later; the same
    // goes for SendControl.
    void SendVideo(int type, const void* data, int length) override {
        if (m_state.GetStatus().IsConnected())
            m_video.Queue(type, data, length);
    }
    void SendControl(int type, const void* data, int length) override {
        if (m_state.GetStatus().IsConnected())
            m_control.Queue(type, data, length);
    }
    // Has no check of the connected state: the camera's queue decides. Without a queue the message
    // is dropped.
    void SendStream(int camera, int type, const void* data, int length) override {
        if (CSocketVideoBuffer* queue = m_state.GetCameraQueue(camera))
            queue->Queue(type, data, length);
    }
    void SetArchiveCameraMask(DWORD) override {}

private:
    CAppcCoreConnectionState& m_state;
    CSocketVideoBuffer& m_video;
    CSocketControlBuffer& m_control;
    ConnectParams& m_params;
};

// Little-endian hex of 32-bit words, as the server shows payloads.
std::string Hex(std::initializer_list<uint32_t> words) {
    std::string out;
    char byte[3];
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            // The lowest byte comes first, so 17 becomes 11000000 and the mask 0x20008 becomes
            // 08000200. Each word gives eight digits, which is why the tests skip a leading word
            // with substr(8).
            snprintf(byte, sizeof(byte), "%02x", (w >> (8 * i)) & 0xFF);
            out += byte;
        }
    return out;
}

std::string Types(const std::vector<ServerRecord>& records) {
    std::string out;
    for (const ServerRecord& r : records)
        out += (out.empty() ? "" : " ") + std::to_string(r.type);
    return out.empty() ? "(nothing)" : out;
}

class CameraServerTest : public ServerLinkTest {
protected:
    // The video login reply's camera presence, as the video connection
    // hands it to the cameras.
    void TakePresence() {
        // Bit i stands for camera i: with cameras 3 and 17 present the mask is 0x20008.
        DWORD mask = 0;
        for (int i = 0; i < 32; ++i)
            if (reports.Camera(i).present)
                mask |= 1u << i;
        cameras.SetPresentMask(mask);
    }

    // What one camera sends when its stream comes up and its first user
    // enables it, then a camera command, a resynchronisation and a PTZ
    // command. Its record of view mode 2: value4 60, value5 70, value3 8,
    // value2 12, level 3, size code 5.
    void CameraRound(int index) {
        // The order of these calls fixes the order of message types that the tests expect, so a
        // call moved or added here changes the expected strings too.
        CAppcCoreVideoCamera& camera = *cameras.GetCamera(index);
        camera.GetView().SetScreenSize(1280, 1024);
        camera.SetStreamValue4(2, 60);
        camera.SetStreamValue5(2, 70);
        camera.SetStreamValue3(2, 8);
        camera.SetStreamValue2(2, 12);
        camera.SetStreamLevel(2, 3);
        camera.SetStreamSize(2, 5);
        camera.ApplySettings();
        camera.SendCameraCommand(77);
        camera.Resync();
        camera.Enable();
        camera.OnViewFlagBChanged();
        camera.GetPTZ()->Command11(0xFFFFFFFFu);
    }

    // The link's records after its login, keep-alives left out.
    std::vector<ServerRecord> Sent(int link, int loginType, int keepAliveType) {
        // Keep-alives depend on timing and the login is the same in each round, so both are left
        // out to make the type lists comparable.
        std::vector<ServerRecord> out;
        for (const ServerRecord& r : Records(link))
            if (r.type != loginType && r.type != keepAliveType)
                out.push_back(r);
        return out;
    }

    void EndRound() {
        // Users are counted, so Disable is repeated until the count is 0. The cameras outlive the
        // round, and a user or setting left over would change what the next version's round sends.
        for (int i = 0; i < 32; ++i)
            while (cameras.GetCamera(i)->GetState().GetUse() > 0)
                cameras.GetCamera(i)->Disable();
        cameras.ResetAll();
        NextRound();
    }

    // Declared before the cameras, which take its address; it is thus built first and destroyed
    // last.
    CFixtureConnection link{state, videoQueue, controlQueue, params};
    CAppcCoreVideo cameras{nullptr, &link, nullptr};
};

TEST_F(CameraServerTest, CommandsByProtocolVersionForCameras3And17) {
    // The rows stand on both sides of each change. Type 25 appears by version 9; from 23 on, 43 41
    // 42 44 45 replace it and 40 replaces 13. On the control link 48 starts at 19 and the two 60s
    // at 25. Version 20 is the last that numbers camera 17 as 15.
    struct Case {
        int version;
        const char* video;     // camera 3's messages, then camera 17's, after MsgVideoEnable
        const char* control;
    } cases[] = {
        {2, "11 5 13 5 13", "24 24"},
        {9, "11 25 5 13 25 5 13", "24 24"},
        {18, "11 25 5 13 25 5 13", "24 24"},
        {19, "11 25 5 13 25 5 13", "48 24 48 24"},
        {20, "11 25 5 13 25 5 13", "48 24 48 24"},
        {22, "11 25 5 13 25 5 13", "48 24 48 24"},
        {23, "11 43 41 42 44 45 5 40 43 41 42 44 45 5 40", "48 24 48 24"},
        {24, "11 43 41 42 44 45 5 40 43 41 42 44 45 5 40", "48 24 48 24"},
        {25, "11 43 41 42 44 45 5 40 43 41 42 44 45 5 40", "48 60 60 24 48 60 60 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("protocol version " + std::to_string(c.version));
        const std::string login = "pv=" + std::to_string(c.version) + " live=0x20008";
        PlainLogins(login, login);
        StartConnected();
        ASSERT_EQ(c.version, status().GetProtocolVersion());
        TakePresence();
        ASSERT_EQ((1u << 3) | (1u << 17), cameras.GetCameraMask());
        cameras.SendVideoEnable(1);
        CameraRound(3);
        CameraRound(17);

        const int video = VideoLink(), control = ControlLink();
        const std::string videoTypes = c.video, controlTypes = c.control;
        // Takes the last type of the row, such as 13 from "11 25 5 13 25 5 13". It closes each
        // camera's group, so two of them mean that both cameras' messages have arrived.
        WaitMessages(video, std::stoi(videoTypes.substr(videoTypes.rfind(' ') + 1)), 2);
        // The PTZ command is the last control message of a camera, so two of type 24 end the
        // control side.
        WaitMessages(control, 24, 2);
        std::vector<ServerRecord> onVideo = Sent(video, 3, 10);
        std::vector<ServerRecord> onControl = Sent(control, 20, 34);
        EXPECT_EQ(videoTypes, Types(onVideo));
        EXPECT_EQ(controlTypes, Types(onControl));

        for (const ServerRecord& r : onVideo) {
            switch (r.type) {
            case 25:   // camera 3 first: 3, then 17 sent as 15 up to version 20
                // Either camera's payload is accepted here, since the loop does not track whose
                // message it is; the order was settled by the type list above.
                EXPECT_TRUE(r.hex == Hex({3, 60, 70, 0}) || r.hex == Hex({c.version <= 20 ? 15u : 17u, 60, 70, 0}))
                    << "got " << r.hex;
                break;
            case 43:
                EXPECT_TRUE(r.hex == Hex({3, 60, 70, 0, 0}) || r.hex == Hex({17, 60, 70, 0, 0})) << "got " << r.hex;
                break;
            case 44:
                // The first word is the camera number, 3 or 17, and is cut from both sides; the
                // rest must be the same for both cameras.
                EXPECT_EQ(Hex({3, 640, 480, 0, 0, 0, 0, 0, 0, 0, 0}).substr(8), r.hex.substr(8));
                break;
            case 45:
                EXPECT_EQ(Hex({3}), r.hex.substr(8, 8)) << "level 3 travels as 3: " << r.hex;
                break;
            case 40:
                EXPECT_EQ(Hex({1, 0, 0}), r.hex.substr(8)) << "active";
                break;
            default:
                break;
            }
        }
        if (c.version < 23) {
            // Type 13 carries the mask of all cameras enabled so far, not just the new one: 0x8
            // after camera 3, then 0x20008 after camera 17.
            std::vector<ServerRecord> masks = RecordsOfType(video, 13);
            ASSERT_EQ(2u, masks.size());
            EXPECT_EQ(Hex({1u << 3}), masks[0].hex);
            EXPECT_EQ(Hex({(1u << 3) | (1u << 17)}), masks[1].hex);
        }
        // 52 bytes: two 16-bit numbers and six doubles. 0xFFFFFFFF has to arrive as 4294967295.0;
        // taken as signed it would be -1.0.
        std::vector<ServerRecord> ptz = RecordsOfType(control, 24);
        ASSERT_EQ(2u, ptz.size());
        // u16 camera 3, u16 code 11, parameter 1 = 4294967295.0, five 0.0.
        EXPECT_EQ("03000b00" "0000e0ffffffef41" + std::string(80, '0'), ptz[0].hex);
        if (c.version >= 19) {
            std::vector<ServerRecord> commands = RecordsOfType(control, 48);
            ASSERT_EQ(2u, commands.size());
            // Index 1 is the second camera's command: camera 17 with the 77 passed to
            // SendCameraCommand.
            EXPECT_EQ(Hex({1, 17, 77, 0, 0}), commands[1].hex);
        }
        if (c.version >= 25) {
            std::vector<ServerRecord> refresh = RecordsOfType(control, 60);
            // Two for each camera. The first two belong to camera 3, with a leading 2 and then a
            // leading 1.
            ASSERT_EQ(4u, refresh.size());
            EXPECT_EQ(Hex({2, 3, 0, 0}), refresh[0].hex);
            EXPECT_EQ(Hex({1, 3, 0, 0}), refresh[1].hex);
        }
        EXPECT_EQ("0103", RecordsOfType(video, 5).at(0).hex);

        // The stream state follows what was meant to go out.
        CStreamParams record;
        // Values 60 and 70 are kept even at version 2, where no message carries them. The level is
        // different: it stays 0 below version 23, where type 45 is not sent.
        cameras.GetCamera(17)->GetState().Stream().CopyRecord(record);
        EXPECT_EQ(60, record.value4);
        EXPECT_EQ(70, record.value5);
        EXPECT_EQ(5, record.sizeCode);
        EXPECT_EQ(c.version >= 23 ? 3 : 0, record.level);
        EndRound();
    }
}

TEST_F(CameraServerTest, PerCameraStreamModeSendsTheStreamMessagesOnTheCamerasOwnConnection) {
    // Set before the connection starts. With flag 8 the cameras' stream messages go to their own
    // queues, which SendStream looks up by camera.
    params.modeFlags = 8 | 2;
    PlainLogins("live=0x20000", "live=0x20000");
    StartConnected();
    TakePresence();
    // The test asks the video thread to start the stream connections itself. Posting fails if that
    // thread has no message queue, hence the ASSERT.
    ASSERT_TRUE(PostThreadMessageA(video->m_nThreadID, kSocketStartStreams, 0, 0));
    const int stream =
        director.CallInt("wait-stream 17 1 10000 " + std::to_string(firstNewLink - 1));
    // The round waits until the server sees the stream as up, which keeps the login's 11 and 40
    // ahead of the camera's own messages.
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(17).streamState == 2; }));
    CameraRound(17);
    // Two of type 40: the first comes from the stream login, the second closes the camera's
    // messages. Waiting for one would end too early.
    WaitMessages(stream, 40, 2);
    WaitMessages(ControlLink(), 24, 1);
    EXPECT_EQ("11 40 43 41 42 44 45 40", Types(Sent(stream, 3, 10)))
        << "the stream login's own 11 and 40, then the camera's queue";
    EXPECT_EQ(Hex({17, 60, 70, 0, 0}), RecordsOfType(stream, 43).at(0).hex);
    EXPECT_EQ("5", Types(Sent(VideoLink(), 3, 10))) << "only the resynchronisation on the video connection";
    EXPECT_EQ("48 60 60 24", Types(Sent(ControlLink(), 20, 34)));
    EndRound();
}

}  // namespace
