// Clocks and date/time texts. Times are signed 64-bit counts of 100 ns since
// 1601-01-01 (FILETIME), UTC or local as named; conversions apply no time
// zone unless they say so.
#pragma once

#include <tarn/tarn_com.h>

#include <string>

// 100-ns units in one day.
constexpr TARN_TIME kTimeUnitsPerDay = 864000000000LL;

// Local time now; 0 when the conversion to local time fails.
TARN_TIME GetLocalNow();
// UTC now: the clock of task due times.
TARN_TIME GetUtcNow();

// All outputs 0 when the time cannot be converted.
void FileTimeToDateParts(TARN_TIME time, int& year, int& month, int& day);
void FileTimeToTimeParts(TARN_TIME time, int& hour, int& minute, int& second, int& dayOfWeek);  // 0 = Sunday

// "MM.dd.yyyy" into a zeroed buffer of `size` characters; FALSE when the time
// cannot be converted, formatting fails or the buffer has no room for a text.
BOOL FormatDateText(TARN_TIME time, char* buffer, int size);
// "hh:mm:ss tt" (12-hour clock, the user's AM/PM marker) into a zeroed
// buffer; FALSE only when the time cannot be converted or there is no buffer.
BOOL FormatTimeText(TARN_TIME time, char* buffer, int size);

std::string FormatDate(TARN_TIME time);
std::string FormatTime(TARN_TIME time);
// Time text, a blank, date text.
std::string FormatTimeAndDate(TARN_TIME time);

// The same date at 00:00:00.000; 0 when the time cannot be converted.
TARN_TIME StartOfDay(TARN_TIME time);
// Day 1 of the same month at 00:00:00.000; 0 when the time cannot be converted.
TARN_TIME StartOfMonth(TARN_TIME time);
// StartOfDay + one day less one 100-ns unit; 0 when the time cannot be converted.
TARN_TIME EndOfDay(TARN_TIME time);

// Win32 conversions between the 64-bit value and SYSTEMTIME.
BOOL TimeToSystemTime(TARN_TIME time, SYSTEMTIME& parts);
BOOL SystemTimeToTime(const SYSTEMTIME& parts, TARN_TIME& time);
