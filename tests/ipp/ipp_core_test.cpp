#include <gtest/gtest.h>

#include "ipp/ipp_core.h"
#include "ipp/ipp_signal.h"
#include "ipp_test_util.h"

TEST(IppCore, AlignedAllocGives32ByteAlignedWritableBlocks) {
    for (int size : {1, 31, 32, 33, 1000, 1 << 20}) {
        uint8_t* p = static_cast<uint8_t*>(AlignedAlloc(size));
        ASSERT_NE(nullptr, p) << size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 32) << "size " << size;
        memset(p, 0xab, size);
        AlignedFree(p);
    }
    EXPECT_EQ(nullptr, AlignedAlloc(0));
    EXPECT_EQ(nullptr, AlignedAlloc(-4));
    AlignedFree(nullptr);
}

TEST(IppCore, CopyAndFillBytes) {
    std::vector<uint8_t> src = RandomBytes(100, 1), dst(100, 0);
    EXPECT_EQ(kIppOk, CopyBytes(src.data(), dst.data(), 100));
    EXPECT_EQ(src, dst);
    EXPECT_EQ(kIppOk, FillBytes(7, dst.data() + 10, 5));
    EXPECT_EQ(7, dst[14]);
    EXPECT_EQ(src[15], dst[15]);
    EXPECT_EQ(kIppErrNull, CopyBytes(nullptr, dst.data(), 1));
    EXPECT_EQ(kIppErrNull, CopyBytes(src.data(), nullptr, 1));
    EXPECT_EQ(kIppErrSize, CopyBytes(src.data(), dst.data(), 0));
    EXPECT_EQ(kIppErrNull, FillBytes(0, nullptr, 1));
    EXPECT_EQ(kIppErrSize, FillBytes(0, dst.data(), -1));
}

TEST(IppSignal, MaxAbsOfExtremesAndErrors) {
    const int16_t minOnly[] = {5, -32768, 7};
    const int16_t mixed[] = {-3, 2, 0, -1};
    int value = static_cast<int>(0xdeadbeef);
    EXPECT_EQ(kIppOk, MaxAbs16(minOnly, 3, &value));
    EXPECT_EQ(32768, value);
    EXPECT_EQ(kIppOk, MaxAbs16(mixed, 4, &value));
    EXPECT_EQ(3, value);
    value = 12345;
    EXPECT_EQ(kIppErrSize, MaxAbs16(mixed, 0, &value));
    EXPECT_EQ(12345, value) << "a failed call leaves the result alone";
    EXPECT_EQ(kIppErrNull, MaxAbs16(nullptr, 4, &value));
    EXPECT_EQ(kIppErrNull, MaxAbs16(mixed, 4, nullptr));
}

TEST(IppSignal, MaxAbsVectorLevelsMatchTheReference) {
    for (int length : {1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1001, 4096}) {
        for (uint32_t seed = 0; seed < 4; ++seed) {
            GuardedBuffer buf(length * 2);
            FillRandom(buf.data(), buf.size(), seed * 31 + length);
            int16_t* s = reinterpret_cast<int16_t*>(buf.data());
            // Small values, with one extreme at a seeded place.
            for (int i = 0; i < length; ++i)
                s[i] = static_cast<int16_t>(s[i] % 1000);
            std::mt19937 rng(seed);
            int16_t extremes[] = {-32768, 32767, -32767, 0};
            s[rng() % length] = extremes[seed];
            int expected = -1;
            {
                CpuLevelScope c(kIppCpuC);
                ASSERT_EQ(kIppOk, MaxAbs16(s, length, &expected));
            }
            for (int level : VectorLevels()) {
                CpuLevelScope scope(level);
                int got = -1;
                ASSERT_EQ(kIppOk, MaxAbs16(s, length, &got));
                EXPECT_EQ(expected, got) << IppCpuLevelName(level) << " length " << length << " seed " << seed;
            }
        }
    }
}
