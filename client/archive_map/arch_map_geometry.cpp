/*
 * Converts between times and pixels by splitting each signed difference into a sign and an
 * unsigned magnitude, so that a span too wide for int64_t still works out, and saturates when the
 * result does not fit. TimeFromX chains both directions: pixel to raw time, then the neighbouring
 * recording starts back to pixels to decide on a snap. The range functions compute new bounds for
 * the caller to apply, and the layout and axis functions fill rectangles or pick a table entry.
 * Nothing here keeps state between calls.
 */
#include "client/archive_map/arch_map_geometry.h"

#include <math.h>

#include <algorithm>

#include "runtime/settings/wide_math.h"

namespace ArchMap {

namespace {

constexpr int64_t kMs = 10000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Ascending by step, so the tie rule of ChooseAxisStep favours the finer step. Each step divides
// exactly by its count: 15 minutes by 3 gives minor ticks 5 minutes apart.
const AxisStep kSteps[] = {
    {10 * kMs, 5},     {25 * kMs, 5},      {100 * kMs, 5},     {500 * kMs, 5},  {kSecond, 5},
    {5 * kSecond, 5},  {15 * kSecond, 3},  {30 * kSecond, 3},  {kMinute, 6},    {5 * kMinute, 5},
    {15 * kMinute, 3}, {30 * kMinute, 3},  {kHour, 6},         {2 * kHour, 4},  {6 * kHour, 6},
    {12 * kHour, 6},   {kDay, 4},          {2 * kDay, 2},      {7 * kDay, 7},   {31 * kDay, 31},
};

}  // namespace

// With from 1000, to 2000 and clientRight 500, t = 1250 gives 250 * 500 / 1000 = 125. A t before
// `from` gives a negative x, left of the window.
int XFromTime(int64_t from, int64_t to, int clientRight, int64_t t) {
    if (from == to) return 0;
    uint64_t offset = 0, span = 0;
    const int offsetSign = Difference(t, from, &offset);
    const int spanSign = Difference(to, from, &span);
    const int widthSign = clientRight < 0 ? -1 : 1;
    const uint64_t width = clientRight < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(clientRight))
                                           : static_cast<uint64_t>(clientRight);
    uint64_t x = 0;
    const int sign = offsetSign * spanSign * widthSign;
    if (!MulDiv(offset, width, span, &x))
        return sign < 0 ? INT32_MIN : INT32_MAX;
    return SignedSaturated32(sign, x);
}

int64_t RawTimeFromX(int64_t from, int64_t to, int clientWidth, int x) {
    if (clientWidth == 0) return 0;
    uint64_t span = 0;
    const int spanSign = Difference(to, from, &span);
    const uint64_t ux = x < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    const uint64_t uw = clientWidth < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(clientWidth))
                                        : static_cast<uint64_t>(clientWidth);
    const int sign = spanSign * (x < 0 ? -1 : 1) * (clientWidth < 0 ? -1 : 1);
    uint64_t offset = 0;
    if (!MulDiv(span, ux, uw, &offset))
        return sign < 0 ? INT64_MIN : INT64_MAX;
    return AddSignedMagnitude(from, sign, offset);
}

int64_t TimeFromX(int64_t from, int64_t to, const RECT& client, const std::vector<int64_t>& times, int x) {
    int64_t t = RawTimeFromX(from, to, client.right - client.left, x);
    // The first start at or after t; with the one just before it, these are the only two
    // candidates for a snap.
    const size_t i = static_cast<size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    auto within = [&](int64_t start) {
        // Subtracted in 64 bits because XFromTime may return INT32_MIN or INT32_MAX. A start drawn
        // at x = 100 catches clicks from 98 to 102.
        const int64_t d = static_cast<int64_t>(x) - XFromTime(from, to, client.right, start);
        return d > -kSnapPixels && d < kSnapPixels;
    };
    if (i < times.size() && within(times[i])) t = times[i];
    if (i >= 1 && within(times[i - 1])) return times[i - 1];
    return t;
}

bool NormalizeViewRange(int64_t from, int64_t to, int64_t* outFrom, int64_t* outTo) {
    if (from <= 0) from = 1;
    if (to <= 0) to = 1;
    if (to < from) std::swap(from, to);
    // Both are positive now, so to - from cannot overflow.
    if (to - from < kMinSpan) {
        to = SaturatingAdd(from, kMinSpan);
        if (to - from < kMinSpan) from = to - kMinSpan;   // widened downwards at the top of the range
    }
    *outFrom = from;
    *outTo = to;
    // The bounds are stored even when the range is refused, so a caller must test the result
    // before using them.
    return to - from <= kMaxSpan;
}

// View 100..200 with p = 250: the span is 100 and half of it 50, giving 200..300. The second bound
// is derived from the first after saturation, which keeps the span when p lies near the end of the
// number range.
bool RecentredRange(int64_t from, int64_t to, int64_t p, int64_t* outFrom, int64_t* outTo) {
    if (p == 0 || (p > from && p < to)) return false;
    uint64_t span = 0;
    Difference(to, from, &span);
    const int64_t s = SignedSaturated64(1, span);
    const int64_t half = s / 2;
    if (p <= from) {
        // (from, to) + (p - s / 2 - from)
        *outFrom = SaturatingSub(p, half);
        *outTo = SaturatingAdd(*outFrom, s);
    } else {
        // (from, to) + (s / 2 - to + p)
        *outTo = SaturatingAdd(p, half);
        *outFrom = SaturatingSub(*outTo, s);
    }
    return true;
}

int LayoutRows(uint32_t rowMask, const RECT& client, RECT rows[kRowCount], RECT* rowsRect, RECT* axisRect) {
    int count = 0;
    for (int i = 0; i < 32; ++i)
        if (rowMask & (1u << i)) ++count;
    const int h = (client.bottom - client.top) - kAxisHeight;
    const int width = client.right - client.left;
    // Cameras outside the mask keep an empty rectangle, which hit tests and drawing pass over.
    for (int i = 0; i < kRowCount; ++i) SetRectEmpty(&rows[i]);
    SetRectEmpty(rowsRect);
    int bottom = 0, n = 0;
    for (int i = 0; i < 32; ++i) {
        if (!(rowMask & (1u << i))) continue;
        ++n;
        const int top = bottom;
        // Rounding the running total rather than each height leaves no gap: a height of 100 over 3
        // rows gives bottoms 33, 67 and 100, and the last one always equals h.
        bottom = static_cast<int>(floor(static_cast<double>(h) * n / count + 0.5));
        SetRect(&rows[i], 0, top, width, bottom);
        if (!IsRectEmpty(&rows[i])) UnionRect(rowsRect, rowsRect, &rows[i]);
    }
    SetRect(axisRect, client.left, client.bottom - kAxisHeight, client.right, client.bottom);
    return bottom;
}

const AxisStep* AxisSteps(int* count) {
    *count = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
    return kSteps;
}

// For a span of one hour, 5 minutes gives 12 labels and 15 minutes gives 4, both 4 away from 8;
// the strict comparison keeps the 5 minutes.
int ChooseAxisStep(int64_t span) {
    int best = 0;
    double bestDistance = 0;
    for (int i = 0; i < static_cast<int>(sizeof kSteps / sizeof kSteps[0]); ++i) {
        const double distance = fabs(static_cast<double>(span) / static_cast<double>(kSteps[i].step) - 8.0);
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

const char* WeekdayText(int dayOfWeek) {
    static const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    return dayOfWeek >= 0 && dayOfWeek < 7 ? kDays[dayOfWeek] : "???";
}

}  // namespace ArchMap
