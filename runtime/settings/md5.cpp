/*
 * Computes MD5 digests piecewise and prints them as hexadecimal text. Update gathers input in a
 * 64-byte block and Transform folds each full block into the four state words; Final sends padding
 * and length through the same Update and then writes the state out. A message is the constructor
 * or Reset, then its Update calls, then one Final, which leaves the padding mixed into the state.
 * The two text functions run that sequence on a local object, so their calls share no state.
 */
#include "runtime/settings/md5.h"

#include <cstdio>
#include <cstring>

namespace {

// Per-step rotations, four per round (RFC 1321, 3.4).
const BYTE kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// T[i] = floor(2^32 * |sin(i + 1)|), i in radians (RFC 1321, 3.4).
const UINT32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// bits must lie in 1..31, because a shift by 32 is undefined; the entries of kShift run from 4 to
// 23.
inline UINT32 RotateLeft(UINT32 value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

std::string HexDigits(const BYTE digest[CMd5::kDigestBytes]) {
    // snprintf ends each pair with a NUL that the next pair overwrites; the extra element takes
    // the last one.
    char text[CMd5::kDigestBytes * 2 + 1];
    for (int i = 0; i < CMd5::kDigestBytes; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, CMd5::kDigestBytes * 2);
}

}  // namespace

CMd5::CMd5() {
    Reset();
}

void CMd5::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_bytes = 0;
    memset(m_block, 0, sizeof(m_block));
}

void CMd5::Transform(const BYTE block[64]) {
    UINT32 words[16];
    // Building the words from single bytes makes the result independent of the block's alignment.
    for (int i = 0; i < 16; ++i)   // little-endian words
        words[i] = UINT32(block[4 * i]) | UINT32(block[4 * i + 1]) << 8 | UINT32(block[4 * i + 2]) << 16 |
                   UINT32(block[4 * i + 3]) << 24;
    UINT32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        UINT32 f;
        int g;
        // Each round has its own mixing function and word order. The multipliers 5, 3 and 7 are
        // odd, so a round uses each of the 16 words once: i = 17 takes word (5 * 17 + 1) % 16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old a must enter the sum before the next lines shift the four variables along.
        f += a + kSine[i] + words[g];
        a = d;
        d = c;
        c = b;
        b += RotateLeft(f, kShift[i]);
    }
    // Adding to the previous state, not replacing it, chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* data, size_t bytes) {
    const BYTE* in = static_cast<const BYTE*>(data);
    // The fill of m_block is not stored but derived from the length, so it must be read before the
    // length grows: after 70 bytes it is 6.
    size_t used = static_cast<size_t>(m_bytes % 64);
    m_bytes += bytes;
    while (bytes > 0) {
        size_t take = 64 - used < bytes ? 64 - used : bytes;
        memcpy(m_block + used, in, take);
        used += take;
        in += take;
        bytes -= take;
        // A full block is transformed at once, so between calls m_block holds at most 63 pending
        // bytes.
        if (used == 64) {
            Transform(m_block);
            used = 0;
        }
    }
}

void CMd5::Final(BYTE digest[kDigestBytes]) {
    // Taken before the padding goes in, because Update counts padding bytes into m_bytes as well.
    ULONGLONG bits = m_bytes * 8;
    // 0x80, zeros up to 56 mod 64, then the bit length, little-endian.
    static const BYTE kPadding[64] = {0x80};
    size_t used = static_cast<size_t>(m_bytes % 64);
    // At least one byte is always added: 3 used bytes take 53, while 60 take 60 and spill into a
    // second block. The most is 64, at 56 used bytes, which is just the size of kPadding.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    BYTE length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<BYTE>(bits >> (8 * i));
    // These 8 bytes complete the block, so Update runs the last Transform before the state is read
    // below.
    Update(length, sizeof(length));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<BYTE>(m_state[i] >> (8 * j));
}

std::string Md5HexA(const char* text) {
    CMd5 md5;
    // A null text is hashed as an empty message, the same as "".
    if (text)
        md5.Update(text, strlen(text));
    BYTE digest[CMd5::kDigestBytes];
    md5.Final(digest);
    return HexDigits(digest);
}

std::wstring Md5HexW(const std::wstring& text) {
    // wchar_t is one UTF-16 unit here, stored little-endian.
    static_assert(sizeof(wchar_t) == 2, "UTF-16 wide strings");
    CMd5 md5;
    md5.Update(text.data(), text.size() * sizeof(wchar_t));
    BYTE digest[CMd5::kDigestBytes];
    md5.Final(digest);
    std::string hex = HexDigits(digest);
    return std::wstring(hex.begin(), hex.end());
}
