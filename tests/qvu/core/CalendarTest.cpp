/*
 * Checks week and month arithmetic and the parsing of dates by mask on TDateTime, a day number
 * whose fraction is the time of day. The first test walks 1990 to 2040 day by day and holds the
 * results against the C library, so that an error shared by two of our own functions still shows.
 * The other two use fixed tables for what that walk can't reach: days before 1900, months outside
 * 1 to 12, and texts that don't fit their mask.
 */
#include "qvu/core/QvuDateTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Zero becomes the empty string, because StrToDateTimeByMask answers 0 for a text it refuses.
// Midnight of 30 December 1899 is 0 as well, so it can't be told from a refusal here.
QString Show(TDateTime value)
{
    return value == 0 ? QString() : DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Every day of 1990-2040 against the C library's calendar (gmtime/strftime: ISO week
// %V, ISO year %G, weekday %u), which shares no code with ours.
TEST(Calendar, WeeksAndMonthLengthsAgainstTheCLibrary)
{
    // tm_year counts from 1900 and tm_mon from 0. timegm reads the fields as UTC, which has no
    // summer time, so steps of 86400 seconds stay on midnight.
    struct tm start = {};
    start.tm_year = 90;
    start.tm_mon = 0;
    start.tm_mday = 1;
    const time_t first = timegm(&start);
    int days = 0, lastIndex = -1;
    for (time_t t = first;; t += 86400, ++days) {
        struct tm g;
        gmtime_r(&t, &g);
        const int year = g.tm_year + 1900, month = g.tm_mon + 1, day = g.tm_mday;
        if (year > 2040)
            break;
        char buf[32];
        strftime(buf, sizeof buf, "%G %V %u", &g);
        int isoYear = 0, isoWeek = 0, weekday = 0;
        ASSERT_EQ(sscanf(buf, "%d %d %d", &isoYear, &isoWeek, &weekday), 3);

        const TDateTime date = EncodeDate(year, month, day) + 0.75; // the time of day must not matter
        int ourYear = 0;
        ASSERT_EQ(ISOWeekNumber(date, ourYear), isoWeek) << buf << " " << year << "-" << month << "-" << day;
        ASSERT_EQ(ourYear, isoYear) << year << "-" << month << "-" << day;

        // the Monday of the week, counted in whole weeks from Monday 1 January 1900
        const TDateTime monday = EncodeDate(year, month, day) - (weekday - 1);
        ASSERT_EQ(ISOWeekToDateTime(isoYear, isoWeek), monday) << buf;
        ASSERT_EQ(ISOWeekToDateTime(isoYear, isoWeek, weekday), EncodeDate(year, month, day));
        // 1 January 1990 is a Monday, 32872 days after 1 January 1900, so the walk starts at index
        // 4696.
        const int index = WeekIndex(isoWeek, isoYear);
        ASSERT_EQ(index, int((monday - EncodeDate(1900, 1, 1)) / 7)) << buf;
        // From one day to the next the index stays or rises by one, also where week 52 or 53 gives
        // way to week 1. The negative start value lets the first day pass.
        ASSERT_TRUE(index == lastIndex || index == lastIndex + 1 || lastIndex < 0) << buf;
        lastIndex = index;

        // the day before a first of the month is that month's last day
        struct tm next;
        const time_t tomorrow = t + 86400;
        gmtime_r(&tomorrow, &next);
        if (next.tm_mday == 1)
            ASSERT_EQ(DaysOfMonth(month, year), day) << year << "-" << month;
        else
            ASSERT_GT(DaysOfMonth(month, year), day);
    }
    // 51 times 365 is 18615, and the leap years from 1992 to 2040 add 13 days.
    EXPECT_EQ(days, 18628); // 51 years were walked
}

TEST(Calendar, KnownDaysWeeksAndMonths)
{
    // 1 January 2016 is a Friday, so its week still belongs to 2015. 30 December 2019 is a Monday
    // whose Thursday lies in 2020, which makes it week 1 of 2020.
    int isoYear = 0;
    EXPECT_EQ(ISOWeekNumber(EncodeDate(2016, 1, 1), isoYear), 53);
    EXPECT_EQ(isoYear, 2015);
    EXPECT_EQ(ISOWeekToDateTime(2015, 53), EncodeDate(2015, 12, 28));
    EXPECT_EQ(ISOWeekNumber(EncodeDate(2019, 12, 30), isoYear), 1);
    EXPECT_EQ(isoYear, 2020);
    EXPECT_EQ(ISOWeekNumber(EncodeDate(1899, 12, 29) - 0.25, isoYear), 52); // a negative day number
    EXPECT_EQ(isoYear, 1899);
    EXPECT_EQ(WeekIndex(1, 1900), 0);
    EXPECT_LT(WeekIndex(52, 2019), WeekIndex(1, 2020));
    EXPECT_EQ(WeekIndex(1, 2020) - WeekIndex(52, 2019), 1);

    // The index is twelve times the years since 1900 plus the month less one: February 2000 gives
    // 1200 + 1. A month outside 1 to 12 is still counted on in the index, but has 0 days.
    struct {
        int month, year, days, index;
    } months[] = {
        {1, 1900, 31, 0},   {3, 1900, 31, 2},    {2, 1900, 28, 1},   {12, 1899, 31, -1},
        {2, 2000, 29, 1201}, {2, 2100, 28, 2401}, {2, 2023, 28, 1477}, {2, 2024, 29, 1489},
        {1, 2015, 31, 1380}, {13, 2020, 0, 1452}, {0, 2020, 0, 1439},
    };
    for (const auto &m : months) {
        EXPECT_EQ(DaysOfMonth(m.month, m.year), m.days) << m.month << "/" << m.year;
        EXPECT_EQ(MonthIndex(m.month, m.year), m.index) << m.month << "/" << m.year;
    }
    EXPECT_EQ(MonthIndex(1, 2020), MonthIndex(12, 2019) + 1);
}

TEST(Calendar, StrToDateTimeByMask)
{
    // A text shorter than its mask gives 0 in strict mode, while surplus text is ignored in both
    // modes. Two-digit years turn at a fixed point, 80 being 2080 and 81 being 1981, whatever the
    // current year.
    struct Case {
        const char *mask;
        const char *text;
        const char *strict;  // "" = 0
        const char *lenient; // with AllowShortText
    } cases[] = {
        {"YYYY-MM-DD", "2019-04-02", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        {"yyyy-mm-dd", "2019-04-02", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        {"YYYY-MM-DD", "2019-04-02 and more", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        {"YYYY-MM-DD HH:NN:SS.ZZZ", "2019-04-02 14:05:59.123", "2019-04-02 14:05:59", "2019-04-02 14:05:59"},
        // shorter texts: a date-time without milliseconds, a date alone, a cut-off minute
        {"YYYY-MM-DD HH:NN:SS.ZZZ", "2019-04-02 14:05:59", "", "2019-04-02 14:05:59"},
        {"YYYY-MM-DD HH:NN:SS.ZZZ", "2019-04-02", "", "2019-04-02 00:00:00"},
        {"YYYY-MM-DD HH:NN:SS", "2019-04-02 14:5", "", "2019-04-02 14:05:00"},
        {"YYYY-MM-DD-HHNN", "2015-09-01-1435", "2015-09-01 14:35:00", "2015-09-01 14:35:00"},
        {"HHNN", "1435", "1899-12-30 14:35:00", "1899-12-30 14:35:00"}, // a time alone
        {"\"YYYY\"MMDD", "20190402xx", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        // two-digit years; no year at all is 2000
        {"DD.MM.YY", "02.04.19", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        {"DD.MM.YY", "02.04.80", "2080-04-02 00:00:00", "2080-04-02 00:00:00"},
        {"DD.MM.YY", "02.04.81", "1981-04-02 00:00:00", "1981-04-02 00:00:00"},
        {"DD.MM", "05.06", "2000-06-05 00:00:00", "2000-06-05 00:00:00"},
        {"YYYY-MM-DD", "0000-04-02", "2000-04-02 00:00:00", "2000-04-02 00:00:00"},
        {"DD.MM.YYYY", " 2.04.2019", "2019-04-02 00:00:00", "2019-04-02 00:00:00"},
        // out of range or no number: 0
        {"YYYY-MM-DD", "2019-02-29", "", ""},
        {"YYYY-MM-DD", "2019-13-01", "", ""},
        {"YYYY-MM-DD", "2019-04-32", "", ""},
        {"YYYY-MM-DD", "2019-0x-02", "", ""},
        {"YYYY-MM-DD", "2019--1-02", "", ""},
        {"HH:NN", "24:00", "", ""},
        {"HH:NN", "12:60", "", ""},
        {"HH:NN:SS", "12:00:60", "", ""},
        {"YYYY-MM-DD HH:NN", "2019-04-02 25:00", "", ""},
        {"", "2019", "", ""},
        {"YYYY", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Show(StrToDateTimeByMask(c.mask, c.text)), c.strict) << c.mask << " / " << c.text;
        EXPECT_EQ(Show(StrToDateTimeByMask(c.mask, c.text, true)), c.lenient) << c.mask << " / " << c.text << " (short text allowed)";
    }
}
