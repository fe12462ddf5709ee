/*
 * Checks steps by date periods and the indexes that number months, quarters and weeks from 0 at 1
 * January 1900. The index test goes both ways, from a date to its index and back, where the way
 * back gives the first day of the period. The dates fed in often carry a time of day, which must
 * not shift the index.
 */
#include "qvu/core/QvuDateTime.h"

#include <gtest/gtest.h>

namespace {

// Unlike a parser's result, 0 is an ordinary date here and is shown as one.
QString Show(TDateTime value)
{
    return DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Periods of a month or longer limit the day to the length of the target month: 11 months after 31
// March 2015 is 29 February 2016. Days and weeks move the day number itself, which is why their
// time of day survives.
TEST(DatePeriods, IncDateByKind)
{
    const struct {
        int count, kind;
        TDateTime from;
        const char *expected;
    } cases[] = {
        {1, dpkMonths, EncodeDate(2016, 1, 31), "2016-02-29 00:00"},      // day limited, leap year
        {1, dpkMonths, EncodeDate(2015, 1, 31), "2015-02-28 00:00"},
        {-1, dpkQuarters, EncodeDate(2016, 2, 15), "2015-11-15 00:00"},   // carried into the year back
        {-13, dpkMonths, EncodeDate(2016, 1, 15) + 0.5, "2014-12-15 00:00"}, // time of day dropped
        {11, dpkMonths, EncodeDate(2015, 3, 31), "2016-02-29 00:00"},
        {1, dpkYears, EncodeDate(2016, 2, 29), "2017-02-28 00:00"},
        {-2, dpkDecades, EncodeDate(2016, 2, 29), "1996-02-29 00:00"},
        {1, dpkCenturies, EncodeDate(2000, 2, 29), "2100-02-28 00:00"},
        {3, dpkDays, EncodeDate(2015, 12, 30) + 0.25, "2016-01-02 06:00"}, // keeps the time
        {-2, dpkWeeks, EncodeDate(2016, 1, 1) + 0.75, "2015-12-18 18:00"},
        {5, 9, EncodeDate(2016, 1, 1) + 0.75, "2016-01-01 18:00"},        // unknown kind: unchanged
    };
    for (const auto &c : cases)
        EXPECT_EQ(Show(IncDateByKind(c.count, c.kind, c.from)), QLatin1String(c.expected))
            << c.count << " of kind " << c.kind;
}

TEST(DatePeriods, IndexesAndTheirDates)
{
    EXPECT_EQ(MonthIndexOfDate(EncodeDate(1900, 3, 15)), 2);
    EXPECT_EQ(DateOfMonthIndex(2), EncodeDate(1900, 3, 1));
    EXPECT_EQ(DateOfMonthIndex(MonthIndexOfDate(EncodeDate(2016, 2, 29) + 0.9)), EncodeDate(2016, 2, 1));

    EXPECT_EQ(QuarterIndex(1, 1900), 0);
    // 115 years of four quarters make 460, so 2015 runs from 460 to 463.
    EXPECT_EQ(QuarterIndexOfDate(EncodeDate(2015, 1, 1)), 460);
    EXPECT_EQ(QuarterIndexOfDate(EncodeDate(2015, 12, 31)), 463);
    EXPECT_EQ(DateOfQuarterIndex(460), EncodeDate(2015, 1, 1));
    EXPECT_EQ(DateOfQuarterIndex(463), EncodeDate(2015, 10, 1));
    int quarter = 0, year = 0, month = 0;
    QuarterOfIndex(460, quarter, year);
    EXPECT_EQ(quarter, 1);
    EXPECT_EQ(year, 2015);
    QuarterOfIndex(463, quarter, year);
    EXPECT_EQ(quarter, 4);
    // Gives the first month of the quarter: 463 is a fourth quarter, hence 10.
    MonthOfQuarterIndex(463, month, year);
    EXPECT_EQ(month, 10);
    EXPECT_EQ(year, 2015);

    // 7 January 1900 is the Sunday that closes week 0.
    EXPECT_EQ(WeekIndexOfDate(EncodeDate(1900, 1, 7)), 0);
    EXPECT_EQ(DateOfWeekIndex(0), EncodeDate(1900, 1, 1));
    // The Monday of the date's ISO week, also where the week belongs to the year before.
    const struct {
        TDateTime date, monday;
    } weeks[] = {
        {EncodeDate(2016, 1, 1), EncodeDate(2015, 12, 28)},   // ISO week 53 of 2015
        {EncodeDate(2016, 1, 3) + 0.99, EncodeDate(2015, 12, 28)},
        {EncodeDate(2016, 1, 4), EncodeDate(2016, 1, 4)},
        {EncodeDate(2015, 9, 1) + 0.5, EncodeDate(2015, 8, 31)},
    };
    for (const auto &w : weeks)
        EXPECT_EQ(Show(DateOfWeekIndex(WeekIndexOfDate(w.date))), Show(w.monday)) << Show(w.date).toStdString();
    EXPECT_EQ(WeekIndexOfDate(EncodeDate(2016, 1, 4)) - WeekIndexOfDate(EncodeDate(2016, 1, 1)), 1);
}
