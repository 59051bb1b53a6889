/*
 * Reads the system clock and turns 64-bit times into calendar fields, texts and the limits of days
 * and months. Fields and texts are obtained through TimeToSystemTime; the start of a day or month
 * is found by splitting the time, clearing the smaller fields and joining them again with
 * SystemTimeToTime. A time that Win32 cannot convert ends in zeros, FALSE or empty text, depending
 * on the function.
 */
#include "runtime/settings/time_utils.h"

#include <cstring>

namespace {

TARN_TIME FromFileTime(const FILETIME& file) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<TARN_TIME>((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
}

// The cast to unsigned keeps the bit pattern, so a negative time has its top bit set, and
// FileTimeToSystemTime refuses it.
FILETIME ToFileTime(TARN_TIME time) {
    FILETIME file;
    file.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(time));
    file.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(time) >> 32);
    return file;
}

}  // namespace

BOOL TimeToSystemTime(TARN_TIME time, SYSTEMTIME& parts) {
    FILETIME file = ToFileTime(time);
    return FileTimeToSystemTime(&file, &parts);
}

BOOL SystemTimeToTime(const SYSTEMTIME& parts, TARN_TIME& time) {
    FILETIME file;
    if (!SystemTimeToFileTime(&parts, &file))
        return FALSE;
    time = FromFileTime(file);
    return TRUE;
}

TARN_TIME GetLocalNow() {
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    if (!FileTimeToLocalFileTime(&utc, &local))
        return 0;
    return FromFileTime(local);
}

TARN_TIME GetUtcNow() {
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    return FromFileTime(utc);
}

void FileTimeToDateParts(TARN_TIME time, int& year, int& month, int& day) {
    SYSTEMTIME parts;
    if (!TimeToSystemTime(time, parts)) {
        year = month = day = 0;
        return;
    }
    year = parts.wYear;
    month = parts.wMonth;
    day = parts.wDay;
}

void FileTimeToTimeParts(TARN_TIME time, int& hour, int& minute, int& second, int& dayOfWeek) {
    SYSTEMTIME parts;
    if (!TimeToSystemTime(time, parts)) {
        hour = minute = second = dayOfWeek = 0;
        return;
    }
    hour = parts.wHour;
    minute = parts.wMinute;
    second = parts.wSecond;
    dayOfWeek = parts.wDayOfWeek;
}

BOOL FormatDateText(TARN_TIME time, char* buffer, int size) {
    if (!buffer || size < 1)
        return FALSE;
    // Zeroing the whole buffer leaves an empty text on the failure paths that follow.
    memset(buffer, 0, size);
    SYSTEMTIME parts;
    // With fewer than 2 characters the call would only measure and write nothing.
    if (size < 2 || !TimeToSystemTime(time, parts))
        return FALSE;
    // The last byte is withheld and stays 0. The text takes 10 characters and a NUL, so size must
    // be at least 12 for success.
    return GetDateFormatA(0, 0, &parts, "MM'.'dd'.'yyyy", buffer, size - 1) != 0;
}

BOOL FormatTimeText(TARN_TIME time, char* buffer, int size) {
    if (!buffer || size < 1)
        return FALSE;
    memset(buffer, 0, size);
    SYSTEMTIME parts;
    if (!TimeToSystemTime(time, parts))
        return FALSE;
    // The result is not checked: TRUE reports that the time was converted, not that the text
    // fitted.
    if (size >= 2)
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &parts, "hh':'mm':'ss tt", buffer, size - 1);
    return TRUE;
}

std::string FormatDate(TARN_TIME time) {
    char text[32];
    // The return value can be ignored, because a time that cannot be converted leaves the zeroed
    // buffer, hence an empty string.
    FormatDateText(time, text, sizeof(text));
    return text;
}

std::string FormatTime(TARN_TIME time) {
    char text[32];
    FormatTimeText(time, text, sizeof(text));
    return text;
}

// For a time that cannot be converted both texts are empty and only the blank remains.
std::string FormatTimeAndDate(TARN_TIME time) {
    return FormatTime(time) + " " + FormatDate(time);
}

namespace {

BOOL TruncateToDay(TARN_TIME time, TARN_TIME& start) {
    SYSTEMTIME parts;
    if (!TimeToSystemTime(time, parts))
        return FALSE;
    parts.wHour = parts.wMinute = parts.wSecond = parts.wMilliseconds = 0;
    return SystemTimeToTime(parts, start);
}

}  // namespace

TARN_TIME StartOfDay(TARN_TIME time) {
    TARN_TIME start = 0;
    return TruncateToDay(time, start) ? start : 0;
}

TARN_TIME StartOfMonth(TARN_TIME time) {
    SYSTEMTIME parts;
    if (!TimeToSystemTime(time, parts))
        return 0;
    // wDayOfWeek still belongs to the old date, which does no harm because SystemTimeToFileTime
    // ignores it.
    parts.wDay = 1;
    parts.wHour = parts.wMinute = parts.wSecond = parts.wMilliseconds = 0;
    TARN_TIME start = 0;
    return SystemTimeToTime(parts, start) ? start : 0;
}

TARN_TIME EndOfDay(TARN_TIME time) {
    TARN_TIME start = 0;
    // Reaches 23:59:59.9999999, which SYSTEMTIME cannot express with its milliseconds, so it is
    // added to the 64-bit value.
    return TruncateToDay(time, start) ? start + kTimeUnitsPerDay - 1 : 0;
}
