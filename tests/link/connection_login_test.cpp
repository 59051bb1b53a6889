// Logins of the control and video links against the test recording server:
// plain and challenge logins, login results, replies of the wrong size, what
// the login messages carry, the archive variant, and stopping the threads.
#include "server_link_fixture.h"

namespace {

using LoginTest = ServerLinkTest;

// Recorded payloads are hex text with two digits a byte, so ZeroHex(61) is 122 zeros.
std::string ZeroHex(int bytes) { return std::string(2 * bytes, '0'); }

TEST_F(LoginTest, PlainLoginsOnBothLinksConnect) {
    // Each mask has one bit per index: live=0x5 sets bits 0 and 2, inputs=0x3 bits 0 and 1,
    // audio=0x7 bits 0 to 2. archive=0x2 would give camera 1 alone, so finding cameras 0 and 2
    // shows that a live connection reads the live mask. The second text goes to the control login;
    // its pv=24 must not replace the video login's 25 in the status record.
    PlainLogins("value=77 live=0x5 archive=0x2 inputs=0x3 outputs=0x1 audio=0x7 name=Yard%20East",
                "pv=24");
    StartConnected();
    EXPECT_EQ(std::vector<int>({2, 3}), states.Params()) << "connecting, then connected once";
    EXPECT_EQ("Yard East", status().GetServerName());
    EXPECT_EQ(25, status().GetProtocolVersion());
    EXPECT_EQ(77, status().GetLoginValue());
    EXPECT_EQ(25, videoQueue.GetProtocolVersion());
    EXPECT_EQ(24, controlQueue.GetProtocolVersion()) << "each link keeps its own login's version";
    const int present[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(present[i], reports.Camera(i).present) << "camera " << i;
    EXPECT_EQ(1, reports.Input(1).present);
    EXPECT_EQ(0, reports.Input(2).present);
    EXPECT_EQ(1, reports.Output(0).present);
    EXPECT_EQ(1, reports.Audio(2).present);
    EXPECT_EQ(0, reports.Audio(3).present);

    const int v = VideoLink(), c = ControlLink();
    std::vector<ServerRecord> vr = Records(v), cr = Records(c);
    ASSERT_GE(vr.size(), 2u);
    ASSERT_GE(cr.size(), 2u);
    EXPECT_EQ(3, vr[0].type);
    EXPECT_EQ(ZeroHex(61), vr[0].hex) << "the first video request is 61 zero bytes";
    EXPECT_EQ(20, cr[0].type);
    EXPECT_EQ(ZeroHex(60), cr[0].hex) << "the first control request is 60 zero bytes";
    std::string credentials = Decode(v, 1);
    EXPECT_EQ("3", DecodedField(credentials, "type"));
    EXPECT_EQ("operator", DecodedField(credentials, "user"));
    EXPECT_EQ("secret", DecodedField(credentials, "password"));
    EXPECT_EQ("32", DecodedField(credentials, "flags")) << "mode flags 2 give 0x20";
    credentials = Decode(c, 1);
    EXPECT_EQ("20", DecodedField(credentials, "type"));
    EXPECT_EQ("operator", DecodedField(credentials, "user"));
    EXPECT_EQ("60", DecodedField(credentials, "length"));
}

TEST_F(LoginTest, FirstReplyWithResult0DoesNotCompleteTheLogin) {
    // The first reply only asks for the credentials, whatever its result;
    // here the credentials are then refused.
    director.Call("login video plain user=nobody first_result=0");
    director.Call("login control plain user=operator password=secret");
    Start();
    ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
    EXPECT_EQ(5, status().GetError());
    // The flag stays down although the first reply said result 0: only the reply to the
    // credentials can complete the login.
    EXPECT_EQ(0, status().GetLoginFlag(CConnectionStatus::kVideoLink));
}

TEST_F(LoginTest, ChallengeLoginsOnBothLinksConnect) {
    // The links get different challenges, so an answer made from the other link's text would not
    // match. Only the control login carries challenge_value, so the 1234 in the status record
    // comes from that link.
    director.Call("login video challenge user=operator password=secret challenge=v1d30 live=0x1");
    director.Call("login control challenge user=operator password=secret challenge=c0ntr0l challenge_value=1234");
    params.modeFlags = 4;
    StartConnected();
    EXPECT_EQ(1234, status().GetChallengeValue());
    const int v = VideoLink(), c = ControlLink();
    std::vector<ServerRecord> vr = Records(v), cr = Records(c);
    ASSERT_GE(vr.size(), 2u);
    ASSERT_GE(cr.size(), 2u);
    EXPECT_EQ(20, cr[0].type);
    EXPECT_EQ(44, cr[1].type) << "a challenge is answered, no credentials request follows";
    EXPECT_EQ(31, vr[1].type);
    EXPECT_TRUE(RecordsOfType(c, 20).size() == 1u) << "only the empty request went as message 20";
    std::string response = Decode(c, 1);
    EXPECT_EQ("operator", DecodedField(response, "user"));
    EXPECT_EQ("5", DecodedField(response, "five"));
    EXPECT_EQ("34", DecodedField(response, "thirty_four"));
    EXPECT_EQ("0", DecodedField(response, "flags")) << "control flags for mode 4: none";
    EXPECT_EQ("128", DecodedField(Decode(v, 1), "flags")) << "video flags for mode 4: 0x80";
}

TEST_F(LoginTest, ChallengeLongerThan47UnitsIsCut) {
    std::string text;
    // The letters run a to z and repeat: unit 46 is 'u', and units 47 to 51 are 'v' to 'z'. An
    // answer computed over any of those five would differ from the server's, which stops after 47
    // units.
    for (int i = 0; i < 60; ++i) text.push_back(static_cast<char>('a' + i % 26));
    // The server puts units 47..51 into bytes 94..103 and checks an answer
    // over the first 47 units only.
    director.Call("login video challenge user=operator password=secret challenge_spill=1 challenge=" + text);
    director.Call("login control challenge user=operator password=secret challenge_spill=1 challenge=" + text);
    // Connecting is the whole check: both links get there only if the server accepts their
    // answers.
    StartConnected();
}

TEST_F(LoginTest, LoginResultsBecomeTheirErrors) {
    struct Case { int result; int error; } cases[] = {{1, 5}, {2, 1238}, {3, 1931}, {4, 1239}, {7, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE("result " + std::to_string(c.result));
        // The video login goes through and only the control login is refused, so one link's
        // refusal is enough to fail the attempt.
        PlainLogins("", "result=" + std::to_string(c.result));
        Start();
        ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
        EXPECT_EQ(c.error, status().GetError());
        EXPECT_EQ("peer", director.Call("wait-closed " + std::to_string(ControlLink())))
            << "the refused link is closed by the client";
        NextRound();
    }
}

TEST_F(LoginTest, Result3WithCredentialsPendingEndsTheAttemptAtOnce) {
    director.Call("login video plain");
    // This refusal answers the empty request. Result 1 at that point brings out the credentials,
    // as the test of wrong sizes shows; result 3 ends the attempt instead.
    director.Call("login control refuse result=3");
    Start();
    ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
    EXPECT_EQ(1931, status().GetError());
    const int c = ControlLink();
    // Waiting for the close first makes the record list final: credentials sent late would still
    // be in it.
    director.Call("wait-closed " + std::to_string(c));
    std::vector<ServerRecord> cr = Records(c);
    ASSERT_EQ(1u, cr.size()) << "no credentials were sent";
    EXPECT_EQ(ZeroHex(60), cr[0].hex);
}

TEST_F(LoginTest, RepliesOfTheWrongSizeAreIgnored) {
    director.Call("login video plain");
    Start();
    const int c = ControlLink();
    WaitMessages(c, 20, 1);
    // Each of these would show if it were taken: result 1 brings out the credentials, result 4 is
    // error 1239, and a challenge gets a response message.
    SendMsg(c, "MsgLoginReply result=1 size=65");
    SendMsg(c, "MsgLoginReply result=4 size=67");
    SendMsg(c, "MsgLoginChallenge text=x size=123");
    SendMsg(c, "MsgStateEvent code=12 index=1");   // a later message shows the others were read
    ASSERT_TRUE(WaitUntil([&] { return reports.Input(1).active == 1; }));
    // A slow run may see the link's keep-alive (34, after 3 s of silence):
    // that answers nothing, every other message would.
    std::vector<int> sent;
    for (const ServerRecord& r : Records(c))
        if (r.type != 34) sent.push_back(r.type);
    EXPECT_EQ(std::vector<int>{20}, sent) << "nothing answered the replies of the wrong size";
    EXPECT_EQ(CConnectionStatus::kConnecting, status().GetState());
    EXPECT_EQ(0, status().GetError());
    // Replies of the right size still move the same login on: this one brings the credentials, the
    // second message 20, and the next, with result 0, completes the login.
    SendMsg(c, "MsgLoginReply result=1");
    WaitMessages(c, 20, 2);
    SendMsg(c, "MsgLoginReply result=0 protocol_version=12");
    ASSERT_TRUE(WaitState(CConnectionStatus::kConnected));
    EXPECT_EQ(12, controlQueue.GetProtocolVersion());
}

TEST_F(LoginTest, LongUserIsCutTo29InRequestsAndSentWholeInResponses) {
    params.user = std::string(40, 'u');
    director.Call("login video plain");
    director.Call("login control challenge password=secret challenge=abc");
    StartConnected();
    std::string request = Decode(VideoLink(), 1);
    EXPECT_EQ(std::string(29, 'u'), DecodedField(request, "user"));
    std::string response = Decode(ControlLink(), 1);
    EXPECT_EQ(std::string(40, 'u'), DecodedField(response, "user")) << "the response carries 40 units";
}

TEST_F(LoginTest, FlagsByteByModeFlags) {
    // Mode flag 2 gives 32 (0x20), flags 4 and 8 each give 128 (0x80), and the results combine:
    // mode 6 is 2 and 4, so 32 + 128 = 160.
    struct Case { int mode; const char* flags; } cases[] = {{2, "32"}, {4, "128"}, {8, "128"}, {6, "160"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode flags " + std::to_string(c.mode));
        params.modeFlags = c.mode;
        PlainLogins();
        StartConnected();
        EXPECT_EQ(c.flags, DecodedField(Decode(VideoLink(), 1), "flags"));
        NextRound();
    }
}

TEST_F(LoginTest, ArchiveLoginUsesTheArchiveMaskAndSendsMessage15) {
    params.archiveFlag = 1;
    // archive=0x6 has bits 1 and 2, so cameras 1 and 2 are present and camera 0 of live=0x1 is
    // not. The other masks all have bit 0 set, so the zeros expected for index 0 show that an
    // archive connection ignores them.
    PlainLogins("live=0x1 archive=0x6 inputs=0xF outputs=0x3 audio=0x3");
    StartConnected();
    const int v = VideoLink();
    WaitMessages(v, 15, 1);
    std::vector<ServerRecord> mode = RecordsOfType(v, 15);
    ASSERT_EQ(1u, mode.size());
    EXPECT_EQ("01", mode[0].hex);
    EXPECT_EQ(0, reports.Camera(0).present);
    EXPECT_EQ(1, reports.Camera(1).present);
    EXPECT_EQ(1, reports.Camera(2).present);
    EXPECT_EQ(0, reports.Input(0).present);
    EXPECT_EQ(0, reports.Output(0).present);
    EXPECT_EQ(0, reports.Audio(0).present);

    // Status masks change nothing on an archive connection, not even the tick.
    const int c = ControlLink();
    SendMsg(c, "MsgStatusMasks camera_a=0x7 audio_a=0x1");
    // Messages on one link are read in order, so once camera 4 shows this event the status masks
    // have been handled and the checks below do not run too early.
    SendMsg(c, "MsgStateEvent code=21 index=4");
    ASSERT_TRUE(WaitUntil([&] { return reports.Camera(4).statusD == 1; }));
    EXPECT_EQ(0u, status().GetLastStatusTick());
    EXPECT_EQ(0, reports.Camera(0).statusA);
}

TEST_F(LoginTest, AudioMaskIs16BitBeforeVersion22) {
    struct Case { int pv; int channel17; } cases[] = {{21, 0}, {22, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pv " + std::to_string(c.pv));
        // 0x20005 has bits 0, 2 and 17. Cut to 16 bits it is 0x0005, so channels 0 and 2 stay and
        // channel 17 is lost; with version 22 all three are kept.
        PlainLogins("audio=0x20005 pv=" + std::to_string(c.pv));
        StartConnected();
        EXPECT_EQ(1, reports.Audio(0).present);
        EXPECT_EQ(1, reports.Audio(2).present);
        EXPECT_EQ(c.channel17, reports.Audio(17).present);
        NextRound();
    }
}

TEST_F(LoginTest, ServerNameWithoutNulGivesItsFirst29Characters) {
    PlainLogins("name=" + std::string(30, 'N'));
    StartConnected();
    EXPECT_EQ(std::string(29, 'N'), status().GetServerName());
}

TEST_F(LoginTest, MessagesQueuedBeforeTheThreadStartAreDropped) {
    PlainLogins();
    controlQueue.SetWakeup(0, 0, 0, 0);
    // The parameters go in while the record is idle: SetConnecting keeps them from that state, but
    // from any other it resets the record first, which would clear them.
    status().SetConnectParams(params, 0);
    status().SetConnecting();
    video = new CSocketVideoThread(params, &videoQueue, &state);
    control = new CSocketControlThread(params, &controlQueue, &state);
    controlQueue.Queue(22, "\x05\x01", 2);   // before the thread runs: dropped
    ASSERT_TRUE(video->CreateThread());
    ASSERT_TRUE(control->CreateThread());
    ASSERT_TRUE(WaitState(CConnectionStatus::kConnected));
    controlQueue.Queue(22, "\x01\x01", 2);
    controlQueue.Queue(22, "\x02\x00", 2);
    videoQueue.Queue(5, "\x01\x03", 2);
    const int c = ControlLink(), v = VideoLink();
    WaitMessages(c, 22, 2);
    WaitMessages(v, 5, 1);
    std::vector<ServerRecord> sets = RecordsOfType(c, 22);
    // Had the early message survived, 0501 would stand first in this list.
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ("0101", sets[0].hex);
    EXPECT_EQ("0200", sets[1].hex);
    EXPECT_EQ("0103", RecordsOfType(v, 5)[0].hex);
}

TEST_F(LoginTest, PortOutsideTheRangeFailsWith10022) {
    // The values just outside 1 to 65534 come first, then a negative, a too large and an empty
    // text. 65535 is a port number in itself, but it leaves no room for the offset of 1 that
    // GetLinkPort can add.
    const char* ports[] = {"0", "65535", "-1", "70000", ""};
    for (const char* port : ports) {
        SCOPED_TRACE(std::string("port text \"") + port + "\"");
        params.portText = port;
        Start();
        ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
        EXPECT_EQ(10022, status().GetError());
        NextRound();
    }
}

TEST_F(LoginTest, NoHostFailsTheAttempt) {
    params.host = TextOrEmpty(nullptr);
    Start();
    ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
    // 11001 is WSAHOST_NOT_FOUND, the Winsock code for a failed name lookup.
    EXPECT_EQ(11001, status().GetError()) << "an empty host is no host";
}

TEST_F(LoginTest, PeerCloseBecomes10054) {
    PlainLogins();
    StartConnected();
    // Only the control link is closed, yet the whole connection fails, with Winsock's
    // WSAECONNRESET.
    director.Call("close " + std::to_string(ControlLink()));
    ASSERT_TRUE(WaitState(CConnectionStatus::kFailed));
    EXPECT_EQ(10054, status().GetError());
}

TEST_F(LoginTest, SilentServerAndStopLeaveNoThreadBehind) {
    const int before = CountProcessThreads();
    Start();   // the server accepts and never answers
    const int v = VideoLink(), c = ControlLink();
    // Once both empty requests are in, each link is waiting for an answer that never comes, and
    // that wait is what Stop has to break.
    WaitMessages(v, 3, 1);
    WaitMessages(c, 20, 1);
    HANDLE threads[2];
    // Stop may close the threads' own handles, so the test takes duplicates while they are valid.
    // SYNCHRONIZE is the only right that waiting needs.
    DuplicateHandle(GetCurrentProcess(), video->m_hThread, GetCurrentProcess(), &threads[0], SYNCHRONIZE, FALSE, 0);
    DuplicateHandle(GetCurrentProcess(), control->m_hThread, GetCurrentProcess(), &threads[1], SYNCHRONIZE, FALSE, 0);
    Stop();
    // With a timeout of 0 the call does not wait, so a thread that is still finishing fails the
    // check.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 0)) << "both threads ended before the stop returned";
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    // Polled, because other threads of the process may take a while to go; "at most" allows for
    // unrelated threads that end meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return CountProcessThreads() <= before; }, 5000))
        << "got " << CountProcessThreads() << " threads, expected at most " << before;
    EXPECT_EQ("peer", director.Call("wait-closed " + std::to_string(v)));
    EXPECT_EQ("peer", director.Call("wait-closed " + std::to_string(c)));
    EXPECT_EQ(CConnectionStatus::kConnecting, status().GetState()) << "a stop is no failure";
}

TEST_F(LoginTest, StopRightAfterStartLeavesNoThreadBehind) {
    PlainLogins();
    const int before = CountProcessThreads();
    // An immediate stop catches the threads at whatever stage they have reached, and over five
    // rounds any left behind add up in the count.
    for (int i = 0; i < 5; ++i) {
        Start();
        Stop();
    }
    EXPECT_TRUE(WaitUntil([&] { return CountProcessThreads() <= before; }, 5000))
        << "got " << CountProcessThreads() << " threads, expected at most " << before;
}

}  // namespace
