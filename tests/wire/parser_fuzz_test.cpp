// Random and mutated input for the framing and the payload parsers. Parser
// inputs sit at the end of a page followed by an inaccessible page, so a read
// past the data faults; the framing is compared with a model of its rules.
#include <gtest/gtest.h>
#include "engine/wire/frame_header.h"
#include "engine/wire/jpeg_header_parser.h"
#include "engine/wire/wire_fields.h"
#include "recording_socket.h"
#include "wire_test_util.h"

namespace {

// The outcome Model predicts for a stream, in the form RecordingSocket records it, so the two can
// be compared field by field.
struct Expected {
    std::vector<RecordingSocket::Message> messages;
    bool closed22 = false;
};

// What the framing must do with a stream: whole messages in order until the
// first header outside the limits, which closes with 22.
Expected Model(const std::vector<BYTE>& s) {
    Expected e;
    size_t at = 0;
    // The subtraction cannot wrap, because at only moves past messages that were found to be
    // complete.
    while (s.size() - at >= 8) {
        int32_t type = ReadLeI32(&s[at]);
        int32_t length = ReadLeI32(&s[at + 4]);
        // The limits come first: a negative length converted to size_t below would look like a
        // huge incomplete message instead of a refused one.
        if (length < 0 || length > 2000000 || type < 0 || type > 2000) {
            e.closed22 = true;
            break;
        }
        // An unfinished message at the end is neither delivered nor an error; the socket would
        // simply wait for more.
        if (s.size() - at - 8 < static_cast<size_t>(length))
            break;
        e.messages.push_back({type, std::vector<BYTE>(s.begin() + at + 8, s.begin() + at + 8 + length)});
        at += 8 + length;
    }
    return e;
}

std::vector<BYTE> ValidStream(TestRandom& r) {
    std::vector<BYTE> s;
    int n = 1 + r.Below(40);
    for (int i = 0; i < n; ++i) {
        // About one message in eight may reach 119999 bytes, which spans several receives; the
        // others stay below 300.
        int length = r.Below(8) == 0 ? r.Below(120000) : r.Below(300);
        std::vector<BYTE> payload(length);
        for (BYTE& b : payload)
            b = static_cast<BYTE>(r.Next());
        std::vector<BYTE> m = FrameBytes(r.Below(2001), payload);
        s.insert(s.end(), m.begin(), m.end());
    }
    return s;
}

void Mutate(TestRandom& r, std::vector<BYTE>& s) {
    int edits = 1 + r.Below(4);
    // Cutting can leave the stream empty, and the edits that pick an existing byte need at least
    // one.
    for (int i = 0; i < edits && !s.empty(); ++i) {
        switch (r.Below(4)) {
        case 0: s[r.Below(static_cast<int>(s.size()))] = static_cast<BYTE>(r.Next()); break;
        case 1: s.resize(r.Below(static_cast<int>(s.size()) + 1)); break;
        case 2: s.insert(s.begin() + r.Below(static_cast<int>(s.size()) + 1), static_cast<BYTE>(r.Next())); break;
        // Flipping the top bit of a length's last byte turns it negative, a case that random edits
        // would seldom hit.
        default: s[r.Below(static_cast<int>(s.size()))] ^= 0x80; break;
        }
    }
}

TEST(FramingFuzz, RandomAndMutatedStreamsFollowTheRules) {
    // The fixed seed makes a failing round repeatable.
    TestRandom r(20261227);
    for (int round = 0; round < 400; ++round) {
        std::vector<BYTE> stream;
        // Of every four rounds one is pure noise, one a valid stream left alone and two are
        // mutated.
        if (round % 4 == 0) {
            stream.resize(r.Below(5000));
            for (BYTE& b : stream)
                b = static_cast<BYTE>(r.Next());
        } else {
            stream = ValidStream(r);
            if (round % 4 != 1)
                Mutate(r, stream);
        }
        Expected want = Model(stream);
        RecordingSocket s;
        for (size_t at = 0; at < stream.size() && s.closes.empty();) {
            // Even rounds feed pieces of at most 64 bytes and odd ones up to 20000, so headers are
            // split in some rounds and many messages arrive together in others.
            size_t n = 1 + r.Below(round % 2 ? 20000 : 64);
            if (n > stream.size() - at)
                n = stream.size() - at;
            s.OnData(stream.data() + at, static_cast<int>(n));
            at += n;
        }
        ASSERT_EQ(want.messages.size(), s.messages.size()) << "round " << round;
        for (size_t i = 0; i < want.messages.size(); ++i) {
            ASSERT_EQ(want.messages[i].type, s.messages[i].type) << "round " << round << ", message " << i;
            ASSERT_EQ(want.messages[i].payload, s.messages[i].payload) << "round " << round << ", message " << i;
        }
        // Comparing the whole list also catches a second close or a different reason.
        ASSERT_EQ(want.closed22 ? std::vector<int>{22} : std::vector<int>{}, s.closes) << "round " << round;
    }
}

TEST(ParserFuzz, MutatedPicturesNeverReadPastTheirData) {
    TestRandom r(77);
    JfifLayout layout;
    layout.width = 720;
    layout.height = 576;
    const std::vector<BYTE> base = MakeJfif(layout);
    int good = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round starts from the intact picture, so damage does not build up.
        std::vector<BYTE> picture = base;
        Mutate(r, picture);
        GuardedBuffer buffer(picture);
        CJpegHeaderParser parser;
        int w = -1, h = -1;
        bool ok = parser.Parse(buffer.data(), buffer.size(), &w, &h);
        ASSERT_GE(w, 0) << "round " << round;
        ASSERT_EQ(0, w % 8) << "round " << round;
        ASSERT_EQ(0, h % 8) << "round " << round;
        if (!ok) {
            ASSERT_EQ(0, w + h) << "round " << round;
        }
        good += ok;
        CFrameHeader header;
        header.Parse(buffer.data(), buffer.size());
        ASSERT_GE(header.Width(), 0);
        ASSERT_TRUE(header.HeaderByteCount() == 0 || header.HeaderByteCount() == 8);
    }
    // Without this check the test would still pass if the parser refused everything.
    EXPECT_GT(good, 0) << "some mutations leave the frame segment alone";
}

TEST(ParserFuzz, RandomPayloadsOfEveryShortLength) {
    TestRandom r(5);
    for (int round = 0; round < 4000; ++round) {
        std::vector<BYTE> payload(r.Below(40));
        for (BYTE& b : payload)
            b = static_cast<BYTE>(r.Next());
        // Random bytes start with the JPEG marker only once in 65536 times, so half of the
        // payloads get it by hand to take the parser beyond its first check.
        if (payload.size() >= 2 && r.Below(2)) {
            payload[0] = 0xFF;
            payload[1] = 0xD8;
        }
        GuardedBuffer buffer(payload);
        CFrameHeader header;
        header.Set(5, 1920, 1088, 0);   // a large previous picture: 32-bit prefixes
        header.Parse(buffer.data(), buffer.size());
        int w = -1, h = -1;
        JpegFrameSize(buffer.data(), buffer.size(), &w, &h);
        ASSERT_GE(w, 0);
        // This header has no previous picture, unlike the one above. The result is ignored, since
        // only reads beyond the payload matter here.
        CFrameHeader small;
        small.IsPrefixedJpeg(buffer.data(), buffer.size());
    }
}

}  // namespace
