#pragma once
#include <cstdint>

namespace corvane {

// A date-time is a count of days since 1899-12-30 00:00, the time of day being
// the fraction; 0 means "no date". Stored texts and the settings rely on it.
using TDateTime = double;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

constexpr double MSecsPerDay = 86400000.0;

// Whole days since 1899-12-30 of a proleptic Gregorian date (any valid date).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Rounds to the nearest millisecond first, so 23:59:59.9996 reads as the next day.
TDateTimeParts DecodeDateTime(TDateTime value);
bool IsValidDate(int year, int month, int day);
TDateTime DateOf(TDateTime value);   // the day at 00:00
TDateTime TimeOf(TDateTime value);   // the fraction alone
int DayOfWeekMonday1(TDateTime value); // 1 = Monday … 7 = Sunday

}
