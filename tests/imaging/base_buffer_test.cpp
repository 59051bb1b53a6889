#include <gtest/gtest.h>

#include <string.h>

#include "runtime/frames/base_buffer.h"

namespace {
bool AllBytes(const BYTE* p, int from, int to, BYTE value) {
    for (int i = from; i < to; ++i)
        if (p[i] != value)
            return false;
    return true;
}
}  // namespace

TEST(BaseBuffer, NewBufferIsEmpty) {
    CBaseBuffer b;
    EXPECT_EQ(0, b.GetSize());
    EXPECT_EQ(0, b.GetCapacity());
    EXPECT_EQ(nullptr, b.GetData());
}

TEST(BaseBuffer, SetSizeGrowsZeroedAndShrinksInPlace) {
    CBaseBuffer b;
    b.SetSize(100, FALSE);
    ASSERT_NE(nullptr, b.GetData());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.GetData()) % 32) << "32-byte aligned";
    EXPECT_EQ(100, b.GetSize());
    EXPECT_EQ(100, b.GetCapacity());
    EXPECT_TRUE(AllBytes(b.GetData(), 0, 100, 0));
    memset(b.GetData(), 0x5a, 100);
    BYTE* block = b.GetData();
    b.SetSize(40, FALSE);
    EXPECT_EQ(40, b.GetSize());
    EXPECT_EQ(100, b.GetCapacity()) << "shrinking without reallocation keeps the block";
    b.SetSize(80, FALSE);
    EXPECT_EQ(block, b.GetData());
    EXPECT_TRUE(AllBytes(b.GetData(), 40, 80, 0x5a)) << "bytes 40..79 are as they were";
}

TEST(BaseBuffer, SetSizeWithReallocationKeepsThePrefix) {
    CBaseBuffer b;
    b.SetSize(100, FALSE);
    for (int i = 0; i < 100; ++i)
        b.GetData()[i] = static_cast<BYTE>(i);
    b.SetSize(40, TRUE);
    EXPECT_EQ(40, b.GetSize());
    EXPECT_EQ(40, b.GetCapacity());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(i, b.GetData()[i]);
    b.SetSize(60, TRUE);
    EXPECT_TRUE(AllBytes(b.GetData(), 40, 60, 0)) << "growth is zeroed";
    EXPECT_EQ(39, b.GetData()[39]);
    b.SetSize(0, TRUE);
    EXPECT_EQ(nullptr, b.GetData());
    EXPECT_EQ(0, b.GetCapacity());
}

TEST(BaseBuffer, NegativeSizeCountsAsZero) {
    CBaseBuffer b;
    b.SetSize(-5, FALSE);
    EXPECT_EQ(0, b.GetSize());
    b.SetSize(10, FALSE);
    b.SetSize(-1, FALSE);
    EXPECT_EQ(0, b.GetSize());
    EXPECT_EQ(10, b.GetCapacity());
    b.Assign(nullptr, -3);
    EXPECT_EQ(0, b.GetSize());
}

TEST(BaseBuffer, ReserveOnlyGrowsAndDropsTheContents) {
    CBaseBuffer b;
    b.Assign("abcdef", 6);
    BYTE* block = b.GetData();
    b.Reserve(6);
    b.Reserve(2);
    EXPECT_EQ(block, b.GetData());
    EXPECT_EQ(0, memcmp("abcdef", b.GetData(), 6));
    b.Reserve(64);
    EXPECT_EQ(64, b.GetCapacity());
    EXPECT_EQ(6, b.GetSize()) << "the size is kept";
}

TEST(BaseBuffer, AssignCopiesOrOnlySizes) {
    CBaseBuffer b;
    b.Assign("hello", 5);
    EXPECT_EQ(5, b.GetSize());
    EXPECT_EQ(0, memcmp("hello", b.GetData(), 5));
    b.Assign(nullptr, 3);
    EXPECT_EQ(3, b.GetSize());
    EXPECT_EQ(0, memcmp("hel", b.GetData(), 3)) << "a NULL source copies nothing";
}

TEST(BaseBuffer, ImpossibleSizeLeavesTheBufferEmpty) {
    CBaseBuffer b;
    b.Assign("xyz", 3);
    b.SetSize(0x7ff00000, TRUE);  // no 2 GB block in a 32-bit process
    EXPECT_EQ(nullptr, b.GetData());
    EXPECT_EQ(0, b.GetSize());
    EXPECT_EQ(0, b.GetCapacity());
    b.Assign("xyz", 3);
    b.Assign("q", 0x7ff00000);
    EXPECT_EQ(nullptr, b.GetData());
    EXPECT_EQ(0, b.GetSize());
}

TEST(BaseBuffer, DeletingDestructorFreesAHeapBuffer) {
    CBaseBuffer* b = new CBaseBuffer;
    b->SetSize(1000, FALSE);
    b->DeletingDestructor(1);  // must not leak or crash
}
