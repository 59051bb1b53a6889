// The archive media reader's frame ring.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "arch_test_util.h"
#include "engine/archive/arch_media_reader21.h"

namespace {

// Pushes numbered frame bodies into the ring and pops them as records, checking order, capacity
// and who owns the bytes. Body derives each field from the frame number n, with a different base
// for most of them, so a lost, reordered or mixed-up frame shows in the values. The ring holds 39
// frames; a push into a full ring drops the oldest, and a popped record keeps its bytes while
// later pushes reuse the slots.
std::vector<BYTE> Body(int n, int bytes = 100) {
    archtest::Frame f;
    f.camera = static_cast<uint32_t>(n % 32);
    f.time = 1000 + n;
    f.position = 2000 + n;
    f.nextPosition = 3000 + n;
    f.valueA = 0x100 + n;
    f.valueB = 0x200 + n;
    f.marker = n % 3 == 0 ? 10 : 0;
    f.kind = static_cast<BYTE>(1 + n % 2);
    f.payload.assign(bytes, static_cast<BYTE>(n));
    return archtest::FrameBody(f);
}

// The body is freed when this returns, so the ring has to copy what it needs during the push.
void Push(CArchMediaReader21& ring, int n, int bytes = 100) {
    std::vector<BYTE> body = Body(n, bytes);
    ring.Push(body.data(), static_cast<int>(body.size()));
}

TEST(ArchMediaRing, KeepsFieldsAndBytesInOrder) {
    CArchMediaReader21 ring;
    ArchFrameRecord out;
    // Pop returns 0 for an empty ring and 1 when it filled the record.
    EXPECT_EQ(0, ring.Pop(&out));
    for (int n = 1; n <= 3; ++n) Push(ring, n, 10 * n);
    EXPECT_EQ(3, ring.Count());
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(1, ring.Pop(&out));
        EXPECT_EQ(static_cast<uint32_t>(n), out.camera);
        EXPECT_EQ(1000 + n, out.time);
        EXPECT_EQ(2000 + n, out.position);
        EXPECT_EQ(3000 + n, out.nextPosition);
        EXPECT_EQ(static_cast<uint32_t>(0x100 + n), out.valueA);
        EXPECT_EQ(static_cast<uint32_t>(0x200 + n), out.valueB);
        EXPECT_EQ(n % 3 == 0 ? 10u : 0u, out.marker);
        EXPECT_EQ(1 + n % 2, out.kind);
        ASSERT_EQ(10 * n, out.data.GetSize());
        EXPECT_EQ(std::vector<BYTE>(10 * n, static_cast<BYTE>(n)),
                  std::vector<BYTE>(out.data.GetData(), out.data.GetData() + out.data.GetSize()));
    }
    EXPECT_EQ(0, ring.Pop(&out));
    // An empty push must not take a slot, or a later Pop would return a record without a frame.
    ring.Push(nullptr, 0);
    EXPECT_EQ(0, ring.Count());
}

TEST(ArchMediaRing, HoldsThirtyNineAndAnOverrunDropsOnlyTheOldest) {
    CArchMediaReader21 ring;
    for (int n = 1; n <= 39; ++n) Push(ring, n);
    EXPECT_EQ(39, ring.Count());
    Push(ring, 40);
    EXPECT_EQ(39, ring.Count()) << "a push into a ring of 39 keeps 39";
    ArchFrameRecord out;
    ASSERT_EQ(1, ring.Pop(&out));
    EXPECT_EQ(1002, out.time) << "only frame 1 was lost";
    // Frames 3 to 40 wait here. Sixty more push the range on to the newest 39, which are 62 to
    // 100.
    for (int n = 41; n <= 100; ++n) Push(ring, n);
    EXPECT_EQ(39, ring.Count());
    ASSERT_EQ(1, ring.Pop(&out));
    EXPECT_EQ(1000 + 62, out.time);
    ring.Reset();
    EXPECT_EQ(0, ring.Count());
    EXPECT_EQ(0, ring.Pop(&out));
}

TEST(ArchMediaRing, BytesHandedOutStayWhileFortyMoreArrive) {
    CArchMediaReader21 ring;
    for (int n = 1; n <= 39; ++n) Push(ring, n, 64);
    ArchFrameRecord out;
    ASSERT_EQ(1, ring.Pop(&out));
    // The address is kept as well as a copy, to show that the record's buffer neither moves nor
    // changes.
    const BYTE* handed = out.data.GetData();
    std::vector<BYTE> copy(handed, handed + out.data.GetSize());
    for (int n = 40; n < 80; ++n) Push(ring, n, 64 + n);   // larger: the slots' buffers grow
    EXPECT_EQ(handed, out.data.GetData());
    EXPECT_EQ(0, memcmp(copy.data(), handed, copy.size())) << "the bytes handed out changed";
    // After the pop 38 frames waited and 40 came, so the oldest of the newest 39 is frame 41.
    ASSERT_EQ(1, ring.Pop(&out));
    EXPECT_EQ(1000 + 41, out.time);
}

TEST(ArchMediaRing, TakesNoMoreThanTheBytesThereAre) {
    CArchMediaReader21 ring;
    std::vector<BYTE> body = Body(5, 20);
    // Overwrites the length field at byte 56 with 1000 while the payload has 20 bytes; the ring
    // has to go by the size passed to Push.
    archtest::PutLe(body, 56, 1000, 4);   // a length the socket would refuse
    ring.Push(body.data(), static_cast<int>(body.size()));
    ArchFrameRecord out;
    ASSERT_EQ(1, ring.Pop(&out));
    EXPECT_EQ(20, out.data.GetSize());
}

}  // namespace
