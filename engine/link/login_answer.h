// The login steps that the control, video and stream connections share: the
// credentials request, the answer to an MD5 login challenge, and what a login
// reply's result means.
#pragma once

#include <windows.h>
#include <string>

#include "engine/link/connect_params.h"

// Login flags of the control link (+220 of message 44): 0x20 for mode-flag
// bit 1, 0x10 when the option is set.
DWORD ControlLoginFlags(const ConnectParams& params);
// Login flags of the video and stream links: the control flags plus 0x80 for
// mode-flag bit 2 or bit 3.
DWORD VideoLoginFlags(const ConnectParams& params);

// The 60-byte credentials: user at +0 and password at +30, each the first 29
// characters of the parameter, NUL-padded in its 30-byte field.
void BuildLoginCredentials(const ConnectParams& params, BYTE out[60]);

// Challenge text of a login challenge payload (124 bytes): UTF-16LE from +0,
// at most 47 units, ended by the first NUL; the bytes from +94 are never read.
std::wstring ReadChallengeText(const BYTE* payload);

// The 32 lower-case hex digits answering `challenge`:
// MD5 over the UTF-16LE bytes of (MD5 hex of the password's 8-bit bytes,
// widened) followed by the challenge text.
std::wstring ChallengeResponse(const std::string& password, const std::wstring& challenge);

// The 224-byte login response: user (widened, at most 47 units) at +0, the
// response at +96, u32 5 at +192, u32 34 at +196, u32 flags at +220.
void BuildLoginResponse(const ConnectParams& params, const std::wstring& challenge, DWORD flags,
                        BYTE out[224]);

// Result of a login reply (u32 at +28) as a connection error: 1 -> 5,
// 2 -> 1238, 3 -> 1931, 4 -> 1239, any other non-zero -> 22, 0 -> 0.
int LoginResultError(DWORD result);
// Results that refuse the login whatever step the link is at (2, 3, 4).
bool IsHardLoginRefusal(DWORD result);
