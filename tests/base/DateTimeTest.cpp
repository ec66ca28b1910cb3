/*
 * Tests dates as day counts with day 0 at 1899-12-30, round trips of time to the millisecond,
 * Monday-based weekdays, and a fixed clock that replaces Now and Today while it exists.
 */
#include "base/Clock.h"
#include "base/DateTime.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(DateTime, DayCountsMatchTheFormat)
{
    struct Case { int y, m, d; double days; };
    // The -1 case checks that dates before day 0 encode and decode as negative counts.
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1970, 1, 1, 25569},
        {2000, 2, 29, 36585}, {2026, 12, 13, 46369}, {1899, 12, 29, -1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        const TDateTimeParts p = DecodeDateTime(c.days);
        EXPECT_EQ(p.Year, c.y);
        EXPECT_EQ(p.Month, c.m);
        EXPECT_EQ(p.Day, c.d);
    }
}

TEST(DateTime, TimeOfDayRoundTripsToTheMillisecond)
{
    const TDateTime v = EncodeDateTime(2026, 12, 13, 23, 59, 59, 999);
    const TDateTimeParts p = DecodeDateTime(v);
    EXPECT_EQ(p.Hour, 23);
    EXPECT_EQ(p.Minute, 59);
    EXPECT_EQ(p.Second, 59);
    EXPECT_EQ(p.MilliSecond, 999);
    EXPECT_EQ(DayOfWeekMonday1(EncodeDate(2026, 12, 13)), 7); // a Sunday
    EXPECT_EQ(DayOfWeekMonday1(EncodeDate(2026, 12, 14)), 1);
}

TEST(Clock, FixedClockReplacesNowUntilItEnds)
{
    const TDateTime fixed = EncodeDateTime(2026, 1, 2, 3, 4, 5);
    {
        TFixedClock clock(fixed);
        EXPECT_DOUBLE_EQ(Now(), fixed);
        clock.AdvanceSeconds(60);
        // Advancing 60 seconds from 03:04:05 gives 03:05:05.
        EXPECT_EQ(DecodeDateTime(Now()).Minute, 5);
        EXPECT_DOUBLE_EQ(Today(), EncodeDate(2026, 1, 2));
    }
    // Once the fixed clock is destroyed, Now follows real time again, so the test checks only that
    // it is later than 2026-01-01.
    EXPECT_GT(Now(), EncodeDate(2026, 1, 1));
}
