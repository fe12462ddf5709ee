/*
 * Fixes how a TDateTime encodes day and time, how it converts to and from Qt's types, and how
 * typed short dates are read by the rules of a language. The conversion test takes one value to Qt
 * and back and through the decoding functions, exact to the millisecond. Typed dates report
 * failure by their return value, so that is checked apart from the date they yield.
 */
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"

#include <gtest/gtest.h>

TEST(DayNumbers, KnownDays)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    EXPECT_EQ(EncodeDate(2019, 2, 29), 0.0); // invalid date
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
    // The fraction counts away from zero on negative days: 06:00 on day -1 is -1 - 0.25, not
    // -0.75.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
}

TEST(DayNumbers, RoundTripsThroughQt)
{
    const QDateTime dt(QDate(2019, 4, 2), QTime(14, 5, 59, 999));
    const TDateTime v = QDateTimeToDateTime(dt);
    EXPECT_EQ(DateTimeToQDateTime(v), dt);
    int y, m, d, h, n, s, z;
    DecodeDate(v, y, m, d);
    DecodeTime(v, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), dt.date());
    EXPECT_EQ(QTime(h, n, s, z), dt.time());
    EXPECT_EQ(DateTimeToQDate(-1.25), QDate(1899, 12, 29));
    EXPECT_EQ(DateTimeToQTime(-1.25), QTime(6, 0));
    EXPECT_DOUBLE_EQ(TimeOf(v) + DateOf(v), v);
    // a value a hair below midnight rounds into the next day, not to 24:00
    EXPECT_EQ(DateTimeToQDateTime(EncodeDate(2020, 1, 1) - 1e-10), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
}

TEST(DayNumbers, TypedShortDates)
{
    const TFormatSettings de = FormatSettingsForLanguage(QStringLiteral("de-DE"));
    const TFormatSettings en = FormatSettingsForLanguage(QStringLiteral("en-US"));
    const struct
    {
        const TFormatSettings *Settings;
        const char *Text;
        TDateTime Expected; // 0: no date
    } cases[] = {
        {&de, "31.01.1950", EncodeDate(1950, 1, 31)},
        {&de, " 1.2.1950 ", EncodeDate(1950, 2, 1)},
        {&de, "31.02.1950", 0},  // no such day
        {&de, "1.2", 0},         // a part missing
        {&de, "1.2.1950.", 0},   // one too many
        {&de, "1/2/1950", 0},    // another separator
        {&de, "1.x.1950", 0},
        {&de, "", 0},
        {&en, "2/1/1950", EncodeDate(1950, 2, 1)}, // month first
        {&en, "13/1/1950", 0},
    };
    for (const auto &c : cases) {
        // Starts at a value that no case expects, so a success that leaves the date unset fails
        // the comparison below.
        TDateTime date = -1;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(c.Text), date, *c.Settings), c.Expected != 0) << c.Text;
        if (c.Expected != 0)
            EXPECT_EQ(date, c.Expected) << c.Text;
    }
    // Two-digit years lie in the century window around this year.
    TDateTime date = 0;
    // The year has no leading zero: 2031 is typed as 1.2.31, but 2105 would be typed as 1.2.5.
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1.2.") + QString::number(QDate::currentDate().year() % 100), date, de));
    EXPECT_EQ(DateTimeToQDate(date), QDate(QDate::currentDate().year(), 2, 1));
}
