#include <gtest/gtest.h>

#include "ipp/ipp_plane.h"
#include "ipp_test_util.h"

namespace {

// A plane of `rows` rows at `step`, ending before a guard page.
struct Plane {
    Plane(int width, int rows, int step, int offset)
        : step(step), buffer(static_cast<size_t>(step) * (rows - 1) + width + offset), data(buffer.data() + offset) {}
    int step;
    GuardedBuffer buffer;
    uint8_t* data;
    std::vector<uint8_t> All() { return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size()); }
};

}  // namespace

TEST(IppPlane, CopyPlaneCopiesTheRegionOnly) {
    std::vector<uint8_t> src = RandomBytes(10 * 4, 3), dst(12 * 4, 0x55);
    ASSERT_EQ(kIppOk, CopyPlane(src.data(), 10, dst.data(), 12, {7, 4}));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(i < 7 ? src[j * 10 + i] : 0x55, dst[j * 12 + i]) << i << "," << j;
    EXPECT_EQ(kIppErrSize, CopyPlane(src.data(), 10, dst.data(), 12, {0, 4}));
    EXPECT_EQ(kIppErrNull, CopyPlane(nullptr, 10, dst.data(), 12, {1, 1}));
}

TEST(IppPlane, MaskedCopyWritesWhereTheMaskIsSet) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t mask[6] = {0, 1, 0, 255, 0, 9};
    uint8_t dst[6] = {90, 91, 92, 93, 94, 95};
    ASSERT_EQ(kIppOk, CopyPlaneMasked(src, 6, dst, 6, {6, 1}, mask, 6));
    const uint8_t expected[6] = {90, 2, 92, 4, 94, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], dst[i]) << i;
    EXPECT_EQ(kIppErrNull, CopyPlaneMasked(src, 6, dst, 6, {6, 1}, nullptr, 6));
}

TEST(IppPlane, MaskedCopyVectorLevelsMatchTheReference) {
    for (int w = 1; w <= 100; w += (w < 40 ? 1 : 7)) {
        for (int rows : {1, 3}) {
            std::vector<uint8_t> ref;
            for (int level = kIppCpuC; level <= IppDetectCpuLevel(); ++level) {
                Plane src(w, rows, w + 1, w % 4), mask(w, rows, w, (w + 1) % 4), dst(w, rows, w + 3, 0);
                FillRandom(src.buffer.data(), src.buffer.size(), w);
                FillRandom(mask.buffer.data(), mask.buffer.size(), w + 1);
                for (size_t i = 0; i < mask.buffer.size(); ++i)
                    mask.buffer.data()[i] &= (mask.buffer.data()[i] & 1) ? 0xff : 0;  // about half zero
                FillRandom(dst.buffer.data(), dst.buffer.size(), w + 2);
                CpuLevelScope scope(level);
                ASSERT_EQ(kIppOk, CopyPlaneMasked(src.data, src.step, dst.data, dst.step, {w, rows}, mask.data,
                                                  mask.step));
                if (level == kIppCpuC)
                    ref = dst.All();
                else
                    ASSERT_EQ(ref, dst.All()) << "width " << w << " rows " << rows << " at " << IppCpuLevelName(level);
            }
        }
    }
}

TEST(IppPlane, MedianThresholdRule) {
    // One interpolated pixel: above a, own c, below b, threshold t.
    struct Case {
        int a, c, b, t, expected;
    } cases[] = {
        {10, 20, 30, 5, 20},    // between its neighbours: kept
        {10, 35, 30, 5, 35},    // 5 above the range: within the threshold, kept
        {10, 36, 30, 5, 30},    // 6 above: pulled to the nearer neighbour
        {30, 0, 10, 5, 10},     // far below: pulled up
        {200, 201, 200, 0, 200},// threshold 0: any stray is pulled
        {0, 255, 0, 255, 255},  // threshold 255 keeps everything
        {50, 50, 50, 5, 50},
    };
    for (const Case& c : cases) {
        uint8_t src[3] = {static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.c), static_cast<uint8_t>(c.b)};
        uint8_t dst[3] = {1, 2, 3};
        ASSERT_EQ(kIppOk, DeinterlaceMedian(src, 1, dst, 1, {1, 3}, c.t, 0, 0));
        EXPECT_EQ(c.a, dst[0]) << "row 0 is field 0";
        EXPECT_EQ(c.expected, dst[1]) << "a " << c.a << " c " << c.c << " b " << c.b << " t " << c.t;
        EXPECT_EQ(c.b, dst[2]) << "row 2 is field 0";
    }
}

TEST(IppPlane, MedianFieldAndBorderRows) {
    // Field 1 keeps rows 1 and 3 of 5; row 2 is rebuilt; rows 0 and 4 are the
    // border rows of the other field.
    uint8_t src[5] = {100, 10, 90, 20, 7};
    for (int copyBorder : {0, 1}) {
        uint8_t dst[5] = {0xee, 0xee, 0xee, 0xee, 0xee};
        ASSERT_EQ(kIppOk, DeinterlaceMedian(src, 1, dst, 1, {1, 5}, 5, 1, copyBorder));
        EXPECT_EQ(copyBorder ? 100 : 0xee, dst[0]);
        EXPECT_EQ(10, dst[1]);
        EXPECT_EQ(20, dst[2]) << "90 between 10 and 20 is pulled to 20";
        EXPECT_EQ(20, dst[3]);
        EXPECT_EQ(copyBorder ? 7 : 0xee, dst[4]);
    }
    uint8_t dst[5];
    EXPECT_EQ(kIppErrBadArg, DeinterlaceMedian(src, 1, dst, 1, {1, 5}, 5, 2, 0));
    EXPECT_EQ(kIppErrBadArg, DeinterlaceMedian(src, 1, dst, 1, {1, 5}, 256, 0, 0));
    EXPECT_EQ(kIppErrSize, DeinterlaceMedian(src, 1, dst, 1, {1, 0}, 5, 0, 0));
    EXPECT_EQ(kIppErrNull, DeinterlaceMedian(nullptr, 1, dst, 1, {1, 5}, 5, 0, 0));
}

TEST(IppPlane, MedianVectorLevelsMatchTheReference) {
    for (int w : {1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 704}) {
        for (int h : {1, 2, 3, 6, 7}) {
            for (int field : {0, 1}) {
                for (int threshold : {0, 5, 255}) {
                    std::vector<uint8_t> ref;
                    for (int level = kIppCpuC; level <= IppDetectCpuLevel(); ++level) {
                        Plane src(w, h, w, w % 3), dst(w, h, w + 2, 1);
                        FillRandom(src.buffer.data(), src.buffer.size(), w * 17 + h);
                        // Values close together so that the threshold decides often.
                        for (size_t i = 0; i < src.buffer.size(); ++i)
                            src.buffer.data()[i] = static_cast<uint8_t>(120 + src.buffer.data()[i] % 16);
                        FillRandom(dst.buffer.data(), dst.buffer.size(), w * 17 + h + 1);
                        CpuLevelScope scope(level);
                        ASSERT_EQ(kIppOk, DeinterlaceMedian(src.data, src.step, dst.data, dst.step, {w, h},
                                                            threshold, field, field));
                        if (level == kIppCpuC)
                            ref = dst.All();
                        else
                            ASSERT_EQ(ref, dst.All()) << w << "x" << h << " field " << field << " threshold "
                                                      << threshold << " at " << IppCpuLevelName(level);
                    }
                }
            }
        }
    }
}
