// The archive time map's arithmetic, apart from its window: mapping between
// times and x coordinates, snapping to recording starts, the view range
// rules, the row layout and the choice of the axis step. Times are 100-ns
// units, local time. Every result is exact where it fits and saturated where
// it does not: times and positions come from the network and from the host.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

namespace ArchMap {

// 2 minutes, the shortest view, and 65 days, the longest.
constexpr int64_t kMinSpan = 1200000000LL;
constexpr int64_t kMaxSpan = 56160000000000LL;
// Rows: 32 cameras, and one always-empty rectangle after them.
constexpr int kRowCount = 33;
constexpr int kAxisHeight = 19;
// A click this close (in pixels, exclusive) to a recording start snaps to it.
constexpr int kSnapPixels = 3;

// (t - from) * clientRight / (to - from), truncated toward zero and
// saturated to 32 bits; 0 when from equals to.
int XFromTime(int64_t from, int64_t to, int clientRight, int64_t t);

// from + (to - from) * x / clientWidth, truncated toward zero and saturated;
// 0 when the width is 0. No snapping.
int64_t RawTimeFromX(int64_t from, int64_t to, int clientWidth, int x);

// RawTimeFromX snapped to a recording start of `times` (ascending) whose x is
// within kSnapPixels of x; of the two starts around the time the earlier wins.
int64_t TimeFromX(int64_t from, int64_t to, const RECT& client, const std::vector<int64_t>& times, int x);

// The view range rules: bounds of 0 or below become 1, reversed bounds are
// swapped, a range shorter than kMinSpan is widened to it. False when the
// result spans more than kMaxSpan (the range is then refused).
bool NormalizeViewRange(int64_t from, int64_t to, int64_t* outFrom, int64_t* outTo);

// The map range that puts position p back into view, keeping the span:
// centred on p when p is at or before `from`, and likewise when at or after
// `to`. False when p is 0 or inside the view.
bool RecentredRange(int64_t from, int64_t to, int64_t p, int64_t* outFrom, int64_t* outTo);

// One row per camera of `rowMask` over the client width, the rows dividing
// the height above the axis; `rows` gets kRowCount rectangles (cameras 0..31,
// then the empty one). Returns the bottom of the last row (0 for none).
int LayoutRows(uint32_t rowMask, const RECT& client, RECT rows[kRowCount], RECT* rowsRect, RECT* axisRect);

struct AxisStep {
    int64_t step;    // 100-ns units
    int count;       // minor divisions per step
};
// The step table, in order, and the entry whose step gives the span nearest
// to 8 labels (the earlier entry on a tie).
const AxisStep* AxisSteps(int* count);
int ChooseAxisStep(int64_t span);

// "SUN".."SAT" for 0..6, "???" otherwise.
const char* WeekdayText(int dayOfWeek);

}  // namespace ArchMap
