/*
 * Compares date, time and duration texts with fixed expectations, mostly from tables of input and
 * output. Formatting calls take their language settings as an argument or from the shared current
 * settings. Tests of the second kind first put a LanguageScope on the stack, which switches the
 * settings and puts the former ones back when it is destroyed, so that no language leaks into the
 * next test.
 */
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"

#include <gtest/gtest.h>

namespace {

// Makes a language's formats the current and the start-up settings for one test.
class LanguageScope
{
public:
    // Both sets are copied before ApplyFormatLanguage runs, since it overwrites what they are read
    // from.
    explicit LanguageScope(const char *tag) : FCurrent(FormatSettings()), FDefault(DefaultFormatSettings())
    {
        ApplyFormatLanguage(QString::fromLatin1(tag));
    }
    ~LanguageScope()
    {
        // SaveDefaultFormatSettings takes no argument and stores what is current, so the old
        // start-up settings are made current first. FCurrent must come last, or the start-up
        // settings would stay current.
        SetFormatSettings(FDefault);
        SaveDefaultFormatSettings();
        SetFormatSettings(FCurrent);
    }

private:
    TFormatSettings FCurrent, FDefault;
};

} // namespace

TEST(FormatDateTime, Letters)
{
    const TFormatSettings en = FormatSettingsForLanguage("en-US");
    const TFormatSettings de = FormatSettingsForLanguage("de-DE");
    const TFormatSettings fi = FormatSettingsForLanguage("fi-FI"); // "." as time separator
    // Day, month, minute, second and millisecond have one digit each, so padded and unpadded
    // letters give different text; hour 14 tells the 24-hour from the 12-hour clock.
    const TDateTime tuesday = EncodeDateTime(2019, 4, 2, 14, 5, 9, 7);
    const TDateTime midnight = EncodeDate(2019, 4, 2);
    const TDateTime halfPastMidnight = EncodeDateTime(2019, 4, 2, 0, 30, 0);
    const TDateTime noon = EncodeDateTime(2019, 4, 2, 12, 0, 0);

    struct Case {
        const char *format;
        const TFormatSettings &fs;
        // Days since 1899-12-30, with the time of day as fraction. The fraction counts forward
        // even below zero: -1.25 is one day back, 1899-12-29, plus a quarter day, 06:00.
        TDateTime value;
        QString expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", en, tuesday, "2019-04-02 14:05:09.007"},
        {"YYYY-MM-DD HH:NN:SS.ZZZ", en, tuesday, "2019-04-02 14:05:09.007"},
        {"yyyymmdd_hhnnss", en, tuesday, "20190402_140509"},
        {"YYYY-MM-DD-HHNN", en, tuesday, "2019-04-02-1405"},
        {"d.m.yy h:n:s z", en, tuesday, "2.4.19 14:5:9 7"},
        {"ZZZZ", en, tuesday, "007"},
        // "mm" right after an hour is the minute, also across separators; elsewhere the month
        {"dd.MM.yyyy hh:mm", en, tuesday, "02.04.2019 14:05"},
        {"HH:MM:SS", en, tuesday, "14:05:09"},
        {"hh:nn mm", en, tuesday, "14:05 04"},
        // quoted text stands as it is, with its format letters
        {"yyyy'yy-mm'\"dd\"", en, tuesday, "2019yy-mmdd"},
        {"'", en, tuesday, ""},
        // "/" and ":" are the locale's separators
        {"dd/mm/yyyy hh:nn", en, tuesday, "02/04/2019 14:05"},
        {"dd/mm/yyyy hh:nn", fi, tuesday, "02.04.2019 14.05"},
        // names
        {"mmm mmmm ddd dddd", en, tuesday, "Apr April Tue Tuesday"},
        {"dddd", de, EncodeDate(2019, 4, 7), "Sonntag"},
        // 12-hour clock before an AM/PM marker
        {"h:mm AM/PM", en, tuesday, "2:05 PM"},
        {"h:nn am/pm", en, halfPastMidnight, "12:30 am"},
        {"h:nn AM/PM", en, noon, "12:00 PM"},
        {"hh a/p", en, tuesday, "02 p"},
        {"hh AMPM", en, tuesday, "02 PM"},
        {"hh 'am' hh", en, tuesday, "14 am 14"}, // quoted: no marker
        // the settings' own Windows-letter formats
        {"h:mm tt", en, tuesday, "2:05 PM"},
        {"h:mm:ss tt", en, halfPastMidnight, "12:30:00 AM"},
        {"M/d/yyyy", en, tuesday, "4/2/2019"},
        {"dddd, MMMM d, yyyy", en, tuesday, "Tuesday, April 2, 2019"},
        {"dddd, d. MMMM yyyy", de, tuesday, "Dienstag, 2. April 2019"},
        {"HH:mm:ss", de, tuesday, "14:05:09"},
        {"H.mm", fi, tuesday, "14.05"},
        {"ddddd", de, tuesday, "02.04.2019"},
        {"dddddd", en, tuesday, "Tuesday, April 2, 2019"},
        {"c", en, tuesday, "4/2/2019 2:05:09 PM"},
        {"c", de, midnight, "02.04.2019"},
        {"", de, tuesday, "02.04.2019 14:05:09"},
        // day 0 and days before it
        {"yyyy-mm-dd hh:nn", en, 0, "1899-12-30 00:00"},
        {"yyyy-mm-dd hh:nn", en, -1.25, "1899-12-29 06:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.value, c.fs).toStdString(), c.expected.toStdString()) << c.format;
}

TEST(FormatDateTime, DefaultTextAndCurrentSettings)
{
    LanguageScope german("de-DE");
    const TDateTime v = EncodeDateTime(2019, 4, 2, 14, 5, 9);
    EXPECT_EQ(FormatDateTimeDef("dd/mm/yyyy", "-", v), "02.04.2019");
    // 0 counts as "no date" here, though FormatDateTime writes it as 1899-12-30.
    EXPECT_EQ(FormatDateTimeDef("dd/mm/yyyy", "-", 0), "-");
    EXPECT_EQ(FormatDateTimeDef("", "-", v), "-");
    EXPECT_EQ(FormatDateTime(FormatSettings().ShortDateFormat + " HH:NN:SS", v), "02.04.2019 14:05:09");
}

TEST(FormatDateTime, DurationStr)
{
    LanguageScope english("en-US");
    const double Second = 1.0 / 86400, Minute = 1.0 / 1440, Hour = 1.0 / 24;
    struct Case {
        // Style 0 is a clock text, with milliseconds below one minute. Style 1 rounds to a whole
        // number of one unit, style 2 to one decimal except for milliseconds: 90 s is 1.5 minutes,
        // hence "2 min" and "1.5 min".
        int style;
        // In days. 1 - 1e-12 is about 86 ns short of a day and has to be rounded before it is
        // split into fields, or it would show 23 hours.
        TDateTime duration;
        const char *expected;
    } cases[] = {
        {0, 2 * Minute, "00:02:00"},
        {0, 59.5 * Second, "00:00:59.500"},
        {0, 0.5 * Second, "00:00:00.500"},
        {0, 0, "00:00:00.000"},
        {0, 1 + 2 * Hour, "1:02:00:00"},
        {0, 1 - 1e-12, "1:00:00:00"},
        {1, 3 + 6 * Hour, "3 d"},
        {1, 90 * Second, "2 min"},
        {1, 45 * Second, "45 s"},
        {1, 0.25 * Second, "250 ms"},
        {1, 2 * Hour, "2 h"},
        {2, 3.5, "3.5 d"},
        {2, 90 * Second, "1.5 min"},
        {2, 0.25 * Second, "250 ms"},
        {2, 1.25 * Second, "1.3 s"},
        {2, 60 * Second, "1.0 min"},
        {2, 5400 * Second, "1.5 h"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DurationStr(c.style, c.duration).toStdString(), c.expected) << c.style << " " << c.duration * 86400 << " s";

    // Scopes nest: this one is destroyed first and hands back the English settings, then the outer
    // one restores the originals.
    LanguageScope german("de-DE");
    EXPECT_EQ(DurationStr(2, 90 * Second), "1,5 min");
}

TEST(FormatDateTime, ShortDateFormat4)
{
    // Letters become upper case, a two-digit year gets four digits and blanks are dropped; a
    // format without a year gets none.
    struct {
        const char *in, *out;
    } cases[] = {
        {"dd.MM.yy", "DD.MM.YYYY"},
        {"M/d/yyyy", "M/D/YYYY"},
        {"yy-MM-dd", "YYYY-MM-DD"},
        {"yyyy. MM. dd.", "YYYY.MM.DD."},
        {"d.M.", "D.M."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateFormatWithFourDigitYear(c.in), c.out) << c.in;

    LanguageScope german("de-DE");
    EXPECT_EQ(ShortDateFormat4(), "DD.MM.YYYY");
}
