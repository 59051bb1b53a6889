// The messages a recording server and this client exchange: numbers and
// payload layouts of the control, video (and per-camera stream) and event
// connections. Payloads follow the 8-byte frame header {i32 type, i32 length};
// offsets below are from the start of the payload. Every layout is made of
// byte-aligned little-endian fields (wire_fields.h) and its size is checked
// here against the protocol's table, as are the offsets the receivers read.
//
// The same number means different things on different connections (10, 41
// and 43, for example), so each connection kind has its own namespace.
// Text fields are 8-bit ANSI text, NUL-padded, unless they are LeU16 arrays
// (UTF-16LE). Fields named unread* are sent as zero and ignored on receipt.
#pragma once

#include <stddef.h>
#include "engine/wire/wire_fields.h"

namespace wire {

// Frame header limits: a type or length outside these closes the connection.
const int kMaxMessageType = 2000;
const int kMaxMessageLength = 2000000;
const int kFrameHeaderSize = 8;

// Names and passwords travel cut to 29 characters in 30-byte fields.
const int kNameFieldChars = 29;

// ---- Layouts that several connections share ----

// Login request with the credentials (control 20; the video form adds a flags byte).
struct LoginCredentials {
    char user[30];
    char password[30];
};
static_assert(sizeof(LoginCredentials) == 60, "login request");

// Answer to a login challenge (control 44, video and stream 31).
struct LoginResponseLayout {
    LeU16 user[48];        // at most 47 units, 0-padded
    LeU16 response[48];    // 32 lowercase hex digits of the MD5 answer, 0-padded
    LeU32 five;            // always 5
    LeU32 thirtyFour;      // always 34
    BYTE zero[20];
    LeU32 flags;           // kResponseFlag*
};
static_assert(sizeof(LoginResponseLayout) == 224, "login response");
static_assert(offsetof(LoginResponseLayout, response) == 96, "login response: response");
static_assert(offsetof(LoginResponseLayout, five) == 192, "login response: 5");
static_assert(offsetof(LoginResponseLayout, flags) == 220, "login response: flags");
const int kResponseUnits = 47;
const uint32_t kLoginFlagOption = 0x10;     // the connection option is non-zero
const uint32_t kLoginFlagMode2 = 0x20;      // mode flags bit 1 (2)
const uint32_t kLoginFlagMode4or8 = 0x80;   // mode flags bit 2 (4) or 3 (8); video side only

// Login reply (control 21, video and stream 4). The control connection reads
// only loginValue, protocolVersion and result.
struct LoginReplyLayout {
    LeU32 unread0;
    LeU32 loginValue;
    LeU32 liveCameraMask;      // bit i = object i present
    LeU32 archiveCameraMask;
    LeU32 inputMask;
    LeU32 outputMask;
    LeU32 protocolVersion;
    LeU32 result;              // kLoginResult*
    LeU32 audioMask;           // u16 when the protocol version is below 22
    char serverName[30];       // read to the first NUL, at most 29 characters
};
static_assert(sizeof(LoginReplyLayout) == 66, "login reply");
static_assert(offsetof(LoginReplyLayout, loginValue) == 4, "login reply: value");
static_assert(offsetof(LoginReplyLayout, protocolVersion) == 24, "login reply: version");
static_assert(offsetof(LoginReplyLayout, result) == 28, "login reply: result");
static_assert(offsetof(LoginReplyLayout, audioMask) == 32, "login reply: audio mask");
static_assert(offsetof(LoginReplyLayout, serverName) == 36, "login reply: name");
enum LoginResult : uint32_t {
    kLoginAccepted = 0,
    kLoginRefused = 1,          // becomes 5 (access denied)
    kLoginTooMany = 2,          // becomes 1238
    kLoginExpired = 3,          // becomes 1931
    kLoginTimeRestricted = 4    // becomes 1239; any other result becomes 22
};

// Login challenge (control 45, video and stream 32). The receiver reads at
// most 47 units of text (bytes 0..93, ended by a 0 unit or the field's end)
// and never bytes 94..103; the control connection also reads the value.
struct LoginChallengeLayout {
    LeU16 text[47];
    BYTE unread94[10];
    LeU32 value;
    BYTE unread108[16];
};
static_assert(sizeof(LoginChallengeLayout) == 124, "login challenge");
static_assert(offsetof(LoginChallengeLayout, value) == 104, "login challenge: value");
const int kChallengeUnits = 47;

// ---- Control connection (the server's port + 1) ----
namespace control {

enum MessageType : int {
    // client to server
    LoginRequest = 20,
    LoginResponse = 44,
    KeepAlive = 34,
    SetOutput = 22,
    PtzCommand = 24,
    AudioEnable = 36,
    AudioMask = 39,
    ControlStart = 41,
    CameraCommand = 48,
    CameraRefresh = 60,
    // server to client
    LoginReply = 21,
    LoginChallenge = 45,
    StateEvent = 10,
    PtzDone = 25,
    InputValues = 33,
    AudioData = 37,
    StatusMasks = 43,
    PtzAvailable = 61,
    PtzNames = 62
};

using MsgLoginRequest = LoginCredentials;                 // 60; the first one is all zero
using MsgLoginResponse = LoginResponseLayout;             // 224
struct MsgKeepAlive { LeU32 zero; };                      // 4
static_assert(sizeof(MsgKeepAlive) == 4, "control keep-alive");
struct MsgSetOutput { BYTE output; BYTE state; };         // state 1 on, 0 off
static_assert(sizeof(MsgSetOutput) == 2, "set output");
struct MsgPtzCommand {
    LeU16 camera;
    LeU16 command;
    LeF64 values[6];
};
static_assert(sizeof(MsgPtzCommand) == 52, "PTZ command");
struct MsgAudioEnable { LeU32 on; };
static_assert(sizeof(MsgAudioEnable) == 4, "audio enable");
struct MsgAudioMask { LeU32 mask; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgAudioMask) == 12, "audio mask");
struct MsgControlStart { LeU32 one; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgControlStart) == 12, "control start");
struct MsgCameraCommand { LeU32 one; LeU32 camera; LeU32 value; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgCameraCommand) == 20, "camera command");
struct MsgCameraRefresh { LeU32 kind; LeU32 camera; LeU32 zero1; LeU32 zero2; };   // kind 2, then 1
static_assert(sizeof(MsgCameraRefresh) == 16, "camera refresh");

using MsgLoginReply = LoginReplyLayout;                   // 66
using MsgLoginChallenge = LoginChallengeLayout;           // 124
struct MsgStateEvent { LeU32 code; LeU32 index; };
static_assert(sizeof(MsgStateEvent) == 8, "state event");
struct MsgPtzDone { BYTE camera; };
static_assert(sizeof(MsgPtzDone) == 1, "PTZ done");
struct MsgInputValues {
    BYTE input;
    BYTE unread1[4];
    LeI64 values[10];
};
static_assert(sizeof(MsgInputValues) == 85, "input values");
static_assert(offsetof(MsgInputValues, values) == 5, "input values: values");
// Sound packet: this head, then `length` bytes; the message is exactly 12 + length.
struct MsgAudioDataHead {
    LeU32 length;
    BYTE unread4[8];
};
static_assert(sizeof(MsgAudioDataHead) == 12, "audio data head");
struct MsgStatusMasks {
    LeU32 cameraStatusA;
    LeU32 audioStatusA;
    LeU32 cameraStatusB;
    LeU32 audioStatusB;
    LeU32 cameraStatusC;
    LeU32 unread20;
    LeU32 unread24;
};
static_assert(sizeof(MsgStatusMasks) == 28, "status masks");
// Command i (0..141) is available when bit (i mod 8) of bits[i / 8] is set.
struct MsgPtzAvailable {
    LeU32 camera;
    LeU32 unread4;
    BYTE bits[80];
};
static_assert(sizeof(MsgPtzAvailable) == 88, "PTZ available");
const int kPtzCommandCount = 142;
// MsgPtzNames is any number of these records; a trailing part shorter than a
// record is ignored.
struct PtzNameRecord {
    LeU32 camera;
    LeU32 command;       // 0..141
    LeU32 secondValue;
    LeU32 unread12;
    LeU16 name[32];      // UTF-16LE, NUL-terminated within the field
};
static_assert(sizeof(PtzNameRecord) == 80, "PTZ name record");

// State event codes.
enum StateEventCode : uint32_t {
    kOutputOn = 10, kOutputOff = 11,
    kInputActiveOn = 12, kInputActiveOff = 13,
    kDomeOn = 18, kDomeOff = 19,
    kCameraFlagDClear = 20, kCameraFlagDSet = 21,
    kInputAlarmOn = 22, kInputAlarmOff = 23
};

}  // namespace control

// ---- Video connection (the server's port) and per-camera stream connections ----
namespace video {

enum MessageType : int {
    // client to server
    LoginRequest = 3,
    LoginResponse = 31,
    KeepAlive = 10,
    Resync = 5,
    VideoEnable = 11,
    CameraActiveMask = 13,
    ArchiveMode = 15,
    ArchMapRequest = 16,
    StreamValuesV1 = 25,
    CameraActive = 40,
    StreamValue3 = 41,
    StreamValue2 = 42,
    StreamValues = 43,
    StreamSize = 44,
    StreamLevel = 45,
    ArchEnable = 1000,
    ArchSeek = 1001,
    ArchSeekExtra = 1015,
    ArchRead = 1003,
    // server to client
    LoginReply = 4,
    LoginChallenge = 32,
    VideoFrame = 14,
    CameraInfo = 6,
    InoutState = 7,
    InputName = 8,
    OutputName = 9,
    AudioName = 30,
    SessionTime = 33,
    ArchMapReply = 17,
    ArchSeekReply = 1002,
    ArchFrame = 1004
};

struct MsgLoginRequest {           // 61; the first one is all zero
    LoginCredentials credentials;
    BYTE flags;                    // kLoginFlag*
};
static_assert(sizeof(MsgLoginRequest) == 61, "video login request");
using MsgLoginResponse = LoginResponseLayout;
struct MsgKeepAlive { BYTE zero; };
static_assert(sizeof(MsgKeepAlive) == 1, "video keep-alive");
struct MsgResync { BYTE kind; BYTE index; };
static_assert(sizeof(MsgResync) == 2, "resync");
enum ResyncKind : BYTE {
    kResyncCamera = 1, kResyncInput = 2, kResyncOutput = 3, kResyncAllInOut = 4, kResyncAudio = 5
};
struct MsgVideoEnable { LeU32 one; };
static_assert(sizeof(MsgVideoEnable) == 4, "video enable");
struct MsgCameraActiveMask { LeU32 mask; };
static_assert(sizeof(MsgCameraActiveMask) == 4, "camera active mask");
struct MsgArchiveMode { BYTE one; };
static_assert(sizeof(MsgArchiveMode) == 1, "archive mode");
struct MsgArchMapRequest {
    LeU32 bins;        // bit 31 set when the protocol version is above 5 (32-bit entries)
    LeI64 start;
    LeI64 end;
};
static_assert(sizeof(MsgArchMapRequest) == 20, "arch map request");
const uint32_t kArchMapWideEntries = 0x80000000u;
struct MsgStreamValuesV1 { LeU32 camera; LeU32 value4; LeU32 value5; LeU32 zero; };
static_assert(sizeof(MsgStreamValuesV1) == 16, "stream values v1");
struct MsgCameraActive { LeU32 camera; LeU32 active; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgCameraActive) == 16, "camera active");
struct MsgStreamValue3 { LeU32 camera; LeU32 value3; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgStreamValue3) == 16, "stream value 3");
struct MsgStreamValue2 { LeU32 camera; LeU32 value2; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgStreamValue2) == 16, "stream value 2");
struct MsgStreamValues { LeU32 camera; LeU32 value4; LeU32 value5; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgStreamValues) == 20, "stream values");
struct MsgStreamSize { LeU32 camera; LeU32 width; LeU32 height; LeU32 zero[8]; };
static_assert(sizeof(MsgStreamSize) == 44, "stream size");
struct MsgStreamLevel { LeU32 camera; LeU32 level; LeU32 zero1; LeU32 zero2; };   // level 50, 12, 6, 3 or 1
static_assert(sizeof(MsgStreamLevel) == 16, "stream level");
struct MsgArchEnable { LeU32 on; LeU32 zero; };
static_assert(sizeof(MsgArchEnable) == 8, "arch enable");
struct MsgArchSeek {
    LeI64 target;
    LeU32 cameraMask;
    LeU32 flags;       // bit 1: a MsgArchSeekExtra follows (protocol version above 25)
    LeU32 sequence;
    LeU32 zero;
};
static_assert(sizeof(MsgArchSeek) == 24, "arch seek");
const uint32_t kSeekFlagExtra = 0x2;
struct MsgArchSeekExtra { LeU32 value; LeU32 zero1; LeU32 zero2; };
static_assert(sizeof(MsgArchSeekExtra) == 12, "arch seek extra");
struct MsgArchRead { LeU32 count; LeU32 flags; LeU32 sequence; };
static_assert(sizeof(MsgArchRead) == 12, "arch read");

using MsgLoginReply = LoginReplyLayout;
using MsgLoginChallenge = LoginChallengeLayout;
// Live frame: this head, then `length` bytes of video payload; the message is
// exactly 21 + length.
struct MsgVideoFrameHead {
    BYTE unread0[14];
    BYTE camera;       // video connection only; a stream connection has its own camera
    LeU16 flags;       // kFrameFlag*
    LeU32 length;
};
static_assert(sizeof(MsgVideoFrameHead) == 21, "video frame head");
static_assert(offsetof(MsgVideoFrameHead, flags) == 15, "video frame: flags");
static_assert(offsetof(MsgVideoFrameHead, length) == 17, "video frame: length");
const uint16_t kFrameFlagKey = 0x01;
const uint16_t kFrameFlagDependent = 0x02;
const uint16_t kFrameFlagIndependent = 0x04;
const uint16_t kFrameFlagValid = 0x10;     // frames without it are ignored
const uint16_t kFrameFlagValueA = 0x40;
struct MsgCameraInfo {
    BYTE camera;
    LeU32 flags;       // bits 0-2 dome control, bit 3 status flag D
    char name[30];
};
static_assert(sizeof(MsgCameraInfo) == 35, "camera info");
struct MsgInoutState { LeU32 inputAlarmMask; LeU32 outputStateMask; };
static_assert(sizeof(MsgInoutState) == 8, "in/out state");
struct MsgInputName { BYTE input; char name[30]; };
static_assert(sizeof(MsgInputName) == 31, "input name");
struct MsgOutputName { BYTE output; char name[30]; };
static_assert(sizeof(MsgOutputName) == 31, "output name");
struct MsgAudioName { LeU32 channel; char name[32]; };   // at most 29 characters read
static_assert(sizeof(MsgAudioName) == 36, "audio name");
struct MsgSessionTime { LeU32 seconds; BYTE unread4[32]; };
static_assert(sizeof(MsgSessionTime) == 36, "session time");
// Archive map reply part: this head, then `tailLength` bytes (coded entries of
// the three mask arrays, then the times); the message is exactly 56 + tailLength.
struct MsgArchMapReplyHead {
    LeI64 requestStart;
    LeI64 requestEnd;
    LeI64 partStart;
    LeI64 partEnd;
    LeI32 entriesA;
    LeI32 entriesB;
    LeI32 entriesC;
    LeU32 tailLength;
    LeU32 format;      // bit 31: 32-bit entries; bits 0-30: decoded entries per part
    LeI32 timeCount;
};
static_assert(sizeof(MsgArchMapReplyHead) == 56, "arch map reply head");
static_assert(offsetof(MsgArchMapReplyHead, tailLength) == 44, "arch map reply: length");
struct MsgArchSeekReply { LeU32 w[10]; };
static_assert(sizeof(MsgArchSeekReply) == 40, "arch seek reply");
// Archive frame: this head, then `length` bytes of video payload; the message
// is exactly 64 + length.
struct MsgArchFrameHead {
    LeU32 camera;
    LeU32 valueA;
    LeU32 valueB;
    LeU32 unread12;
    LeI64 time;
    LeI64 position;
    LeI64 nextPosition;
    LeU32 unread40;
    LeU32 sequence;
    LeU32 marker;      // 10 asks for the next read request
    BYTE kind;
    BYTE unread53[3];
    LeU32 length;
    LeU32 unread60;
};
static_assert(sizeof(MsgArchFrameHead) == 64, "arch frame head");
static_assert(offsetof(MsgArchFrameHead, kind) == 52, "arch frame: kind");
static_assert(offsetof(MsgArchFrameHead, length) == 56, "arch frame: length");

}  // namespace video

// ---- Event connection (a server connects to the client's listening port) ----
namespace event {

enum MessageType : int {
    ServerEvent = 1,      // server to client
    ServerEventAck = 2    // client to server
};

struct MsgServerEvent {
    BYTE unread0[128];
    char textB[32];
    char textC[32];
    char addressee[32];   // must equal the listener's identity
    char textD[128];
    char textA[32];
    LeU32 valueA;
    LeU32 valueB;
    LeU32 unread392;
};
static_assert(sizeof(MsgServerEvent) == 396, "server event");
static_assert(offsetof(MsgServerEvent, textB) == 128, "server event: text B");
static_assert(offsetof(MsgServerEvent, addressee) == 192, "server event: addressee");
static_assert(offsetof(MsgServerEvent, textD) == 224, "server event: text D");
static_assert(offsetof(MsgServerEvent, textA) == 352, "server event: text A");
static_assert(offsetof(MsgServerEvent, valueA) == 384, "server event: value A");
struct MsgServerEventAck { LeU32 zero; };
static_assert(sizeof(MsgServerEventAck) == 4, "server event ack");

}  // namespace event

}  // namespace wire
