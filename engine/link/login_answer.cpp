/*
 * Builds and reads the login payloads and turns the server's verdict into a Win32 error code.
 * After the credentials, a challenge's text is extracted, combined with the password into a hash
 * and packed into the response. The functions keep no state and receive no buffer lengths, so
 * callers must supply payloads and output buffers of full size.
 */
#include "engine/link/login_answer.h"

#include <cstring>

#include "engine/wire/wire_messages.h"
#include "runtime/settings/md5.h"
#include "runtime/settings/text_utils.h"

DWORD ControlLoginFlags(const ConnectParams& params) {
    DWORD flags = 0;
    if (params.modeFlags & 2) flags |= wire::kLoginFlagMode2;
    if (params.option != 0) flags |= wire::kLoginFlagOption;
    return flags;
}

DWORD VideoLoginFlags(const ConnectParams& params) {
    DWORD flags = ControlLoginFlags(params);
    // Either bit gives the same flag. Mode flags 10 (bits 1 and 3) with option 0 yield 0x20 plus
    // 0x80, that is 0xA0.
    if (params.modeFlags & (4 | 8)) flags |= wire::kLoginFlagMode4or8;
    return flags;
}

void BuildLoginCredentials(const ConnectParams& params, BYTE out[60]) {
    wire::LoginCredentials* fields = reinterpret_cast<wire::LoginCredentials*>(out);
    WriteFieldText(fields->user, sizeof(fields->user), params.user.c_str(), wire::kNameFieldChars);
    WriteFieldText(fields->password, sizeof(fields->password), params.password.c_str(), wire::kNameFieldChars);
}

std::wstring ReadChallengeText(const BYTE* payload) {
    const wire::LoginChallengeLayout* challenge = LayoutAt<wire::LoginChallengeLayout>(payload);
    return ReadFieldTextW(challenge->text, wire::kChallengeUnits, wire::kChallengeUnits);
}

std::wstring ChallengeResponse(const std::string& password, const std::wstring& challenge) {
    // The inner hash covers 8-bit bytes and the outer one UTF-16 units, so the 32 digits are
    // widened before the challenge is appended. Changing either width or the order gives a
    // different answer from the one described for the protocol.
    std::string inner = Md5HexA(password.c_str());
    return Md5HexW(WidenString(inner) + challenge);
}

void BuildLoginResponse(const ConnectParams& params, const std::wstring& challenge, DWORD flags,
                        BYTE out[224]) {
    // Clears the bytes that no field below sets, such as +200 to +219, so that old buffer contents
    // are not sent.
    std::memset(out, 0, sizeof(wire::LoginResponseLayout));
    wire::LoginResponseLayout* fields = reinterpret_cast<wire::LoginResponseLayout*>(out);
    std::wstring user = WidenString(params.user);
    std::wstring response = ChallengeResponse(params.password, challenge);
    // Each field has 48 units, or 96 bytes, which puts the response at +96 and the first number at
    // +192. The limit of 47 leaves room for the final NUL.
    WriteFieldTextW(fields->user, 48, user.c_str(), wire::kResponseUnits);
    WriteFieldTextW(fields->response, 48, response.c_str(), wire::kResponseUnits);
    fields->five.Set(5);
    fields->thirtyFour.Set(34);
    fields->flags.Set(flags);
}

int LoginResultError(DWORD result) {
    switch (result) {
    case wire::kLoginAccepted: return 0;
    case wire::kLoginRefused: return ERROR_ACCESS_DENIED;               // 5
    case wire::kLoginTooMany: return ERROR_CONNECTION_COUNT_LIMIT;      // 1238
    case wire::kLoginExpired: return ERROR_CONTEXT_EXPIRED;             // 1931
    case wire::kLoginTimeRestricted: return ERROR_LOGIN_TIME_RESTRICTION;  // 1239
    // A result that is not listed counts as a failure, so an unknown code can't pass for a login.
    default: return ERROR_BAD_COMMAND;                                  // 22
    }
}

bool IsHardLoginRefusal(DWORD result) {
    // Result 1 and unlisted codes answer false here although LoginResultError gives them an error,
    // so false does not mean that the login succeeded.
    return result == wire::kLoginTooMany || result == wire::kLoginExpired ||
           result == wire::kLoginTimeRestricted;
}
