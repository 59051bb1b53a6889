#include <gtest/gtest.h>
#include <climits>
#include "recording_socket.h"
#include "wire_test_util.h"

namespace {

struct HeaderCase {
    int type;
    int length;
    bool handled;   // else the socket closes with 22
};

TEST(Framing, HeaderLimits) {
    const HeaderCase cases[] = {
        {1, 0, true},         {1, 2000000, true},    {1, 2000001, false},  {1, -1, false},
        {2000, 4, true},      {2001, 4, false},      {-1, 4, false},       {0, 4, true},
        {2001, -1, false},    {0x7FFFFFFF, 0x7FFFFFFF, false},              {5, INT_MIN, false},
    };
    for (const HeaderCase& c : cases) {
        RecordingSocket s;
        std::vector<BYTE> payload = TestPattern(c.handled ? c.length : 16, c.type);
        s.Feed(FrameBytes(c.type, c.length, payload), CBaseSocket::kReceiveBufferSize);
        if (c.handled) {
            ASSERT_EQ(1u, s.messages.size()) << "type " << c.type << ", length " << c.length;
            EXPECT_EQ(c.type, s.messages[0].type);
            EXPECT_EQ(payload, s.messages[0].payload);
            EXPECT_TRUE(s.closes.empty());
        } else {
            EXPECT_TRUE(s.messages.empty()) << "type " << c.type << ", length " << c.length;
            EXPECT_EQ(std::vector<int>{22}, s.closes) << "type " << c.type << ", length " << c.length;
        }
    }
}

TEST(Framing, AHeaderSplitByteByByteIsHandledOnceWhole) {
    RecordingSocket s;
    std::vector<BYTE> payload = TestPattern(9, 4);
    std::vector<BYTE> bytes = FrameBytes(7, payload);
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_TRUE(s.messages.empty()) << "handled after only " << i << " bytes";
        s.Feed({bytes[i]}, 1);
    }
    ASSERT_EQ(1u, s.messages.size());
    EXPECT_EQ(payload, s.messages[0].payload);
}

TEST(Framing, SeveralMessagesInOneReceiveAreHandledInOrder) {
    RecordingSocket s;
    std::vector<BYTE> bytes = FrameBytes(3, TestPattern(5, 1));
    std::vector<BYTE> second = FrameBytes(0, {});
    std::vector<BYTE> third = FrameBytes(2000, TestPattern(300, 2));
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes.insert(bytes.end(), third.begin(), third.end());
    s.OnData(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(3u, s.messages.size());
    EXPECT_EQ(3, s.messages[0].type);
    EXPECT_EQ(0, s.messages[1].type);
    EXPECT_TRUE(s.messages[1].payload.empty());
    EXPECT_EQ(TestPattern(300, 2), s.messages[2].payload);
}

TEST(Framing, AHandlersErrorStopsTheRestOfTheBatch) {
    RecordingSocket s;
    s.failType = 5;
    s.failResult = 1234;
    std::vector<BYTE> bytes = FrameBytes(5, TestPattern(2, 0));
    std::vector<BYTE> next = FrameBytes(6, TestPattern(2, 0));
    bytes.insert(bytes.end(), next.begin(), next.end());
    s.OnData(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(1u, s.messages.size());
    EXPECT_EQ(std::vector<int>{1234}, s.closes);
}

TEST(Framing, ABadHeaderStopsParsingEvenAfterGoodMessages) {
    RecordingSocket s;
    std::vector<BYTE> bytes = FrameBytes(1, TestPattern(3, 0));
    std::vector<BYTE> bad = FrameBytes(2001, TestPattern(3, 0));
    std::vector<BYTE> after = FrameBytes(1, TestPattern(3, 0));
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    bytes.insert(bytes.end(), after.begin(), after.end());
    s.OnData(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(1u, s.messages.size());
    EXPECT_EQ(std::vector<int>{22}, s.closes);
}

TEST(Framing, ThousandsOfSmallMessagesPastTheCompactionPointStayIntact) {
    RecordingSocket s;
    std::vector<BYTE> stream;
    const int count = 30000;   // 30000 x 12 bytes: several compactions
    for (int i = 0; i < count; ++i) {
        std::vector<BYTE> m = FrameBytes(i % 2001, {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8),
                                                    static_cast<BYTE>(i >> 16), 0x5A});
        stream.insert(stream.end(), m.begin(), m.end());
    }
    s.Feed(stream, CBaseSocket::kReceiveBufferSize);
    ASSERT_EQ(static_cast<size_t>(count), s.messages.size());
    for (int i = 0; i < count; ++i) {
        const RecordingSocket::Message& m = s.messages[i];
        ASSERT_EQ(i % 2001, m.type) << "message " << i;
        ASSERT_EQ((std::vector<BYTE>{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), static_cast<BYTE>(i >> 16), 0x5A}),
                  m.payload)
            << "message " << i;
    }
    EXPECT_TRUE(s.closes.empty());
}

TEST(Framing, NothingIsConsumedUntilTheMessageIsWhole) {
    RecordingSocket s;
    std::vector<BYTE> bytes = FrameBytes(9, TestPattern(100000, 3));
    s.Feed(std::vector<BYTE>(bytes.begin(), bytes.end() - 1), 7000);
    EXPECT_TRUE(s.messages.empty());
    s.Feed({bytes.back()}, 1);
    ASSERT_EQ(1u, s.messages.size());
    EXPECT_EQ(TestPattern(100000, 3), s.messages[0].payload);
}

TEST(MsgSocketQueue, SendQueuesWholeMessagesAndRemembersTheLast) {
    RecordingSocket s;
    const BYTE a[] = {1, 2, 3}, b[] = {4, 5};
    EXPECT_TRUE(s.Send(41, a, 3, b, 2));
    EXPECT_EQ(13, s.GetPendingBytes());
    EXPECT_EQ(41, s.LastQueuedType());
    EXPECT_EQ(5, s.LastQueuedLength());
    int count = -1;
    const BYTE* data = s.GetSendData(&count);
    ASSERT_EQ(13, count);
    const BYTE want[] = {41, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(0, memcmp(want, data, sizeof(want)));
    s.ConsumeSent(13);
    EXPECT_EQ(0, s.GetPendingBytes());
    EXPECT_EQ(nullptr, s.GetSendData(&count));
    EXPECT_EQ(0, count);
}

TEST(MsgSocketQueue, TheSendCapDropsWholeMessages) {
    RecordingSocket s;
    std::vector<BYTE> big(2000000, 0x33);
    int queued = 0;
    while (s.Send(1, big.data(), static_cast<int>(big.size()), nullptr, 0))
        ++queued;
    EXPECT_EQ(11, queued) << "20 MiB is reached by the eleventh 2 MB message";
    int pending = s.GetPendingBytes();
    EXPECT_EQ(11 * 2000008, pending);
    EXPECT_FALSE(s.Send(2, "x", 1, nullptr, 0));
    EXPECT_EQ(pending, s.GetPendingBytes()) << "a refused message leaves nothing behind";
    EXPECT_EQ(1, s.LastQueuedType());
}

}  // namespace
