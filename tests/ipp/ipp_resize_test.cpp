#include <gtest/gtest.h>

#include "ipp/ipp_resize.h"
#include "ipp_test_util.h"

namespace {

struct ResizeRun {
    IppStatus status;
    std::vector<uint8_t> out;  // the whole destination buffer, padding included
};

// Resizes a seeded srcW x srcH plane (ending at a page edge) into a pre-filled
// dstW x dstH plane at the given level.
ResizeRun RunResize(int srcW, int srcH, int dstW, int dstH, int interpolation, int level, double xShift = 0,
              double yShift = 0) {
    int srcStep = srcW + (srcW % 3);
    GuardedBuffer src(static_cast<size_t>(srcStep) * (srcH - 1) + srcW);
    FillRandom(src.data(), src.size(), srcW * 1009u + srcH);
    int dstStep = dstW + 5;
    GuardedBuffer dst(static_cast<size_t>(dstStep) * (dstH - 1) + dstW);
    FillRandom(dst.data(), dst.size(), 77);
    int bytes = 0;
    EXPECT_EQ(kIppOk, GetResizeBufferSize({dstW, dstH}, 1, interpolation, &bytes));
    std::vector<uint8_t> work(bytes + 100);
    CpuLevelScope scope(level);
    ResizeRun r;
    r.status = ResizePlane(src.data(), {srcW, srcH}, srcStep, {0, 0, srcW, srcH}, dst.data(), dstStep,
                           {0, 0, dstW, dstH}, double(dstW) / srcW, double(dstH) / srcH, xShift, yShift,
                           interpolation, work.data());
    r.out.assign(dst.data(), dst.data() + dst.size());
    return r;
}

// Every vector level gives the reference's bytes for this resize.
::testing::AssertionResult LevelsMatchTheReference(int srcW, int srcH, int dstW, int dstH, int interpolation) {
    ResizeRun ref = RunResize(srcW, srcH, dstW, dstH, interpolation, kIppCpuC);
    if (ref.status != kIppOk)
        return ::testing::AssertionFailure() << "reference status " << ref.status;
    for (int level : VectorLevels()) {
        ResizeRun got = RunResize(srcW, srcH, dstW, dstH, interpolation, level);
        long at = FirstDifference(ref.out.data(), got.out.data(), ref.out.size());
        if (at != -1)
            return ::testing::AssertionFailure() << srcW << "x" << srcH << " to " << dstW << "x" << dstH
                                                 << " interpolation " << interpolation << " at "
                                                 << IppCpuLevelName(level) << ": byte " << at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(IppResize, FactorOneCopiesThePlane) {
    for (int interpolation : {kIppInterNearest, kIppInterLinear}) {
        const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        uint8_t dst[12] = {};
        std::vector<uint8_t> work(1000);
        ASSERT_EQ(kIppOk, ResizePlane(src, {4, 3}, 4, {0, 0, 4, 3}, dst, 4, {0, 0, 4, 3}, 1.0, 1.0, 0, 0,
                                      interpolation, work.data()));
        EXPECT_EQ(0, memcmp(src, dst, 12)) << "interpolation " << interpolation;
    }
}

TEST(IppResize, SamplePositions) {
    std::vector<uint8_t> work(1000);
    // Nearest 2x: each pixel twice. Linear 2x: quarter steps between pixels.
    const uint8_t row[3] = {0, 100, 200};
    uint8_t out[6];
    ASSERT_EQ(kIppOk, ResizePlane(row, {3, 1}, 3, {0, 0, 3, 1}, out, 6, {0, 0, 6, 1}, 2.0, 1.0, 0, 0,
                                  kIppInterNearest, work.data()));
    const uint8_t nearest[6] = {0, 0, 100, 100, 200, 200};
    EXPECT_EQ(0, memcmp(nearest, out, 6));
    ASSERT_EQ(kIppOk, ResizePlane(row, {3, 1}, 3, {0, 0, 3, 1}, out, 6, {0, 0, 6, 1}, 2.0, 1.0, 0, 0,
                                  kIppInterLinear, work.data()));
    // Positions -0.25 (clipped to 0), 0.25, 0.75, 1.25, 1.75, 2.25 (clipped to 2).
    const uint8_t linear[6] = {0, 25, 75, 125, 175, 200};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(linear[i], out[i]) << "column " << i;
    // Linear halving averages pixel pairs (rounded up) in both directions.
    const uint8_t square[8] = {10, 21, 30, 40, 50, 60, 70, 80};
    uint8_t half[2];
    ASSERT_EQ(kIppOk, ResizePlane(square, {4, 2}, 4, {0, 0, 4, 2}, half, 2, {0, 0, 2, 1}, 0.5, 0.5, 0, 0,
                                  kIppInterLinear, work.data()));
    EXPECT_EQ(((10 + 21 + 1) / 2 + (50 + 60 + 1) / 2 + 1) / 2, half[0]);
    EXPECT_EQ(((30 + 40 + 1) / 2 + (70 + 80 + 1) / 2 + 1) / 2, half[1]);
    // A one-pixel source fills everything.
    const uint8_t one = 42;
    uint8_t many[12];
    for (int interpolation : {kIppInterNearest, kIppInterLinear}) {
        memset(many, 0, sizeof many);
        ASSERT_EQ(kIppOk, ResizePlane(&one, {1, 1}, 1, {0, 0, 1, 1}, many, 4, {0, 0, 4, 3}, 4.0, 3.0, 0, 0,
                                      interpolation, work.data()));
        for (uint8_t b : many)
            EXPECT_EQ(42, b);
    }
}

TEST(IppResize, RegionsAndShifts) {
    // The source region is clipped to the picture; the destination region is
    // written at its place and nothing else.
    uint8_t src[4 * 4];
    for (int i = 0; i < 16; ++i)
        src[i] = static_cast<uint8_t>(10 * i);
    uint8_t dst[6 * 3];
    memset(dst, 0xee, sizeof dst);
    std::vector<uint8_t> work(1000);
    ASSERT_EQ(kIppOk, ResizePlane(src, {4, 4}, 4, {2, 1, 5, 5}, dst, 6, {1, 1, 2, 2}, 1.0, 1.0, 1.0, 1.0,
                                  kIppInterNearest, work.data()));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 6; ++i) {
            bool inside = j >= 1 && j <= 2 && i >= 1 && i <= 2;
            // Shift 1: destination (1, 1) maps to region pixel (0, 0) = picture (2, 1).
            int expected = inside ? 10 * ((j - 1 + 1) * 4 + (i - 1 + 2)) : 0xee;
            EXPECT_EQ(expected, dst[j * 6 + i]) << i << "," << j;
        }
}

TEST(IppResize, Errors) {
    uint8_t p[16] = {};
    std::vector<uint8_t> work(1000);
    int bytes = 0x1234;
    EXPECT_EQ(kIppErrBadArg, GetResizeBufferSize({4, 4}, 3, kIppInterLinear, &bytes));
    EXPECT_EQ(kIppErrBadArg, GetResizeBufferSize({4, 4}, 1, 7, &bytes));
    EXPECT_EQ(kIppErrSize, GetResizeBufferSize({0, 4}, 1, kIppInterLinear, &bytes));
    EXPECT_EQ(0x1234, bytes);
    struct Case {
        IppSize srcSize;
        IppRect srcRoi, dstRoi;
        double xf, yf;
        int interpolation;
        IppStatus expected;
    } cases[] = {
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 2, 2}, 0.5, 0.5, kIppInterLinear, kIppOk},
        {{4, 0}, {0, 0, 4, 4}, {0, 0, 2, 2}, 0.5, 0.5, kIppInterLinear, kIppErrSize},
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 2, 0}, 0.5, 0.5, kIppInterLinear, kIppErrSize},
        {{4, 4}, {4, 0, 4, 4}, {0, 0, 2, 2}, 0.5, 0.5, kIppInterLinear, kIppErrSize},  // region outside
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 2, 2}, 0.0, 0.5, kIppInterLinear, kIppErrBadArg},
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 2, 2}, 0.5, 1.0 / 0.0, kIppInterLinear, kIppErrBadArg},
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 2, 2}, 0.5, 0.5, 3, kIppErrBadArg},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResizePlane(p, c.srcSize, 4, c.srcRoi, p, 4, c.dstRoi, c.xf, c.yf, 0, 0,
                                          c.interpolation, work.data()));
    EXPECT_EQ(kIppErrNull, ResizePlane(p, {4, 4}, 4, {0, 0, 4, 4}, p, 4, {0, 0, 2, 2}, 0.5, 0.5, 0, 0,
                                       kIppInterLinear, nullptr));
}

// One set of kept tables across changing geometries (and back) gives what a
// fresh resize gives each time.
TEST(IppResize, KeptTablesFollowTheGeometry) {
    struct Step {
        int sw, sh, dw, dh, interpolation;
        double xShift;
    } steps[] = {{64, 48, 32, 24, kIppInterLinear, 0},  {64, 48, 32, 24, kIppInterLinear, 0},
                 {64, 48, 32, 24, kIppInterNearest, 0}, {64, 48, 40, 24, kIppInterNearest, 0},
                 {64, 48, 40, 30, kIppInterLinear, 0},  {64, 48, 40, 30, kIppInterLinear, 0.5},
                 {70, 48, 40, 30, kIppInterLinear, 0.5}, {64, 48, 32, 24, kIppInterLinear, 0}};
    IppResizeTables tables;
    for (const Step& s : steps) {
        std::vector<uint8_t> src(s.sw * s.sh);
        FillRandom(src.data(), src.size(), 5);
        std::vector<uint8_t> fresh(s.dw * s.dh), kept(s.dw * s.dh);
        int bytes = 0;
        ASSERT_EQ(kIppOk, GetResizeBufferSize({s.dw, s.dh}, 1, s.interpolation, &bytes));
        std::vector<uint8_t> work(bytes);
        double xf = double(s.dw) / s.sw, yf = double(s.dh) / s.sh;
        ASSERT_EQ(kIppOk, ResizePlane(src.data(), {s.sw, s.sh}, s.sw, {0, 0, s.sw, s.sh}, fresh.data(), s.dw,
                                      {0, 0, s.dw, s.dh}, xf, yf, s.xShift, 0, s.interpolation, work.data()));
        ASSERT_EQ(kIppOk, ResizePlaneKept(src.data(), {s.sw, s.sh}, s.sw, {0, 0, s.sw, s.sh}, kept.data(), s.dw,
                                          {0, 0, s.dw, s.dh}, xf, yf, s.xShift, 0, s.interpolation, &tables,
                                          work.data()));
        EXPECT_EQ(fresh, kept) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << " interpolation "
                               << s.interpolation << " shift " << s.xShift;
    }
    uint8_t p[16] = {};
    EXPECT_EQ(kIppErrNull, ResizePlaneKept(p, {4, 4}, 4, {0, 0, 4, 4}, p, 4, {0, 0, 2, 2}, 0.5, 0.5, 0, 0,
                                           kIppInterLinear, nullptr, p));
}

// Nearest column tables with a short period (down by 30:11, 3:1, 8:3, up by
// 2 and 3:2) take the byte-shuffle gather: the same bytes as the reference.
TEST(IppResize, PeriodicNearestColumnsMatchTheReference) {
    struct Size {
        int w, h, dw, dh;
    } sizes[] = {{1920, 6, 704, 4}, {960, 4, 352, 2}, {99, 5, 33, 3}, {64, 4, 24, 3},
                 {40, 3, 80, 5},    {48, 4, 72, 6},  {33, 3, 17, 3},  {17, 2, 50, 2}};
    for (const Size& s : sizes)
        EXPECT_TRUE(LevelsMatchTheReference(s.w, s.h, s.dw, s.dh, kIppInterNearest));
}

TEST(IppResize, VectorLevelsMatchTheReference) {
    struct Size {
        int w, h;
    };
    const Size sources[] = {{1, 1}, {2, 2}, {3, 5}, {17, 9}, {64, 48}, {101, 33}, {352, 288}};
    for (const Size& s : sources) {
        const Size targets[] = {{s.w, s.h},         {s.w * 2, s.h * 2}, {(s.w + 1) / 2, (s.h + 1) / 2},
                                {s.w * 4 / 3 + 1, s.h * 4 / 3 + 1}, {s.w / 3 + 1, s.h / 3 + 1},
                                {s.w + 37, s.h / 2 + 1},             {70, 3}};
        for (const Size& d : targets) {
            for (int interpolation : {kIppInterNearest, kIppInterLinear})
                ASSERT_TRUE(LevelsMatchTheReference(s.w, s.h, d.w, d.h, interpolation));
        }
    }
    // A shifted mapping leaves the halving shortcut.
    ResizeRun ref = RunResize(64, 48, 32, 24, kIppInterLinear, kIppCpuC, 0.25, -0.5);
    for (int level : VectorLevels())
        EXPECT_EQ(ref.out, RunResize(64, 48, 32, 24, kIppInterLinear, level, 0.25, -0.5).out) << IppCpuLevelName(level);
}
