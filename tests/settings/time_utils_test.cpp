/*
 * Checks the conversion of 64-bit time values to text, to calendar parts and to day or month
 * boundaries. Inputs are built from calendar fields by one helper, so the expectations rest on
 * SystemTimeToTime being right. A negative constant drives the failure paths, where results are
 * expected to be zero or empty instead of left over from earlier. The text expectations depend on
 * the locale the process runs under.
 */
#include <gtest/gtest.h>

#include "runtime/settings/time_utils.h"
#include "tarn_test_util.h"

namespace {

// Omitted clock fields mean midnight. The conversion is checked with EXPECT because ASSERT cannot
// be used in a function that returns a value, so a failed conversion is reported but the test goes
// on.
TARN_TIME MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SYSTEMTIME parts = {};
    parts.wYear = WORD(year);
    parts.wMonth = WORD(month);
    parts.wDay = WORD(day);
    parts.wHour = WORD(hour);
    parts.wMinute = WORD(minute);
    parts.wSecond = WORD(second);
    parts.wMilliseconds = WORD(ms);
    TARN_TIME time = 0;
    EXPECT_TRUE(SystemTimeToTime(parts, time));
    return time;
}

const TARN_TIME kBadTime = -1;   // FileTimeToSystemTime refuses negative times

TEST(TimeTextTest, TimeAndDateUnderAnEnglishLocale) {
    TARN_TIME time = MakeTime(2010, 7, 4, 21, 5, 7);
    EXPECT_EQ("09:05:07 PM", FormatTime(time));
    EXPECT_EQ("07.04.2010", FormatDate(time));
    EXPECT_EQ("09:05:07 PM 07.04.2010", FormatTimeAndDate(time));
    // A 12-hour clock shows hour 0 as 12 AM and hour 12 as 12 PM; these two cases catch a plain
    // modulo by 12.
    EXPECT_EQ("12:00:00 AM", FormatTime(MakeTime(2010, 7, 4)));
    EXPECT_EQ("12:30:00 PM", FormatTime(MakeTime(2010, 7, 4, 12, 30)));
}

TEST(TimeTextTest, UnconvertibleTimeOrNoRoomGivesFalseAndAZeroedBuffer) {
    char buffer[32];
    // With every byte set to 'x', zeros at both ends show that the buffer was cleared, not merely
    // terminated at its start.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(FALSE, FormatDateText(kBadTime, buffer, sizeof(buffer)));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(0, buffer[31]);
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(FALSE, FormatTimeText(kBadTime, buffer, sizeof(buffer)));
    EXPECT_EQ(0, buffer[31]);
    // Both halves come back empty, so just the separator between them remains.
    EXPECT_EQ(" ", FormatTimeAndDate(kBadTime));

    TARN_TIME time = MakeTime(2010, 7, 4, 21, 5, 7);
    EXPECT_EQ(FALSE, FormatDateText(time, buffer, 1)) << "room for nothing but the NUL";
    EXPECT_EQ(FALSE, FormatDateText(time, buffer, 0));
    EXPECT_EQ(FALSE, FormatDateText(time, nullptr, 32));
    EXPECT_EQ(FALSE, FormatDateText(time, buffer, 10)) << "the date needs 10 characters and the NUL";
    EXPECT_EQ(TRUE, FormatDateText(time, buffer, 12));
    EXPECT_STREQ("07.04.2010", buffer);
}

TEST(TimeTest, DayAndMonthBoundaries) {
    const TARN_TIME dayStart = MakeTime(2010, 7, 4);
    // Times count 100 ns units, 10000 to the millisecond. Adding 9999 to .999 s therefore reaches
    // the last unit of the day, and one more is the next midnight.
    const TARN_TIME dayEnd = MakeTime(2010, 7, 4, 23, 59, 59, 999) + 9999;   // 23:59:59.9999999
    for (TARN_TIME time : {dayStart, MakeTime(2010, 7, 4, 10, 20), MakeTime(2010, 7, 4, 23, 59, 59, 999), dayEnd}) {
        EXPECT_EQ(dayStart, StartOfDay(time)) << time;
        EXPECT_EQ(dayEnd, EndOfDay(time)) << time;
    }
    EXPECT_EQ(dayEnd + 1, MakeTime(2010, 7, 5));
    EXPECT_EQ(MakeTime(2010, 7, 1), StartOfMonth(MakeTime(2010, 7, 4, 10, 20)));
    EXPECT_EQ(MakeTime(2012, 2, 1), StartOfMonth(MakeTime(2012, 2, 29, 23, 59, 59, 999)));
    EXPECT_EQ(0, StartOfDay(kBadTime));
    EXPECT_EQ(0, EndOfDay(kBadTime));
    EXPECT_EQ(0, StartOfMonth(kBadTime));
}

TEST(TimeTest, DateAndTimeParts) {
    int year = int(kSentinel), month = int(kSentinel), day = int(kSentinel);
    FileTimeToDateParts(MakeTime(2010, 7, 4, 21, 5, 7), year, month, day);
    EXPECT_EQ(2010, year);
    EXPECT_EQ(7, month);
    EXPECT_EQ(4, day);
    int hour = int(kSentinel), minute = int(kSentinel), second = int(kSentinel), weekday = int(kSentinel);
    FileTimeToTimeParts(MakeTime(2010, 7, 4, 21, 5, 7), hour, minute, second, weekday);
    EXPECT_EQ(21, hour);
    EXPECT_EQ(5, minute);
    EXPECT_EQ(7, second);
    EXPECT_EQ(0, weekday) << "2010-07-04 was a Sunday";
    FileTimeToTimeParts(MakeTime(2010, 7, 10), hour, minute, second, weekday);
    // July 10 is a Saturday, six days after the Sunday above, which fixes both ends of the 0 to 6
    // range.
    EXPECT_EQ(6, weekday);

    FileTimeToDateParts(kBadTime, year, month, day);
    EXPECT_EQ(0, year + month + day) << "all 0 when the time cannot be converted";
    weekday = int(kSentinel);
    FileTimeToTimeParts(kBadTime, hour, minute, second, weekday);
    EXPECT_EQ(0, hour);
    EXPECT_EQ(0, weekday);
}

TEST(TimeTest, ClocksAreFileTimesOfThisCentury) {
    const TARN_TIME y2020 = MakeTime(2020, 1, 1);
    EXPECT_GT(GetUtcNow(), y2020);
    EXPECT_GT(GetLocalNow(), y2020);
}

}  // namespace
