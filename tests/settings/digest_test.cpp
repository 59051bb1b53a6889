/*
 * Checks the MD5 and CRC-32 routines against fixed known answers. The MD5 tests cover the one-shot
 * narrow and wide helpers and the incremental Update and Final path, which must agree however the
 * input is cut up. The CRC test shows that a result can be passed back in as the start value to
 * continue over more data.
 */
#include <gtest/gtest.h>

#include "runtime/settings/crc32.h"
#include "runtime/settings/md5.h"

#include <cstring>
#include <string>

namespace {

TEST(Md5Test, Rfc1321TestSuite) {
    struct Case { const char* text; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, Md5HexA(c.text)) << "MD5 of \"" << c.text << "\"";
}

TEST(Md5Test, PiecesAcrossBlockEdgesGiveTheOneShotDigest) {
    // A million "a" fed 7 bytes at a time: every padding position gets hit.
    std::string chunk(7, 'a');
    CMd5 md5;
    size_t fed = 0;
    // 7 shares no factor with the 64-byte MD5 block, so pieces start at every offset in a block.
    // The loop feeds 142857 pieces, 999999 bytes, and leaves one byte for the call below.
    while (fed + 7 <= 1000000) {
        md5.Update(chunk.data(), 7);
        fed += 7;
    }
    md5.Update(chunk.data(), 1000000 - fed);
    BYTE digest[16];
    md5.Final(digest);
    char hex[33];
    // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
    // hex[32].
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ("7707d6ae4e027c70eea2a935c2296f21", hex);
}

TEST(Md5Test, WideDigestIsOverTheUtf16Bytes) {
    // L"abc" is hashed as six bytes, so its digest differs from the narrow one. Empty text has no
    // bytes in either form, so there both digests agree.
    EXPECT_EQ(L"ce1473cf80c6b3fda8e3dfc006adc315", Md5HexW(L"abc"));
    EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", Md5HexW(L""));
    // The login response: the wide digest of the password's hex digest followed by the challenge.
    std::string inner = Md5HexA("secret");
    EXPECT_EQ("5ebe2294ecd0e0f08eab7690d2a6ee69", inner);
    EXPECT_EQ(L"cfb13473cb2c725f56eef8167c9dc809",
              Md5HexW(std::wstring(inner.begin(), inner.end()) + L"Challenge-0123"));
}

TEST(Crc32MsbTest, CheckValueAndContinuation) {
    const char* digits = "123456789";
    EXPECT_EQ(0x0376E6E7u, Crc32Msb(digits, 9, 0xFFFFFFFFu)) << "CRC-32/MPEG-2 check value";
    EXPECT_EQ(0xFFFFFFFFu, Crc32Msb(digits, 0, 0xFFFFFFFFu)) << "no bytes leave the start value";
    EXPECT_EQ(0x89A1897Fu, Crc32Msb(digits, 9, 0)) << "CRC-32/MPEG-2 polynomial from 0 (no reflection)";
    // No final inversion is applied, so the CRC of "1234" is itself the start value for "56789".
    DWORD first = Crc32Msb(digits, 4, 0xFFFFFFFFu);
    EXPECT_EQ(0x0376E6E7u, Crc32Msb(digits + 4, 5, first));
}

}  // namespace
