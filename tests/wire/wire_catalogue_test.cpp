#include <gtest/gtest.h>
#include <vector>
#include "engine/wire/wire_catalogue.h"

using namespace wire;

namespace {

std::vector<BYTE> Bytes(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

TEST(WireLayout, LoginResponseFieldsSitWhereTheTableSays) {
    control::MsgLoginResponse m;
    memset(&m, 0xEE, sizeof(m));
    WriteFieldTextW(m.user, 48, L"op", kResponseUnits);
    WriteFieldTextW(m.response, 48, L"0123456789abcdef0123456789abcdef", kResponseUnits);
    m.five.Set(5);
    m.thirtyFour.Set(34);
    memset(m.zero, 0, sizeof(m.zero));
    m.flags.Set(kLoginFlagMode2 | kLoginFlagOption);
    std::vector<BYTE> want(224, 0);
    want[0] = 'o';
    want[2] = 'p';
    const char* hex = "0123456789abcdef0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        want[96 + 2 * i] = static_cast<BYTE>(hex[i]);
    want[192] = 5;
    want[196] = 34;
    want[220] = 0x30;
    EXPECT_EQ(want, Bytes(&m, sizeof(m)));
}

TEST(WireLayout, VideoLoginReplyReadsFromHandWrittenBytes) {
    BYTE raw[66] = {0};
    const BYTE head[] = {0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11, 0x0F, 0, 0, 0, 0x03, 0, 0, 0,
                         0xF0, 0, 0, 0, 0x0C, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00, 0x77, 0x77};
    memcpy(raw, head, sizeof(head));
    memcpy(raw + 36, "Yard East", 9);
    const video::MsgLoginReply* r = LayoutAt<video::MsgLoginReply>(raw);
    EXPECT_EQ(0x11223344u, r->loginValue.Get());
    EXPECT_EQ(0x0Fu, r->liveCameraMask.Get());
    EXPECT_EQ(0x03u, r->archiveCameraMask.Get());
    EXPECT_EQ(0xF0u, r->inputMask.Get());
    EXPECT_EQ(0x0Cu, r->outputMask.Get());
    EXPECT_EQ(21u, r->protocolVersion.Get());
    EXPECT_EQ(0u, r->result.Get());
    EXPECT_EQ(0x0005u, LoginReplyAudioMask(*r, 21)) << "below version 22 the mask is 16 bits";
    EXPECT_EQ(0x77770005u, LoginReplyAudioMask(*r, 22));
    EXPECT_EQ("Yard East", ReadFieldText(r->serverName, 30, kNameFieldChars));
}

TEST(WireLayout, FrameHeadFlagsAndLengthAreUnaligned) {
    BYTE raw[23] = {0};
    raw[14] = 7;
    raw[15] = 0x51;
    raw[16] = 0x01;
    raw[17] = 2;
    raw[21] = 0xAB;
    raw[22] = 0xCD;
    const video::MsgVideoFrameHead* f = LayoutAt<video::MsgVideoFrameHead>(raw);
    EXPECT_EQ(7, f->camera);
    EXPECT_EQ(0x0151, f->flags.Get());
    EXPECT_EQ(2u, f->length.Get());
    EXPECT_EQ(kReceiveOk, CheckReceived(kLinkVideo, video::VideoFrame, raw, 23));
    EXPECT_EQ(kReceiveBadSize, CheckReceived(kLinkVideo, video::VideoFrame, raw, 22));
}

TEST(WireLayout, PtzCommandDoublesAreLittleEndianBitPatterns) {
    control::MsgPtzCommand m = {};
    m.camera.Set(3);
    m.command.Set(0x0102);
    m.values[0].Set(1.0);
    m.values[5].Set(-2.5);
    std::vector<BYTE> want(52, 0);
    want[0] = 3;
    want[2] = 0x02;
    want[3] = 0x01;
    want[4 + 6] = 0xF0;   // 1.0 = 0x3FF0000000000000
    want[4 + 7] = 0x3F;
    want[44 + 6] = 0x04;  // -2.5 = 0xC004000000000000
    want[44 + 7] = 0xC0;
    EXPECT_EQ(want, Bytes(&m, sizeof(m)));
    EXPECT_EQ(-2.5, m.values[5].Get());
}

TEST(WireLayout, ServerEventTextsAndValues) {
    BYTE raw[396] = {0};
    memcpy(raw + 128, "B-text", 6);
    memcpy(raw + 160, "C-text", 6);
    memcpy(raw + 192, "desk", 4);
    memset(raw + 224, 'D', 128);   // no NUL: the whole field
    memcpy(raw + 352, "A-text", 6);
    raw[384] = 9;
    raw[391] = 0x80;
    const event::MsgServerEvent* e = LayoutAt<event::MsgServerEvent>(raw);
    EXPECT_EQ("B-text", ReadFieldText(e->textB, 32, 32));
    EXPECT_EQ("C-text", ReadFieldText(e->textC, 32, 32));
    EXPECT_EQ("desk", ReadFieldText(e->addressee, 32, 32));
    EXPECT_EQ(std::string(128, 'D'), ReadFieldText(e->textD, 128, 128));
    EXPECT_EQ("A-text", ReadFieldText(e->textA, 32, 32));
    EXPECT_EQ(9u, e->valueA.Get());
    EXPECT_EQ(0x80000000u, e->valueB.Get());
}

TEST(WireLayout, ArchiveHeadsCarryTheirLengthWhereTheReceiverLooks) {
    BYTE frame[64 + 3] = {0};
    frame[52] = 2;
    frame[56] = 3;
    EXPECT_EQ(2, LayoutAt<video::MsgArchFrameHead>(frame)->kind);
    EXPECT_EQ(kReceiveOk, CheckReceived(kLinkVideo, video::ArchFrame, frame, sizeof(frame)));
    BYTE map[56] = {0};
    map[44] = 1;
    EXPECT_EQ(kReceiveBadSize, CheckReceived(kLinkVideo, video::ArchMapReply, map, 56));
    map[44] = 0;
    EXPECT_EQ(kReceiveOk, CheckReceived(kLinkVideo, video::ArchMapReply, map, 56));
}

struct SizeCase {
    LinkKind link;
    int type;
    int length;
    ReceiveCheck expected;
};

TEST(WireCatalogue, ReceivedSizes) {
    const SizeCase cases[] = {
        {kLinkControl, control::LoginReply, 66, kReceiveOk},
        {kLinkControl, control::LoginReply, 65, kReceiveBadSize},
        {kLinkControl, control::LoginReply, 67, kReceiveBadSize},
        {kLinkControl, control::LoginChallenge, 124, kReceiveOk},
        {kLinkControl, control::StateEvent, 8, kReceiveOk},
        {kLinkControl, control::PtzDone, 1, kReceiveOk},
        {kLinkControl, control::InputValues, 85, kReceiveOk},
        {kLinkControl, control::StatusMasks, 28, kReceiveOk},
        {kLinkControl, control::PtzAvailable, 88, kReceiveOk},
        {kLinkControl, control::PtzNames, 170, kReceiveOk},
        {kLinkControl, control::PtzNames, 0, kReceiveOk},
        {kLinkControl, 999, 4, kReceiveNotHandled},
        {kLinkControl, video::CameraInfo, 35, kReceiveNotHandled},
        {kLinkVideo, video::LoginReply, 66, kReceiveOk},
        {kLinkVideo, video::CameraInfo, 35, kReceiveOk},
        {kLinkVideo, video::InoutState, 8, kReceiveOk},
        {kLinkVideo, video::InputName, 31, kReceiveOk},
        {kLinkVideo, video::OutputName, 31, kReceiveOk},
        {kLinkVideo, video::AudioName, 36, kReceiveOk},
        {kLinkVideo, video::SessionTime, 36, kReceiveOk},
        {kLinkVideo, video::ArchSeekReply, 40, kReceiveOk},
        {kLinkVideo, video::ArchSeekReply, 41, kReceiveBadSize},
        {kLinkVideo, 20, 60, kReceiveNotHandled},
        {kLinkStream, video::CameraInfo, 35, kReceiveNotHandled},
        {kLinkStream, video::LoginChallenge, 124, kReceiveOk},
        {kLinkEvent, event::ServerEvent, 396, kReceiveOk},
        {kLinkEvent, event::ServerEvent, 395, kReceiveBadSize},
        {kLinkEvent, event::ServerEventAck, 4, kReceiveNotHandled},
    };
    std::vector<BYTE> zeros(400, 0);
    for (const SizeCase& c : cases) {
        EXPECT_EQ(c.expected, CheckReceived(c.link, c.type, zeros.data(), c.length))
            << "link " << c.link << ", type " << c.type << ", length " << c.length;
    }
}

TEST(WireCatalogue, LengthFieldsFromTheNetworkCannotWrap) {
    // 12 + 0xFFFFFFF4 wraps to 0 in 32 bits; the check must not accept a 12-byte packet.
    BYTE audio[12] = {0xF4, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(kReceiveBadSize, CheckReceived(kLinkControl, control::AudioData, audio, 12));
    BYTE frame[21] = {0};
    frame[17] = frame[18] = frame[19] = frame[20] = 0xFF;
    EXPECT_EQ(kReceiveBadSize, CheckReceived(kLinkVideo, video::VideoFrame, frame, 21));
    EXPECT_EQ(kReceiveBadSize, CheckReceived(kLinkVideo, video::VideoFrame, frame, 20));
    EXPECT_TRUE(IsExactSum(21, 21, 0));
    EXPECT_FALSE(IsExactSum(20, 21, 0xFFFFFFFFu));
}

struct GateCase {
    LinkKind link;
    int type;
    uint32_t pv;
    bool allowed;
};

TEST(WireCatalogue, VersionGates) {
    const GateCase cases[] = {
        {kLinkControl, control::AudioEnable, 4, false}, {kLinkControl, control::AudioEnable, 5, true},
        {kLinkControl, control::AudioMask, 9, false}, {kLinkControl, control::AudioMask, 10, true},
        {kLinkControl, control::ControlStart, 9, false}, {kLinkControl, control::ControlStart, 10, true},
        {kLinkControl, control::CameraCommand, 18, false}, {kLinkControl, control::CameraCommand, 19, true},
        {kLinkControl, control::CameraRefresh, 24, false}, {kLinkControl, control::CameraRefresh, 25, true},
        {kLinkControl, control::SetOutput, 0, true}, {kLinkControl, control::PtzCommand, 0, true},
        {kLinkVideo, video::CameraActiveMask, 22, true}, {kLinkVideo, video::CameraActiveMask, 23, false},
        {kLinkVideo, video::StreamValuesV1, 2, false}, {kLinkVideo, video::StreamValuesV1, 3, true},
        {kLinkVideo, video::StreamValuesV1, 22, true}, {kLinkVideo, video::StreamValuesV1, 23, false},
        {kLinkVideo, video::CameraActive, 22, false}, {kLinkVideo, video::CameraActive, 23, true},
        {kLinkVideo, video::StreamValue3, 23, true}, {kLinkVideo, video::StreamValue2, 22, false},
        {kLinkVideo, video::StreamValues, 23, true}, {kLinkVideo, video::StreamSize, 22, false},
        {kLinkVideo, video::StreamLevel, 23, true},
        {kLinkVideo, video::ArchEnable, 6, false}, {kLinkVideo, video::ArchEnable, 7, true},
        {kLinkVideo, video::ArchSeek, 7, true}, {kLinkVideo, video::ArchRead, 6, false},
        {kLinkVideo, video::ArchSeekExtra, 25, false}, {kLinkVideo, video::ArchSeekExtra, 26, true},
        {kLinkVideo, video::ArchMapRequest, 0, true}, {kLinkVideo, video::Resync, 0, true},
        {kLinkStream, video::CameraActive, 0, true}, {kLinkStream, video::StreamValues, 22, false},
    };
    for (const GateCase& c : cases) {
        EXPECT_EQ(c.allowed, IsSendAllowed(c.link, c.type, c.pv))
            << "link " << c.link << ", type " << c.type << ", version " << c.pv;
    }
}

TEST(WireCatalogue, RulesWithinOneMessage) {
    EXPECT_EQ(100u, ArchMapRequestBins(100, 5));
    EXPECT_EQ(0x80000064u, ArchMapRequestBins(100, 6));
    EXPECT_EQ(15u, StreamValuesV1Camera(17, 20));
    EXPECT_EQ(17u, StreamValuesV1Camera(17, 22));
    EXPECT_EQ(3u, StreamValuesV1Camera(3, 3));
    EXPECT_EQ(10u, kResyncAudioMinVersion);
}

TEST(WireText, NamesAreCutToTwentyNineCharactersAndPadded) {
    char field[30];
    memset(field, 'x', sizeof(field));
    WriteFieldText(field, 30, "abcdefghijklmnopqrstuvwxyz0123456789ABCD", kNameFieldChars);
    EXPECT_EQ(std::string("abcdefghijklmnopqrstuvwxyz012"), std::string(field, 29));
    EXPECT_EQ('\0', field[29]);
    char full[30];
    memset(full, 'N', sizeof(full));   // a server name without a NUL
    EXPECT_EQ(std::string(29, 'N'), ReadFieldText(full, 30, kNameFieldChars));
    char audio[32];
    memset(audio, 'q', sizeof(audio));
    EXPECT_EQ(std::string(29, 'q'), ReadFieldText(audio, 32, kNameFieldChars));
}

TEST(WireText, UserNameGoesWholeInTheResponseAndChallengeEndsAtItsField) {
    LeU16 units[48];
    std::wstring forty(40, L'u');
    WriteFieldTextW(units, 48, forty.c_str(), kResponseUnits);
    EXPECT_EQ(forty, ReadFieldTextW(units, 48, 48));
    std::wstring sixty(60, L'c');
    WriteFieldTextW(units, 48, sixty.c_str(), kResponseUnits);
    EXPECT_EQ(0, units[47].Get()) << "47 units at most, the last unit stays 0";
    BYTE challenge[124];
    memset(challenge, 'z', sizeof(challenge));   // no 0 unit anywhere
    const LoginChallengeLayout* c = LayoutAt<LoginChallengeLayout>(challenge);
    EXPECT_EQ(std::wstring(47, static_cast<wchar_t>(0x7A7A)), ReadFieldTextW(c->text, kChallengeUnits, kChallengeUnits))
        << "the text ends with its 94-byte field";
}

}  // namespace
