#include <gtest/gtest.h>
#include <vector>
#include "engine/wire/byte_queue.h"
#include "wire_test_util.h"

namespace {

TEST(ByteQueue, UnreadBytesFollowTheReadOffset) {
    CByteQueue q(CByteQueue::kSocketQueue);
    std::vector<BYTE> a = TestPattern(10, 1), b = TestPattern(5, 50);
    ASSERT_TRUE(q.Append(a.data(), 10));
    q.Consume(4);
    ASSERT_TRUE(q.Append(b.data(), 5));
    EXPECT_EQ(4, q.ReadOffset());
    EXPECT_EQ(11, q.Count());
    EXPECT_EQ(15, q.ArraySize()) << "consumed bytes stay in the array until compaction";
    std::vector<BYTE> want(a.begin() + 4, a.end());
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(want, std::vector<BYTE>(q.Front(), q.Front() + q.Count()));
}

TEST(ByteQueue, CompactsOnlyPastTheThreshold) {
    CByteQueue q(CByteQueue::kSocketQueue);
    std::vector<BYTE> data = TestPattern(150000, 3);
    ASSERT_TRUE(q.Append(data.data(), 150000));
    q.Consume(100000);
    EXPECT_EQ(100000, q.ReadOffset()) << "exactly the threshold: no compaction yet";
    EXPECT_EQ(150000, q.ArraySize());
    q.Consume(1);
    EXPECT_EQ(0, q.ReadOffset());
    EXPECT_EQ(49999, q.ArraySize());
    EXPECT_EQ(49999, q.Count());
    EXPECT_EQ(0, memcmp(q.Front(), data.data() + 100001, 49999)) << "the unread bytes survive the move";
}

TEST(ByteQueue, ConsumeIsClampedToTheUnreadBytes) {
    CByteQueue q(CByteQueue::kSendBufferQueue);
    std::vector<BYTE> data = TestPattern(20, 0);
    q.Append(data.data(), 20);
    q.Consume(-5);
    EXPECT_EQ(20, q.Count());
    q.Consume(50);
    EXPECT_EQ(0, q.Count());
    EXPECT_EQ(20, q.ReadOffset());
}

struct CapCase {
    CByteQueue::Variant variant;
    int cap;
};

class ByteQueueCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ByteQueueCap, AppendStopsOnceTheArrayHasReachedTheCap) {
    CByteQueue q(GetParam().variant);
    EXPECT_EQ(GetParam().cap, q.Cap());
    std::vector<BYTE> chunk(1000003, 0x5A);
    while (q.ArraySize() < q.Cap() - static_cast<int>(chunk.size()))
        ASSERT_TRUE(q.Append(chunk.data(), static_cast<int>(chunk.size())));
    // Below the cap a chunk that crosses it is still taken whole.
    int before = q.ArraySize();
    ASSERT_LT(before, q.Cap());
    ASSERT_TRUE(q.Append(chunk.data(), static_cast<int>(chunk.size())));
    EXPECT_GT(q.ArraySize(), q.Cap());
    int full = q.Count();
    EXPECT_FALSE(q.Append(chunk.data(), 1));
    EXPECT_FALSE(q.AppendMessage(1, chunk.data(), 4, nullptr, 0));
    EXPECT_EQ(full, q.Count()) << "nothing of a refused append is kept";
}

INSTANTIATE_TEST_SUITE_P(Variants, ByteQueueCap,
                         ::testing::Values(CapCase{CByteQueue::kSocketQueue, 20971520},
                                           CapCase{CByteQueue::kSendBufferQueue, 6291456}));

TEST(ByteQueue, AMessageJustBelowTheCapIsQueuedWhole) {
    CByteQueue q(CByteQueue::kSendBufferQueue);
    std::vector<BYTE> fill(CByteQueue::kSendBufferCap - 3, 1);
    ASSERT_TRUE(q.Append(fill.data(), static_cast<int>(fill.size())));
    std::vector<BYTE> payload = TestPattern(1000, 9);
    ASSERT_TRUE(q.AppendMessage(77, payload.data(), 600, payload.data() + 600, 400))
        << "the cap is tested once, before the header";
    const BYTE* m = q.Front() + fill.size();
    EXPECT_EQ(0, memcmp(m, "\x4d\x00\x00\x00\xe8\x03\x00\x00", 8)) << "{77, 1000} little-endian";
    EXPECT_EQ(0, memcmp(m + 8, payload.data(), 1000));
    EXPECT_EQ(static_cast<int>(fill.size()) + 1008, q.Count());
}

TEST(ByteQueue, MessageWithAMissingPartIsRefused) {
    CByteQueue q(CByteQueue::kSocketQueue);
    BYTE one = 1;
    EXPECT_FALSE(q.AppendMessage(1, nullptr, 4, nullptr, 0));
    EXPECT_FALSE(q.AppendMessage(1, &one, -1, nullptr, 0));
    EXPECT_FALSE(q.AppendMessage(1, &one, 1, nullptr, 2));
    EXPECT_EQ(0, q.Count());
    EXPECT_TRUE(q.AppendMessage(3, nullptr, 0, nullptr, 0)) << "an empty message is a header alone";
    EXPECT_EQ(8, q.Count());
}

}  // namespace
