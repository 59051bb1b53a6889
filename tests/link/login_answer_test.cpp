// The login pieces the links share: credentials, the challenge answer and
// its message, login flags, result errors, and the tick's silence verdict.
#include <gtest/gtest.h>

#include <string>

#include "engine/link/login_answer.h"
#include "engine/link/socket_threads.h"
#include "engine/wire/wire_fields.h"

namespace {

// Exercises the login helpers as plain functions, with no socket or thread: each test feeds fixed
// inputs to a builder, reader or judge and compares the bytes or values that come back. Two of the
// message buffers are filled with 0xCD first, so a byte the builder leaves unwritten fails a check
// for zero. The two small readers here turn fixed-size text fields back into strings for those
// comparisons. The mapping tests run tables of cases, and each failure prints the inputs of its
// row.
std::string FieldText(const BYTE* field, int size) {
    return ReadFieldText(reinterpret_cast<const char*>(field), size, size);
}

// The size counts UTF-16 units, not bytes: a field of 48 units takes 96 bytes, which is why the
// answer is read at out + 96.
std::wstring FieldTextW(const BYTE* field, int units) {
    return ReadFieldTextW(reinterpret_cast<const LeU16*>(field), units, units);
}

TEST(LoginAnswerTest, CredentialsAreCutTo29Characters) {
    ConnectParams params;
    params.user = std::string(40, 'u');
    params.password = "secret";
    BYTE out[60];
    memset(out, 0xCD, sizeof(out));
    BuildLoginCredentials(params, out);
    EXPECT_EQ(std::string(29, 'u'), FieldText(out, 30));
    EXPECT_EQ(0, out[29]) << "the user field ends with a NUL";
    EXPECT_EQ("secret", FieldText(out + 30, 30));
    // "secret" fills +30 to +35, so the check starts at its terminator and runs to the end of the
    // second 30-byte field.
    for (int i = 36; i < 60; ++i) EXPECT_EQ(0, out[i]) << "padding at +" << i;
}

TEST(LoginAnswerTest, ChallengeResponseIsTheDoubleMd5) {
    // MD5 hex over UTF-16LE of (MD5 hex of the password) + challenge.
    EXPECT_EQ(L"6c170b72d48ef1823d2c58ad4c65ae56", ChallengeResponse("secret", L"challenge"));
    EXPECT_EQ(L"bcae88c3a0a3f7fafacbcf5e48c3cf0b", ChallengeResponse("", L"abc"));
}

TEST(LoginAnswerTest, ChallengeTextIsReadUpTo47UnitsAndNoFurther) {
    BYTE payload[124];
    memset(payload, 0, sizeof(payload));
    std::wstring text;
    for (int i = 0; i < 60; ++i) text.push_back(static_cast<wchar_t>(L'0' + i % 10));
    // 52 units fill +0..+103: the last five sit in bytes the client never reads.
    for (int i = 0; i < 52; ++i) WriteLeU16(payload + 2 * i, static_cast<uint16_t>(text[i]));
    // 52 units end exactly at +104, and this non-zero value follows at once, so no NUL stops a
    // reader that ignores the limit of 47.
    WriteLeU32(payload + 104, 0x11223344);
    EXPECT_EQ(text.substr(0, 47), ReadChallengeText(payload));
    // The answer has to be computed over the 47 units read, not over the 52 that were written.
    EXPECT_EQ(L"0efb07177ea65f4bd24fabdc61efa403", ChallengeResponse("pw", ReadChallengeText(payload)));

    // Byte 6 is unit 3, so units 0 to 2 remain and the text becomes "012".
    WriteLeU16(payload + 6, 0);
    EXPECT_EQ(text.substr(0, 3), ReadChallengeText(payload)) << "a NUL ends the text earlier";
}

TEST(LoginAnswerTest, ResponseMessageLayout) {
    ConnectParams params;
    params.user = std::string(40, 'v');
    params.password = "secret";
    params.modeFlags = 2;
    BYTE out[224];
    memset(out, 0xCD, sizeof(out));
    BuildLoginResponse(params, L"challenge", 0x20, out);
    EXPECT_EQ(std::wstring(40, L'v'), FieldTextW(out, 48)) << "the user goes whole up to 47 units";
    EXPECT_EQ(L"6c170b72d48ef1823d2c58ad4c65ae56", FieldTextW(out + 96, 48));
    EXPECT_EQ(5u, ReadLeU32(out + 192));
    EXPECT_EQ(34u, ReadLeU32(out + 196));
    for (int i = 200; i < 220; ++i) EXPECT_EQ(0, out[i]) << "zero at +" << i;
    EXPECT_EQ(0x20u, ReadLeU32(out + 220));

    params.user = std::string(60, 'w');
    BuildLoginResponse(params, L"x", 0, out);
    // The read may return 48 units, so a builder that used the last unit for text instead of the
    // NUL would fail here.
    EXPECT_EQ(std::wstring(47, L'w'), FieldTextW(out, 48));
}

TEST(LoginAnswerTest, LoginFlagsByModeAndOption) {
    // The modes combine as bits: 2 gives 0x20 on both links, while 4 and 8 give 0x80 on the video
    // link only. Mode 14 is 2 + 4 + 8, hence 0x20 for control and 0x20 | 0x80 = 0xA0 for video.
    // Option 1 adds 0x10 to both, as in 0x20 | 0x10 = 0x30.
    struct Case { int mode; int option; DWORD control; DWORD video; } cases[] = {
        {0, 0, 0x00, 0x00}, {2, 0, 0x20, 0x20}, {4, 0, 0x00, 0x80}, {8, 0, 0x00, 0x80},
        {14, 0, 0x20, 0xA0}, {2, 1, 0x30, 0x30}, {1, 0, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        ConnectParams params;
        params.modeFlags = c.mode;
        params.option = c.option;
        EXPECT_EQ(c.control, ControlLoginFlags(params)) << "mode " << c.mode << " option " << c.option;
        EXPECT_EQ(c.video, VideoLoginFlags(params)) << "mode " << c.mode << " option " << c.option;
    }
}

TEST(LoginAnswerTest, ResultErrors) {
    // Only results 2, 3 and 4 are hard refusals, each with its own error. Result 1 carries an
    // error without being hard, and 5, 7 and 0xFFFFFFFF share the fallback 22.
    struct Case { DWORD result; int error; bool hard; } cases[] = {
        {0, 0, false}, {1, 5, false}, {2, 1238, true}, {3, 1931, true},
        {4, 1239, true}, {5, 22, false}, {7, 22, false}, {0xFFFFFFFF, 22, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error, LoginResultError(c.result)) << "result " << c.result;
        EXPECT_EQ(c.hard, IsHardLoginRefusal(c.result)) << "result " << c.result;
    }
}

TEST(SilenceVerdictTest, KeepAliveAfterMoreThanTwoWholeSecondsAliveUpToTheTimeout) {
    // The elapsed time is an unsigned difference cut to whole seconds, which keeps it right across
    // the wrap: 0x00000A00 - 0xFFFFFF00 = 0xB00 = 2816 ms, or 2 s. The two outcomes are
    // independent, so a link past its timeout still asks for a keep-alive. With a timeout of zero
    // or less the verdict is not judged, and it reads as alive.
    struct Case { DWORD now; DWORD last; int timeout; bool judged; int alive; bool keepAlive; } cases[] = {
        {5000, 5000, 10, true, 1, false},
        {7000, 5000, 10, true, 1, false},    // exactly 2 s: no keep-alive
        {7999, 5000, 10, true, 1, false},    // 2.999 s is 2 whole seconds
        {8000, 5000, 10, true, 1, true},     // 3 s
        {15999, 5000, 10, true, 1, true},    // 10 whole seconds: still alive
        {16000, 5000, 10, true, 0, true},    // 11 s
        {16000, 5000, 0, false, 1, false},   // timeout 0: nothing at all
        {16000, 5000, -3, false, 1, false},
        {0x00000A00, 0xFFFFFF00, 10, true, 1, false},   // across the tick-count wrap: 2.8 s
        {0x00001000, 0xFFFFFF00, 1, true, 0, true},     // 4.35 s
    };
    for (const Case& c : cases) {
        SILENCE_VERDICT v = JudgeSilence(c.now, c.last, c.timeout);
        EXPECT_EQ(c.judged, v.judged) << "now " << c.now << " last " << c.last << " timeout " << c.timeout;
        EXPECT_EQ(c.alive, v.alive) << "now " << c.now << " last " << c.last << " timeout " << c.timeout;
        EXPECT_EQ(c.keepAlive, v.sendKeepAlive) << "now " << c.now << " last " << c.last << " timeout " << c.timeout;
    }
}

}  // namespace
