// What the video and control links do with the server's messages once
// logged in: the records they fill, what they ignore, and what closes them.
#include "engine/server/appc_connection_parts.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/wire/net_protocol.h"
#include "engine/wire/wire_fields.h"
#include "server_link_fixture.h"

namespace {

class HandlerTest : public ServerLinkTest {
protected:
    CAppcCoreVideoCamera& Camera(int i) { return *state.GetParts().GetCamera(i); }
};

TEST_F(HandlerTest, VideoMessagesFillTheRecords) {
    PlainLogins("live=0xFF");
    StartConnected();
    CRecordingCallback limits;
    status().TimeLimitNotifier().GetCallbackExNotifier()->Register(&limits, nullptr, 0);
    const int v = VideoLink();
    SendMsg(v, "MsgCameraInfo camera=3 flags=0xF name=Gate%203");
    SendMsg(v, "MsgInputName input=3 name=Door");
    SendMsg(v, "MsgOutputName output=1 name=Siren");
    SendMsg(v, "MsgAudioName channel=2 name=" + std::string(31, 'm'));
    SendMsg(v, "MsgSessionTime seconds=120");
    SendMsg(v, "MsgInoutState input_mask=0x5 output_mask=0x2");
    SendMsg(v, "MsgVideoFrame camera=40 flags=0x10 tail=0102");            // no such camera: ignored
    SendMsg(v, "MsgVideoFrame camera=2 flags=0x10 length=5 tail=0102");    // lying length: ignored
    SendMsg(v, "MsgCameraInfo camera=4 name=x size=34");                   // wrong size: ignored
    SendMsg(v, "MsgVideoFrame camera=2 flags=0x10 tail=010203");
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(2).liveFrames > 0; }));
    EXPECT_EQ(1, reports.Camera(2).liveFrames);
    EXPECT_EQ(24, reports.Camera(2).liveBytes);
    const CRecordingReports::CameraRecord camera3 = reports.Camera(3);
    EXPECT_EQ("Gate 3", camera3.name);
    EXPECT_EQ(0xFu, camera3.infoFlags);
    EXPECT_EQ(1, camera3.statusD) << "flag bit 3 is status flag D";
    EXPECT_EQ("", reports.Camera(4).name);
    // The camera object has them too.
    EXPECT_EQ("Gate 3", Camera(3).GetState().GetName());
    EXPECT_EQ("Gate 3", Camera(3).GetSettings().GetName());
    EXPECT_EQ(1, Camera(3).GetState().GetStatusD());
    EXPECT_TRUE(Camera(7).GetState().IsPresent()) << "presence from the login reply";
    EXPECT_FALSE(Camera(8).GetState().IsPresent());
    EXPECT_EQ("Door", reports.Input(3).name);
    EXPECT_EQ("Siren", reports.Output(1).name);
    EXPECT_EQ(std::string(29, 'm'), reports.Audio(2).name) << "names are read to at most 29 characters";
    EXPECT_EQ(120, status().GetTimeLimit());
    EXPECT_EQ(1u, limits.Count());
    EXPECT_EQ(1, reports.Input(0).alarm);
    EXPECT_EQ(0, reports.Input(1).alarm);
    EXPECT_EQ(1, reports.Input(2).alarm);
    EXPECT_EQ(1, reports.Output(1).on);
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState()) << "nothing of it closed the link";
    status().TimeLimitNotifier().GetCallbackExNotifier()->Unregister(&limits, nullptr, 0);
}

TEST_F(HandlerTest, NamesForObjectsOutside0To31CloseTheVideoLinkWith22) {
    const char* messages[] = {"MsgCameraInfo camera=32 name=x", "MsgInputName input=40 name=x",
                              "MsgOutputName output=255 name=x", "MsgAudioName channel=32 name=x"};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        PlainLogins();
        StartConnected();
        SendMsg(VideoLink(), message);
        ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
        EXPECT_EQ(22, status().GetError());
        NextRound();
    }
}

TEST_F(HandlerTest, InputNameForIndex31IsHandled) {
    PlainLogins("inputs=0xF");
    StartConnected();
    SendMsg(VideoLink(), "MsgInputName input=31 name=Last");
    ASSERT_TRUE(WaitUntil([&] { return reports.Input(31).name == "Last"; }));
}

// An 80-byte PTZ name record as hex.
std::string PtzRecordHex(uint32_t camera, uint32_t code, uint32_t value, const std::wstring& name) {
    BYTE record[80] = {};
    WriteLeU32(record, camera);
    WriteLeU32(record + 4, code);
    WriteLeU32(record + 8, value);
    for (size_t i = 0; i < name.size() && i < 31; ++i) WriteLeU16(record + 16 + 2 * i, static_cast<uint16_t>(name[i]));
    return HexOf(record, sizeof(record));
}

TEST_F(HandlerTest, ControlMessagesFillTheRecords) {
    PlainLogins();
    StartConnected();
    const int c = ControlLink();
    struct Event { unsigned code, index; } events[] = {
        {10, 4}, {12, 5}, {22, 6}, {18, 7}, {21, 8}, {15, 9}, {10, 40}, {12, 0xFFFFFFFF}};
    for (const Event& e : events)
        SendMsg(c, "MsgStateEvent code=" + std::to_string(e.code) + " index=" + std::to_string(e.index));
    SendMsg(c, "MsgStateEvent code=11 index=1 size=9");   // wrong size: ignored
    SendMsg(c, "MsgPtzDone camera=5");
    SendMsg(c, "MsgInputValues input=2 v0=-5 v9=123456789012");
    SendMsg(c, "MsgAudioData tail=0a0b0c");
    SendMsg(c, "MsgAudioData length=99 tail=0a0b");         // lying length: ignored
    // Byte 17 bit 5 is command 141; byte 18 holds no command.
    SendMsg(c, "MsgPtzAvailable camera=3 bits=01" + std::string(32, '0') + "20ff");
    SendMsg(c, "MsgPtzAvailable camera=32 bits=ff");         // no such camera: ignored
    SendMsg(c, "MsgPtzNames camera=1 command=50 name=Home tail=" + PtzRecordHex(1, 141, 2, L"Park") +
                   PtzRecordHex(1, 142, 0, L"Bad").substr(0, 20));   // 2 records and 10 bytes
    SendMsg(c, "MsgStatusMasks camera_a=0x1 camera_b=0x2 camera_c=0x4 audio_a=0x8 audio_b=0x10");
    ASSERT_TRUE(WaitUntil([&] { return status().GetLastStatusTick() != 0; }));

    EXPECT_EQ(1, reports.Output(4).on);
    EXPECT_EQ(1, reports.Input(5).active);
    EXPECT_EQ(1, reports.Input(6).alarm);
    EXPECT_EQ(1, reports.Camera(7).domeValue);
    EXPECT_EQ(1, reports.Camera(8).statusD);
    EXPECT_EQ(0, reports.Output(1).on) << "the event of the wrong size changed nothing";
    EXPECT_EQ(1, reports.Camera(5).ptzDone);
    const CRecordingReports::InputRecord input2 = reports.Input(2);
    EXPECT_EQ(-5, input2.values[0]);
    EXPECT_EQ(123456789012LL, input2.values[9]);
    EXPECT_EQ(1, reports.AudioPackets());
    const CRecordingReports::CameraRecord camera3 = reports.Camera(3);
    EXPECT_EQ(0x01, camera3.ptzAvailable[0]) << "command 0";
    EXPECT_EQ(0x20, camera3.ptzAvailable[17]) << "command 141";
    const CRecordingReports::CameraRecord camera1 = reports.Camera(1);
    EXPECT_EQ(2, camera1.ptzNames) << "two whole records; code 142 and the short tail change nothing";
    EXPECT_EQ(1, reports.Camera(0).statusA);
    EXPECT_EQ(0, reports.Camera(0).statusB);
    EXPECT_EQ(1, camera1.statusB);
    EXPECT_EQ(1, reports.Camera(2).statusC);
    EXPECT_EQ(1, reports.Audio(3).statusA);
    EXPECT_EQ(1, reports.Audio(4).statusB);
    // The camera objects have the same.
    EXPECT_EQ(1, Camera(7).GetDomeState().GetValue());
    EXPECT_EQ(1, Camera(8).GetState().GetStatusD());
    EXPECT_EQ(1, Camera(3).GetDomeControl().GetEntry(0).available);
    EXPECT_EQ(0, Camera(3).GetDomeControl().GetEntry(1).available);
    EXPECT_EQ(1, Camera(3).GetDomeControl().GetEntry(141).available);
    EXPECT_EQ("Home", Camera(1).GetDomeControl().GetEntry(50).name);
    EXPECT_EQ(2, Camera(1).GetDomeControl().GetEntry(141).value2);
    EXPECT_EQ("Park", Camera(1).GetDomeControl().GetEntry(141).name);
    EXPECT_EQ(1, Camera(0).GetState().GetStatusA());
    EXPECT_EQ(0, Camera(0).GetState().GetStatusB());
    EXPECT_EQ(1, Camera(1).GetState().GetStatusB());
    EXPECT_EQ(1, Camera(2).GetState().GetStatusC());

    // The off events undo the on events.
    const Event off[] = {{11, 4}, {13, 5}, {23, 6}, {19, 7}, {20, 8}};
    for (const Event& e : off)
        SendMsg(c, "MsgStateEvent code=" + std::to_string(e.code) + " index=" + std::to_string(e.index));
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(8).statusD == 0; }));
    EXPECT_EQ(0, reports.Output(4).on);
    EXPECT_EQ(0, reports.Input(5).active);
    EXPECT_EQ(0, reports.Input(6).alarm);
    EXPECT_EQ(0, reports.Camera(7).domeValue);
    EXPECT_EQ(0, Camera(7).GetDomeState().GetValue());
    EXPECT_EQ(0, Camera(8).GetState().GetStatusD());
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
}

// A protocol plug-in that claims status masks (43): it lets a mask with
// bit 7 clear through to the link and closes the link on one with bit 7 set.
class CClaimingProtocol final : public INetProtocol {
public:
    explicit CClaimingProtocol(volatile LONG* logins, volatile LONG* claimed) : m_logins(logins), m_claimed(claimed) {}
    void STDMETHODCALLTYPE OnConnectionEvent(const WCHAR* user, UINT, UINT version) override {
        if (user && std::wstring(user) == L"operator" && version == 25) InterlockedIncrement(m_logins);
    }
    int STDMETHODCALLTYPE OnMessage(int type, const BYTE* payload, int length) override {
        if (type != 43) return 0;
        InterlockedIncrement(m_claimed);
        return length > 0 && (payload[0] & 0x80) ? 1234 : 0;
    }
    int STDMETHODCALLTYPE IsBusy() override { return 0; }
    int STDMETHODCALLTYPE GetFirstCode() override { return 43; }
    int STDMETHODCALLTYPE GetLastCode() override { return 43; }
    int STDMETHODCALLTYPE HandlesCode(int code) override { return code == 43; }
    void STDMETHODCALLTYPE Reserved() override {}
    void STDMETHODCALLTYPE Release() override { delete this; }

private:
    volatile LONG* m_logins;
    volatile LONG* m_claimed;
};

class CClaimingFactory : public INetProtocolFactory {
public:
    INetProtocol* STDMETHODCALLTYPE CreateProtocol(INetSocket* socket) override {
        if (socket) InterlockedIncrement(&sockets);
        return new CClaimingProtocol(&logins, &claimed);
    }
    void STDMETHODCALLTYPE Release() override {}
    volatile LONG sockets = 0, logins = 0, claimed = 0;
};

TEST_F(HandlerTest, ProtocolPlugInsSeeMessagesFirstAndHearOfEachLogin) {
    CClaimingFactory factory;   // outlives the state, whose registry calls its Release
    CAppcCoreConnectionState* plugged = new CAppcCoreConnectionState();
    CRecordingReports* pluggedReports = new CRecordingReports(*plugged);
    plugged->GetProtocols().Register(&factory);
    PlainLogins();
    plugged->GetStatus().SetConnecting();
    CSocketVideoBuffer vq;
    CSocketControlBuffer cq;
    CSocketVideoThread* v = new CSocketVideoThread(params, &vq, plugged);
    CSocketControlThread* c = new CSocketControlThread(params, &cq, plugged);
    ASSERT_TRUE(v->CreateThread());
    ASSERT_TRUE(c->CreateThread());
    ASSERT_TRUE(WaitUntil([&] { return plugged->GetStatus().IsConnected() != FALSE; }));
    EXPECT_EQ(2, factory.sockets) << "one protocol per control and video socket";
    EXPECT_EQ(2, factory.logins) << "each link's login is broadcast once";
    SendMsg(ControlLink(), "MsgStatusMasks camera_a=0x1");
    ASSERT_TRUE(WaitUntil([&] { return pluggedReports->Camera(0).statusA == 1; }))
        << "a claimed message that the protocol lets through reaches the link's own handling";
    EXPECT_EQ(1, factory.claimed);
    SendMsg(ControlLink(), "MsgStatusMasks camera_a=0x82");
    ASSERT_TRUE(WaitUntil([&] { return plugged->GetStatus().GetState() == CConnectionStatus::kFailed; }));
    EXPECT_EQ(1234, plugged->GetStatus().GetError()) << "the protocol's result closes the link";
    EXPECT_EQ(0, pluggedReports->Camera(1).statusA) << "and the link's own handling is skipped";
    StopSocketThread(v);
    StopSocketThread(c);
    delete pluggedReports;
    delete plugged;
}

}  // namespace
