/*
 * Converts between calendar fields and the day-count date-time. Dates go through a days-since-1970
 * count from the civil-from-days arithmetic, shifted by 25569 to the 1899-12-30 origin. Times
 * become a fraction of 86400000 milliseconds. Decoding rounds the absolute value to whole
 * milliseconds, splits it into days and time of day, and puts the sign back before the calendar
 * lookup. DateOf, TimeOf and DayOfWeekMonday1 are built on that decode.
 */
#include "base/DateTime.h"

#include <cmath>

namespace corvane {
namespace {

// Days from 0001-01-01 to the given date (proleptic Gregorian), as in the
// classic civil-from-days algorithm, shifted so that 1899-12-30 is 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so February's leap day falls at the end of a counted year;
    // January and February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March 1 gives (153*0+2)/5 = 0, and May 1 (shifted
    // month 2) gives (306+2)/5 = 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468; // days since 1970-01-01
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

const std::int64_t UnixEpochInDays = 25569; // 1970-01-01 as a day count since 1899-12-30

} // namespace

bool IsValidDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= limit;
}

TDateTime EncodeDate(int year, int month, int day)
{
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               UnixEpochInDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, msec);
    // Before 1899-12-30 the fraction counts away from zero, as the format defines.
    return date >= 0 ? date + time : date - time;
}

TDateTime EncodeDateTime(const TDateTimeParts& p)
{
    return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond);
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    TDateTimeParts parts;
    // Example: 1.5 days is 129600000 ms, which gives days 1 and msOfDay 43200000, that is 12:00.
    const double totalMs = std::round(std::fabs(value) * MSecsPerDay);
    std::int64_t days = static_cast<std::int64_t>(totalMs / MSecsPerDay);
    std::int64_t msOfDay = static_cast<std::int64_t>(totalMs - static_cast<double>(days) * MSecsPerDay);
    // Only the day count takes the sign back; the time of day stays positive, matching how
    // EncodeDateTime writes dates before the origin.
    if (value < 0)
        days = -days;
    CivilFromDays(days - UnixEpochInDays, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int>(msOfDay / 3600000);
    parts.Minute = static_cast<int>(msOfDay / 60000 % 60);
    parts.Second = static_cast<int>(msOfDay / 1000 % 60);
    parts.MilliSecond = static_cast<int>(msOfDay % 1000);
    return parts;
}

TDateTime DateOf(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return EncodeDate(p.Year, p.Month, p.Day);
}

TDateTime TimeOf(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
}

int DayOfWeekMonday1(TDateTime value)
{
    // 1899-12-30 was a Saturday.
    const std::int64_t days = static_cast<std::int64_t>(std::floor(DateOf(value)));
    // Day 0 is a Saturday, index 5 counted from Monday; the double modulo keeps negative day
    // counts in 0..6. Example: day 2 (Monday 1900-01-01) gives (2+5)%7 = 0, so 1.
    const int fromMonday = static_cast<int>(((days + 5) % 7 + 7) % 7);
    return fromMonday + 1;
}

} // namespace corvane
