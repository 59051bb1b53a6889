// MD5 (RFC 1321) and the hexadecimal digest texts of the login challenge.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class CMd5 {
public:
    enum { kDigestBytes = 16 };

    CMd5();
    void Update(const void* data, size_t bytes);
    // Pads, closes and writes the digest; the object must be reset to reuse it.
    void Final(BYTE digest[kDigestBytes]);
    void Reset();

private:
    void Transform(const BYTE block[64]);

    UINT32 m_state[4];
    ULONGLONG m_bytes;   // message length so far
    BYTE m_block[64];    // the part of a block not yet transformed
};

// MD5 of the text's bytes up to its NUL, as 32 lower-case hexadecimal digits.
std::string Md5HexA(const char* text);
// MD5 of the string's UTF-16LE bytes (no terminator), as 32 lower-case digits.
std::wstring Md5HexW(const std::wstring& text);
