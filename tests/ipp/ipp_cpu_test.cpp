#include <gtest/gtest.h>

#include "ipp/ipp_cpu.h"
#include "ipp_test_util.h"

TEST(IppCpu, DetectedLevelMatchesTheFeatureBits) {
    unsigned f = IppCpuFeatures();
    int level = IppDetectCpuLevel();
    ASSERT_GE(level, kIppCpuC);
    ASSERT_LE(level, kIppCpuAvx2);
    EXPECT_EQ(level >= kIppCpuSse2, (f & kIppFeatureSse2) != 0);
    EXPECT_EQ(level >= kIppCpuAvx2, (f & kIppFeatureAvx2) != 0);
    if (f & kIppFeatureAvx2) {
        EXPECT_NE(0u, f & kIppFeatureAvx) << "AVX2 is only used when the OS saves the YMM state";
    }
    // The library is built for SSE2 processors.
    EXPECT_GE(level, kIppCpuSse2);
}

TEST(IppCpu, ForcedLevelIsClampedToWhatWasDetected) {
    const int detected = IppDetectCpuLevel();
    struct Case {
        int forced;
        int expected;
    } cases[] = {{-5, kIppCpuC}, {kIppCpuC, kIppCpuC}, {kIppCpuSse2, kIppCpuSse2 <= detected ? kIppCpuSse2 : detected},
                 {99, detected}};
    for (const Case& c : cases) {
        IppForceCpuLevel(c.forced);
        EXPECT_EQ(c.expected, IppGetCpuLevel()) << "forced " << c.forced;
    }
    IppForceCpuLevel(detected);
    EXPECT_EQ(detected, IppGetCpuLevel());
}

TEST(IppCpu, LevelNames) {
    EXPECT_STREQ("c", IppCpuLevelName(kIppCpuC));
    EXPECT_STREQ("sse2", IppCpuLevelName(kIppCpuSse2));
    EXPECT_STREQ("ssse3", IppCpuLevelName(kIppCpuSsse3));
    EXPECT_STREQ("avx2", IppCpuLevelName(kIppCpuAvx2));
    EXPECT_STREQ("?", IppCpuLevelName(7));
}
