/*
 * Checks how a view adjustment stores, compares and applies a zoom region, given in 1/10000 of the
 * picture, and four picture values with the indexes 0 to 3. Crop works in place: it narrows the
 * width and height passed in and moves the plane pointers to the first visible pixel, while Adjust
 * reads one set of planes and writes another. Each test builds its own objects, so the tests share
 * no state and can run in any order. Most are tables whose rows hold an input and the exact result
 * expected for it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/display/view_adjust.h"
#include "display_test_util.h"

namespace {

// Goes through SetRegion, so reversed ends are put in order here too. The RECT is a local, so the
// callers depend on SetRegion having copied it.
CViewAdjust WithRegion(LONG left, LONG top, LONG right, LONG bottom) {
    CViewAdjust adjust;
    const RECT region = {left, top, right, bottom};
    adjust.SetRegion(&region);
    return adjust;
}

}  // namespace

// An all-zero region stands for "no zoom", not for an empty view, and HasPicture stays false while
// all four values are 0.
TEST(ViewAdjust, NewAdjustmentIsNotZoomedAndHasNoPicture) {
    CViewAdjust adjust;
    EXPECT_TRUE(SameRect(RECT{0, 0, 0, 0}, adjust.GetRegion()));
    EXPECT_FALSE(adjust.IsZoomed());
    EXPECT_FALSE(adjust.HasPicture());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, adjust.GetValue(i));
}

// The two axes are put in order independently: {8000, 6000, 2000, 4000} swaps both pairs, the
// first two rows just one. Values outside 0..10000 pass through unchanged.
TEST(ViewAdjust, SetRegionSwapsReversedEnds) {
    struct Case {
        RECT given, stored;
    } cases[] = {
        {{7500, 0, 2500, 10000}, {2500, 0, 7500, 10000}},
        {{0, 9000, 10000, 1000}, {0, 1000, 10000, 9000}},
        {{8000, 6000, 2000, 4000}, {2000, 4000, 8000, 6000}},
        {{100, 200, 300, 400}, {100, 200, 300, 400}},
        {{-5, 0, 20000, 10}, {-5, 0, 20000, 10}},   // kept as given; Crop clamps
    };
    for (const Case& c : cases) {
        CViewAdjust adjust;
        adjust.SetRegion(&c.given);
        EXPECT_TRUE(SameRect(c.stored, adjust.GetRegion()))
            << "got (" << adjust.GetRegion().left << ", " << adjust.GetRegion().top << ", "
            << adjust.GetRegion().right << ", " << adjust.GetRegion().bottom << ")";
    }
    // Starts from a region that is not zero, so that the reset done by a null pointer can be seen.
    CViewAdjust adjust = WithRegion(1, 2, 3, 4);
    adjust.SetRegion(nullptr);
    EXPECT_TRUE(SameRect(RECT{0, 0, 0, 0}, adjust.GetRegion()));
}

// A region zooms when it has an area and leaves out some part of the picture. One unit on a single
// side is enough, as in {0, 0, 9999, 10000}, while a region reaching beyond the picture on every
// side hides nothing.
TEST(ViewAdjust, IsZoomed) {
    struct Case {
        RECT region;
        BOOL zoomed;
    } cases[] = {
        {{0, 0, 0, 0}, FALSE},
        {{0, 0, 10000, 10000}, FALSE},
        {{-100, -100, 12000, 12000}, FALSE},   // larger than the picture
        {{2500, 2500, 7500, 7500}, TRUE},
        {{1, 0, 10000, 10000}, TRUE},
        {{0, 1, 10000, 10000}, TRUE},
        {{0, 0, 9999, 10000}, TRUE},
        {{0, 0, 10000, 9999}, TRUE},
        {{5000, 0, 5000, 10000}, FALSE},       // empty: no zoom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region.left << "," << c.region.top << "," << c.region.right << ","
                                        << c.region.bottom);
        EXPECT_EQ(c.zoomed, WithRegion(c.region.left, c.region.top, c.region.right, c.region.bottom).IsZoomed());
    }
}

TEST(ViewAdjust, DiffersAndCopies) {
    CViewAdjust a = WithRegion(0, 0, 5000, 5000);
    CViewAdjust b = a;
    EXPECT_FALSE(a.Differs(b));
    b.SetValue(2, 1);
    EXPECT_TRUE(a.Differs(b)) << "a picture value differs";
    b = a;
    EXPECT_FALSE(a.Differs(b)) << "operator= copies values and region";
    // One edge that is one unit away must already count as a difference.
    const RECT taller = {0, 0, 5000, 5001};
    b.SetRegion(&taller);
    EXPECT_TRUE(a.Differs(b));
    // The ends are swapped when they are stored, so the same rectangle given from either corner
    // compares equal.
    EXPECT_FALSE(WithRegion(7500, 0, 2500, 10000).Differs(WithRegion(2500, 0, 7500, 10000)));
    EXPECT_FALSE(CViewAdjust().Differs(CViewAdjust()));
    b = CViewAdjust();
    // A negative value counts as a picture setting just as a positive one does.
    b.SetValue(3, -1);
    EXPECT_TRUE(b.HasPicture());
    b.SetValue(7, 5);   // no such value: ignored
    EXPECT_EQ(0, b.GetValue(7));
}

// Edges are the picture size times the region / 10000, then made even. For the quarter, left = 704
// x 2500 / 10000 = 176 and top = 576 x 2500 / 10000 = 144. For the odd left and top, 352 x 320 /
// 10000 gives 11, lowered to 10, which leaves 352 - 10 = 342 columns. A height of 576 x 1 / 10000
// comes to 0 rows, so nothing is cropped and the size stays as it was.
TEST(ViewAdjust, CropTable) {
    struct Case {
        const char* what;
        int width, height;
        RECT region;
        BOOL cropped;
        int outWidth, outHeight, top, left;   // luma row and column of the first pixel
    } cases[] = {
        {"the example quarter", 704, 576, {2500, 2500, 7500, 7500}, TRUE, 352, 288, 144, 176},
        {"whole picture", 704, 576, {0, 0, 10000, 10000}, FALSE, 704, 576, 0, 0},
        {"larger than the picture", 704, 576, {-500, -500, 15000, 15000}, FALSE, 704, 576, 0, 0},
        {"one unit high is empty", 704, 576, {0, 0, 10000, 1}, FALSE, 704, 576, 0, 0},
        {"odd right edge made even", 704, 576, {0, 0, 5001, 10000}, TRUE, 352, 576, 0, 0},
        {"odd left and top made even", 352, 288, {320, 400, 10000, 10000}, TRUE, 342, 278, 10, 10},
        {"values clamped to 0..10000", 704, 576, {-3000, 5000, 5000, 20000}, TRUE, 352, 288, 288, 0},
        {"no picture", 0, 0, {2500, 2500, 7500, 7500}, FALSE, 0, 0, 0, 0},
        {"not zoomed", 704, 576, {0, 0, 0, 0}, FALSE, 704, 576, 0, 0},
        {"bottom-right corner", 704, 576, {5000, 5000, 10000, 10000}, TRUE, 352, 288, 288, 352},
    };
    // Large enough for the biggest case at 1.5 bytes a pixel; the smaller pictures use the front
    // of it.
    std::vector<BYTE> picture(704 * 576 * 3 / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CViewAdjust adjust = WithRegion(c.region.left, c.region.top, c.region.right, c.region.bottom);
        // The planes lie one after the other: for 704 x 576 the chroma planes begin at bytes
        // 405504 and 506880.
        BYTE* base[3] = {picture.data(), picture.data() + c.width * c.height,
                         picture.data() + c.width * c.height * 5 / 4};
        // Crop overwrites this copy, and base keeps the old starts to measure the movement from.
        BYTE* planes[3] = {base[0], base[1], base[2]};
        const int pitches[3] = {c.width, c.width / 2, c.width / 2};
        int width = c.width, height = c.height;
        EXPECT_EQ(c.cropped, adjust.Crop(&width, &height, planes, pitches));
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
        EXPECT_EQ(base[0] + c.top * pitches[0] + c.left, planes[0]);
        // Chroma has half the rows and columns, so luma row 144, column 176 is chroma row 72,
        // column 88. This halving is exact only because the crop starts on even luma positions.
        EXPECT_EQ(base[1] + c.top / 2 * pitches[1] + c.left / 2, planes[1]);
        EXPECT_EQ(base[2] + c.top / 2 * pitches[2] + c.left / 2, planes[2]);
    }
}

TEST(ViewAdjust, CropOfTheExampleReachesTheChromaRowAndColumn) {
    // 704 x 576 with pitches wider than the picture: the chroma planes start
    // at row 72, column 88.
    const int pitches[3] = {768, 384, 400};
    // The second chroma pitch differs from the first, so a crop that used one pitch for both
    // planes would miss the expected address in the last one.
    std::vector<BYTE> y(768 * 576), u(384 * 288), v(400 * 288);
    BYTE* planes[3] = {y.data(), u.data(), v.data()};
    int width = 704, height = 576;
    ASSERT_TRUE(WithRegion(2500, 2500, 7500, 7500).Crop(&width, &height, planes, pitches));
    EXPECT_EQ(352, width);
    EXPECT_EQ(288, height);
    EXPECT_EQ(y.data() + 144 * 768 + 176, planes[0]);
    EXPECT_EQ(u.data() + 72 * 384 + 88, planes[1]);
    EXPECT_EQ(v.data() + 72 * 400 + 88, planes[2]);
}

TEST(ViewAdjust, CropKeepsMissingPlanesMissing) {
    // A buffer may describe a size without holding a picture: NULL planes
    // must not turn into pointers near NULL.
    BYTE* planes[3] = {nullptr, nullptr, nullptr};
    // Zero pitches cancel the row offset but not the column offset: without a null check the first
    // plane would become address 176.
    const int pitches[3] = {0, 0, 0};
    int width = 704, height = 576;
    EXPECT_TRUE(WithRegion(2500, 2500, 7500, 7500).Crop(&width, &height, planes, pitches));
    EXPECT_EQ(nullptr, planes[0]);
    EXPECT_EQ(nullptr, planes[1]);
    EXPECT_EQ(nullptr, planes[2]);
}

namespace {

// A small 4:2:0 picture with its own planes.
struct Picture {
    // Each chroma plane has w / 2 x (h / 2) bytes, so an 8 x 8 picture has 64 luma bytes and 16 in
    // each chroma plane.
    Picture(int w, int h, BYTE fill) : width(w), height(h), y(w * h, fill), u(w / 2 * (h / 2), fill),
                                       v(w / 2 * (h / 2), fill) {}
    // Fills the pointer array from the vectors at each call. The array belongs to the Picture and
    // lasts as long as it does.
    BYTE* const* Planes() {
        planes[0] = y.data(), planes[1] = u.data(), planes[2] = v.data();
        return planes;
    }
    const int* Pitches() {
        pitches[0] = width, pitches[1] = width / 2, pitches[2] = width / 2;
        return pitches;
    }
    int width, height;
    std::vector<BYTE> y, u, v;
    BYTE* planes[3];
    int pitches[3];
};

}  // namespace

TEST(ViewAdjust, AdjustWithAllValuesZeroDoesNothing) {
    // The two fills differ, so that a single byte copied from the source would show in the
    // destination.
    Picture source(8, 8, 100), destination(8, 8, 7);
    CViewAdjust adjust;
    EXPECT_FALSE(adjust.Adjust(8, 8, source.Planes(), source.Pitches(), destination.Planes(),
                               destination.Pitches()));
    EXPECT_EQ(std::vector<BYTE>(64, 7), destination.y) << "nothing written";
    // With a value set, the zero width or height is the one reason left for Adjust to refuse.
    adjust.SetValue(2, 10);
    EXPECT_FALSE(adjust.Adjust(0, 8, source.Planes(), source.Pitches(), destination.Planes(),
                               destination.Pitches()));
    EXPECT_FALSE(adjust.Adjust(8, 0, source.Planes(), source.Pitches(), destination.Planes(),
                               destination.Pitches()));
    EXPECT_EQ(std::vector<BYTE>(64, 7), destination.y);
}

// "Value 3" is index 2 in SetValue. With -75 the factor is 25 / 50: 100 becomes 128 - 14 = 114,
// and 131 becomes 128 + 1 = 129, since the half is cut off. The neutral setting is -50, not 0: at
// 0 the distance from 128 doubles, so 200 gives 272, clamped to 255.
TEST(ViewAdjust, AdjustChromaTable) {
    // Entry i = 128 + (i - 128) x (value 3 + 100) / 50, clamped.
    struct Case {
        int value3;
        BYTE in, out;
    } cases[] = {
        {0, 100, 72}, {0, 200, 255}, {0, 10, 0},   {-50, 100, 100}, {-50, 200, 200},
        {-100, 30, 128}, {-75, 100, 114}, {-75, 131, 129}, {50, 127, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value 3 " << c.value3 << ", in " << int(c.in));
        Picture source(4, 4, 50), destination(4, 4, 0);
        std::fill(source.u.begin(), source.u.end(), c.in);
        std::fill(source.v.begin(), source.v.end(), c.in);
        CViewAdjust adjust;
        adjust.SetValue(2, c.value3);
        adjust.SetValue(3, 2);   // a sharpness that filters nothing keeps the adjustment active
        ASSERT_TRUE(adjust.Adjust(4, 4, source.Planes(), source.Pitches(), destination.Planes(),
                                  destination.Pitches()));
        // A 4 x 4 picture has 2 x 2 chroma samples in each plane.
        EXPECT_EQ(std::vector<BYTE>(4, c.out), destination.u);
        EXPECT_EQ(std::vector<BYTE>(4, c.out), destination.v);
        EXPECT_EQ(std::vector<BYTE>(16, 50), destination.y) << "luma curve is the identity at 0, 0";
    }
}

// In the contrast row the distance from 128 doubles: 100 becomes 72, and 200 becomes 272, clamped
// to 255. The filter rows combine a pixel with its four direct neighbours. The pixel beside the
// bright dot has neighbours 100 + 100 + 100 + 200 = 500, so softening gives (500 + 400) >> 3 =
// 112.
TEST(ViewAdjust, AdjustLumaCurveAndFilters) {
    // Identity chroma (value 3 = -50) so that only luma changes.
    struct Case {
        const char* what;
        int brightness, contrast, sharpness;
        BYTE centre, outCentre, outNeighbour, outEdge;
    } cases[] = {
        {"brightness", 20, 0, 0, 200, 220, 120, 120},
        {"contrast", 0, 100, 0, 200, 255, 72, 72},
        {"soften", 0, 0, -1, 200, 150, 112, 100},        // (4 x 100 + 4 x 200) >> 3, (500 + 4 x 100) >> 3
        {"sharpen", 0, 0, 1, 200, 255, 75, 100},         // (1600 - 400) >> 2 clamped; (800 - 500) >> 2
        {"sharpen of a dark dot", 0, 0, 1, 0, 0, 125, 100},   // (0 - 400) below 0; (800 - 300) >> 2
        {"other sharpness values leave pixels", 0, 0, 2, 200, 200, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture source(6, 6, 100), destination(6, 6, 0);
        // Row 2, column 2 is far enough inside the 6 x 6 picture for the dot and its right
        // neighbour both to be filtered.
        source.y[2 * 6 + 2] = c.centre;
        CViewAdjust adjust;
        adjust.SetValue(0, c.brightness);
        adjust.SetValue(1, c.contrast);
        adjust.SetValue(2, -50);
        adjust.SetValue(3, c.sharpness);
        ASSERT_TRUE(adjust.Adjust(6, 6, source.Planes(), source.Pitches(), destination.Planes(),
                                  destination.Pitches()));
        EXPECT_EQ(c.outCentre, destination.y[2 * 6 + 2]);
        EXPECT_EQ(c.outNeighbour, destination.y[2 * 6 + 3]);
        // The brightness row expects 120 here, so the luma curve does reach the border even though
        // the filters do not.
        EXPECT_EQ(c.outEdge, destination.y[0]) << "outermost rows and columns are not filtered";
        EXPECT_EQ(std::vector<BYTE>(9, 100), destination.u);
    }
}
