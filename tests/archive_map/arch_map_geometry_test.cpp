// The time map's arithmetic without a window: the axis step, the view range
// rules, the row layout, the mapping between times and x with snapping, and
// re-centring, at ordinary values and at the 64- and 32-bit extremes.
#include <gtest/gtest.h>

#include <string.h>

#include "client/archive_map/arch_map_geometry.h"

namespace {

using namespace ArchMap;

// Times are int64 ticks of 100 ns, so a second is 10,000,000 of them and a day, 864,000,000,000,
// already needs 64 bits.
constexpr int64_t kSecond = 10000000LL;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The chosen step is the one whose label count, span divided by step, lies closest to 8. For two
// minutes, 15 s gives exactly 8 labels; for 65 days, 7 days gives about 9.3. Changing the table's
// entries or their order can change the winner, since ties go to the earlier entry.
TEST(ArchMapGeometry, AxisStepNearestToEightLabels) {
    struct Case {
        int64_t span;
        int64_t step;
    } cases[] = {
        {8 * kMinute, kMinute},         // exactly 8 labels
        {kDay, 2 * kHour},              // 12 and 4 labels tie at 4: the earlier entry
        {2 * kMinute, 15 * kSecond},    // the shortest view
        {65 * kDay, 7 * kDay},
        {8 * kHour, kHour},
        {1, 10 * 10000},                // below every step: the first
    };
    // The count check is an ASSERT because it must end the test before steps[19] is read from a
    // shorter table.
    int count = 0;
    const AxisStep* steps = AxisSteps(&count);
    ASSERT_EQ(20, count);
    EXPECT_EQ(31 * kDay, steps[19].step);
    EXPECT_EQ(31, steps[19].count);
    for (const Case& c : cases)
        EXPECT_EQ(c.step, steps[ChooseAxisStep(c.span)].step) << "span " << c.span;
}

// The rules apply in order: swap reversed ends, raise ends below 1 to 1, widen to kMinSpan, then
// test the 65-day limit. So -5..-7 becomes -7..-5, then 1..1, then 1..1 + kMinSpan. Widening moves
// the end, except near INT64_MAX, where the start moves down instead. The limit is inclusive: one
// tick more is rejected.
TEST(ArchMapGeometry, ViewRangeRules) {
    struct Case {
        int64_t from, to;
        bool accepted;
        int64_t outFrom, outTo;
    } cases[] = {
        {1000, 1000 + kHour, true, 1000, 1000 + kHour},
        {1000 + kHour, 1000, true, 1000, 1000 + kHour},          // swapped
        {0, 0, true, 1, 1 + kMinSpan},                            // 0 becomes 1, then widened
        {-5, -7, true, 1, 1 + kMinSpan},
        {-5, 5 * kMinute, true, 1, 5 * kMinute},
        {kHour, kHour + kMinute, true, kHour, kHour + kMinSpan},  // widened to 2 minutes
        {1, 1 + 65 * kDay, true, 1, 1 + 65 * kDay},               // the longest view
        {1, 2 + 65 * kDay, false, 1, 2 + 65 * kDay},
        {1, 1 + 66 * kDay, false, 1, 1 + 66 * kDay},
        {INT64_MAX, INT64_MAX, true, INT64_MAX - kMinSpan, INT64_MAX},
        {INT64_MAX - 5, INT64_MAX, true, INT64_MAX - kMinSpan, INT64_MAX},
        {INT64_MIN, INT64_MAX, false, 1, INT64_MAX},
        {INT64_MAX, INT64_MIN, false, 1, INT64_MAX},
    };
    for (const Case& c : cases) {
        // The filler values reveal an output that was never written. Rejected ranges are checked
        // too, because they still return their swapped and raised ends.
        int64_t from = 0xdeadbeef, to = 0xdeadbeef;
        EXPECT_EQ(c.accepted, NormalizeViewRange(c.from, c.to, &from, &to)) << c.from << ".." << c.to;
        EXPECT_EQ(c.outFrom, from) << c.from << ".." << c.to;
        EXPECT_EQ(c.outTo, to) << c.from << ".." << c.to;
    }
}

// Of the 119 pixels of height, the lower 19 go to the axis and 100 to the rows, which the 20 set
// mask bits divide into 5 pixels each.
TEST(ArchMapGeometry, TwentyRowsOfFivePixels) {
    RECT rows[kRowCount], rowsRect, axis;
    const RECT client = {0, 0, 400, 119};
    EXPECT_EQ(100, LayoutRows(0x000FFFFF, client, rows, &rowsRect, &axis));
    for (int n = 1; n <= 20; ++n) {
        EXPECT_EQ(5 * (n - 1), rows[n - 1].top) << "row " << n;
        EXPECT_EQ(5 * n, rows[n - 1].bottom) << "row " << n;
        EXPECT_EQ(0, rows[n - 1].left);
        EXPECT_EQ(400, rows[n - 1].right);
    }
    for (int i = 20; i < kRowCount; ++i) EXPECT_TRUE(IsRectEmpty(&rows[i])) << i;
    // The two areas share the edge y = 100 without overlapping, since a RECT's bottom is
    // exclusive.
    const RECT expectedRows = {0, 0, 400, 100}, expectedAxis = {0, 100, 400, 119};
    EXPECT_TRUE(EqualRect(&expectedRows, &rowsRect));
    EXPECT_TRUE(EqualRect(&expectedAxis, &axis));
}

// Rectangles are indexed by camera bit, not by order on screen, so hidden cameras leave empty
// entries between the shown ones. Edges fall at 33.3 and 66.7, rounded to 33 and 67, which gives
// heights of 33, 34 and 33 with no gaps.
TEST(ArchMapGeometry, RowsFollowTheMaskWithRounding) {
    RECT rows[kRowCount], rowsRect, axis;
    const RECT client = {0, 0, 300, 119};
    // Cameras 1, 3 and 31: 100 / 3 per row, rounded to the nearest pixel.
    EXPECT_EQ(100, LayoutRows((1u << 1) | (1u << 3) | (1u << 31), client, rows, &rowsRect, &axis));
    EXPECT_TRUE(IsRectEmpty(&rows[0]));
    EXPECT_EQ(0, rows[1].top);
    EXPECT_EQ(33, rows[1].bottom);
    EXPECT_EQ(33, rows[3].top);
    EXPECT_EQ(67, rows[3].bottom);
    EXPECT_EQ(67, rows[31].top);
    EXPECT_EQ(100, rows[31].bottom);
    // All 32: the last row ends at the bottom of the row area.
    EXPECT_EQ(100, LayoutRows(0xFFFFFFFFu, client, rows, &rowsRect, &axis));
    // Each row is 3.125 pixels high here. Adding up whole 3-pixel rows would stop at 96, so the
    // edges have to be rounded from the exact position.
    EXPECT_EQ(100, rows[31].bottom);
    EXPECT_TRUE(IsRectEmpty(&rows[32]));
    // None: no row.
    EXPECT_EQ(0, LayoutRows(0, client, rows, &rowsRect, &axis));
    // The array still holds the rectangles of the previous call, so this passes only if an empty
    // mask clears them all.
    for (int i = 0; i < kRowCount; ++i) EXPECT_TRUE(IsRectEmpty(&rows[i])) << i;
    EXPECT_TRUE(IsRectEmpty(&rowsRect));
}

// The expected x is (t - from) * right / (to - from), with the fraction dropped toward zero: 251 *
// 400 / 1000 is 100.4, so 100. Results outside 32 bits stop at the limit: 3000 days at 2^20 pixels
// per day would be 3,145,728,000.
TEST(ArchMapGeometry, XFromTimeTruncatesAndSaturates) {
    struct Case {
        int64_t from, to;
        int right;
        int64_t t;
        int x;
    } cases[] = {
        {5000, 5000, 400, 123456, 0},               // empty range
        {0, 0, 400, INT64_MIN, 0},
        {1000, 2000, 400, 1500, 200},
        {1000, 2000, 400, 1251, 100},
        {1000, 2000, 400, 999, 0},                  // -0.4 toward zero
        {1000, 2000, 400, 997, -1},                 // -1.2 toward zero
        {1000, 2000, 400, 2000, 400},
        {1, 1 + kMinSpan, 400, INT64_MAX, INT32_MAX},
        {1, 1 + kMinSpan, 400, INT64_MIN, INT32_MIN},
        {INT64_MIN, INT64_MAX, 400, 0, 200},        // a span of 2^64 - 1
        {INT64_MAX - kMinSpan, INT64_MAX, 400, INT64_MIN, INT32_MIN},
        {0, kDay, 1 << 20, 1000 * kDay, 1048576000},            // fits in 32 bits
        {0, kDay, 1 << 20, 3000 * kDay, INT32_MAX},             // would wrap in 32 bits
        {0, kDay, 1 << 20, -3000 * kDay, INT32_MIN},
        {0, kDay, 400, 3 * kDay, 1200},                         // off the window, not clipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.x, XFromTime(c.from, c.to, c.right, c.t)) << c.from << ".." << c.to << " t " << c.t;
}

// The inverse mapping truncates the offset, not the final time: x = -1 gives -2.5, cut to -2,
// hence 998 and not 997. Over the full 64-bit range the offset alone can exceed INT64_MAX while
// the sum still fits, so it can't be held in a signed 64-bit value.
TEST(ArchMapGeometry, RawTimeFromXTruncatesAndSaturates) {
    struct Case {
        int64_t from, to;
        int width, x;
        int64_t t;
    } cases[] = {
        {1000, 2000, 0, 55, 0},                      // no width
        {1000, 2000, 400, 200, 1500},
        {1000, 2000, 400, 1, 1002},                  // 2.5 truncated
        {1000, 2000, 400, -1, 998},
        {INT64_MAX - kMinSpan, INT64_MAX, 400, INT32_MAX, INT64_MAX},
        {INT64_MAX - kMinSpan, INT64_MAX, 400, INT32_MIN, INT64_MAX - kMinSpan - 6442450944000000LL},
        {1, 1 + 65 * kDay, 400, INT32_MIN, INT64_MIN},
        {1, 1 + 65 * kDay, 400, INT32_MAX, INT64_MAX},
        {INT64_MIN, INT64_MAX, 1, 1, INT64_MAX},
        {INT64_MIN, INT64_MAX, 2, 1, -1},              // INT64_MIN + (2^64 - 1) / 2
        {INT64_MIN, INT64_MAX, 4, 3, INT64_MAX / 2},   // an offset past INT64_MAX from a negative start
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t, RawTimeFromX(c.from, c.to, c.width, c.x)) << c.from << ".." << c.to << " x " << c.x;
}

// Reach is counted in pixels, not time: a start 7 ticks after x = 100 still catches x = 98,
// although it is slightly more than two seconds away. A snap returns the exact start, including
// those 7 ticks.
TEST(ArchMapGeometry, TimeFromXSnapsToTheNearestStartTheEarlierWinning) {
    // 400 pixels over 400 s: 1 s per pixel.
    const int64_t from = 1000 * kSecond, to = from + 400 * kSecond;
    const RECT client = {0, 0, 400, 100};
    // Expected times come from plain addition, so they don't depend on the mapping under test.
    auto at = [&](int x) { return from + x * kSecond; };
    struct Case {
        std::vector<int64_t> times;
        int x;
        int64_t t;
    } cases[] = {
        {{at(100) + 7}, 102, at(100) + 7},               // 2 px away: the start's exact time
        {{at(100) + 7}, 98, at(100) + 7},
        {{at(100) + 7}, 103, at(103)},                   // 3 px: no snap
        {{at(100) + 7}, 97, at(97)},
        {{at(100), at(102)}, 101, at(100)},              // two within reach: the earlier
        {{at(100), at(101)}, 98, at(100)},
        {{at(100), at(101)}, 103, at(101)},
        {{}, 250, at(250)},
        {{at(0) + 1}, 0, at(0) + 1},
        {{INT64_MIN, INT64_MAX}, 200, at(200)},          // starts far away
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t, TimeFromX(from, to, client, c.times, c.x)) << "x " << c.x;
}

// The new end is p + s / 2 and the start is that end minus s, which keeps odd spans intact: 5000 +
// 500 is 5500, less 1001 is 4499. Near the 64-bit limits the range is shifted to fit at full span.
// A p of 0 moves nothing, even outside the range.
TEST(ArchMapGeometry, RecentringKeepsTheSpanWithoutOverflow) {
    struct Case {
        int64_t from, to, p;
        bool moves;
        int64_t outFrom, outTo;
    } cases[] = {
        {1000, 2000, 2000, true, 1500, 2500},           // exactly at the end
        {1000, 2000, 1000, true, 500, 1500},            // exactly at the start
        {1000, 2001, 5000, true, 4499, 5500},           // s / 2 truncated
        {1000, 2000, 1500, false, 0, 0},
        {1000, 2000, 0, false, 0, 0},
        {1, 1 + kMinSpan, INT64_MAX, true, INT64_MAX - kMinSpan, INT64_MAX},
        {1, 1 + kMinSpan, INT64_MIN, true, INT64_MIN, INT64_MIN + kMinSpan},
        {INT64_MAX - kMinSpan, INT64_MAX, INT64_MAX, true, INT64_MAX - kMinSpan, INT64_MAX},
    };
    for (const Case& c : cases) {
        // Cases that don't move expect these zeros back, so a range written despite a false result
        // fails.
        int64_t from = 0, to = 0;
        EXPECT_EQ(c.moves, RecentredRange(c.from, c.to, c.p, &from, &to)) << "p " << c.p;
        EXPECT_EQ(c.outFrom, from) << "p " << c.p;
        EXPECT_EQ(c.outTo, to) << "p " << c.p;
    }
}

// Day numbers start at 0 for Sunday, as in SYSTEMTIME and struct tm.
TEST(ArchMapGeometry, WeekdayTexts) {
    const char* expected[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int d = 0; d < 7; ++d) EXPECT_STREQ(expected[d], WeekdayText(d));
    // Both sides of the range are tried, because a check of the upper bound alone would let -1
    // index before the table.
    EXPECT_STREQ("???", WeekdayText(7));
    EXPECT_STREQ("???", WeekdayText(-1));
}

}  // namespace
