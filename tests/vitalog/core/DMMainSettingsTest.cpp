// Rows of the settings table through the data module: single rows, limits, the GDT switch.

#include "DMMainFixture.h"
#include "vitalog/core/UntDMMainSettings.h"

using namespace VitalogTest;

using DMMainSettings = DMMainOnProductDb;

namespace {
// Puts the program's number format back however the test ends.
struct TFormatGuard
{
    TFormatSettings Saved = FormatSettings();
    ~TFormatGuard() { SetFormatSettings(Saved); }
};
} // namespace

TEST_F(DMMainSettings, RowsByNameAndTheGdtExportSwitch)
{
    EXPECT_EQ(ReadDbSetting("schema_version"), "53"); // the name is compared in upper case
    EXPECT_EQ(ReadDbSetting("NO_SUCH_ROW"), "");
    const QString name = "PRN_CFG|Dr. O'Neil"; // passed as a parameter, never spliced in
    Exec("insert into settings (name, content) values ('PRN_CFG|Dr. O''Neil', '1|1')");
    EXPECT_EQ(ReadDbSetting(name), "1|1");

    ReadPermanentGdtExport();
    EXPECT_FALSE(PermanentGdtExport);
    Exec("insert into settings (name, content) values ('PERMANENT_GDT_EXPORT', 'yes')");
    ReadPermanentGdtExport();
    EXPECT_TRUE(PermanentGdtExport);
}

TEST_F(DMMainSettings, LimitRows)
{
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', 'abc')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_DIA_NIGHT', '77')");
    Exec("insert into settings (name, content) values ('TON_LIMIT_MAP_DAY', 'x')");
    TBpLimits total{-1, -1, -1, -1, -1}, day = total, night = total;
    Read2430Limits(total, day, night);
    EXPECT_EQ(day.Sys, 135);    // not a number: the default
    EXPECT_EQ(night.Dia, 77);
    EXPECT_EQ(total.Sys, -1);   // no row: the caller's value
    EXPECT_EQ(day.Map, -1);
    TBpLimits tTotal{-1, -1, -1, -1, -1}, tDay = tTotal, tNight = tTotal;
    ReadTonLimits(tTotal, tDay, tNight);
    EXPECT_EQ(tDay.Map, 110);   // the day's MAP default
    EXPECT_EQ(tDay.Sys, -1);
}

TEST_F(DMMainSettings, TheTwoDefaultSetsOfTheLimits)
{
    // Without rows: the statistics set and the colouring set.
    const TBpLimitSet stats = Read2430StatisticsLimits();
    EXPECT_EQ(stats.Total.Map, 100);
    EXPECT_EQ(stats.Day.Map, 110);
    EXPECT_EQ(stats.Night.Sys, 135);
    EXPECT_EQ(stats.Day.Puls, 100);
    EXPECT_EQ(stats.Night.PP, 50);
    const TBpLimitSet colour = Read2430ColourLimits();
    EXPECT_EQ(colour.Night.Sys, 120);
    EXPECT_EQ(colour.Day.Puls, 110);
    EXPECT_EQ(colour.Night.PP, 100);
    // A row that is no number gives the default of the set asked for; a number wins.
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_NIGHT', 'hoch')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_PP_DAY', ' 65 ')");
    EXPECT_EQ(Read2430StatisticsLimits().Night.Sys, 135);
    EXPECT_EQ(Read2430ColourLimits().Night.Sys, 120);
    EXPECT_EQ(Read2430ColourLimits().Day.PP, 65);
    EXPECT_EQ(Read2430StatisticsLimits().Day.PP, 65);
}

TEST_F(DMMainSettings, DecimalRowsReadWithEitherSeparator)
{
    struct TCase
    {
        const char *Content; // nullptr: no row
        double Expected;
    };
    const QList<TCase> cases = {
        {"0,8", 0.8},   {"0.8", 0.8}, {" 0,85 ", 0.85}, {"25", 25},   {"-1,5", -1.5},
        {"", 9},        {"abc", 9},   {"0,8,1", 9},     {"1.234,5", 9}, {nullptr, 9},
    };
    const TFormatGuard guard;
    for (const TFormatSettings &format : {FormatSettingsForLanguage("en-US"), FormatSettingsForLanguage("de-DE")}) {
        SetFormatSettings(format);
        for (const TCase &c : cases) {
            Exec("delete from settings where name = 'DEC_ROW'");
            if (c.Content)
                Exec(QString("insert into settings (name, content) values ('DEC_ROW', '%1')").arg(c.Content));
            EXPECT_DOUBLE_EQ(ReadDbDecimal("dec_row", 9), c.Expected) << (c.Content ? c.Content : "(no row)");
        }
    }
}

TEST_F(DMMainSettings, AbiLimitsAndTheirDefaults)
{
    const TFormatGuard guard;
    SetFormatSettings(FormatSettingsForLanguage("en-US"));
    Exec("delete from settings where name like 'LIMIT_%'");
    EXPECT_EQ(QStringList({AbiLimitText(ReadAbiLimit(1)), AbiLimitText(ReadAbiLimit(2)), AbiLimitText(ReadAbiLimit(3))}),
              QStringList({"0.90", "0.75", "0.50"}));
    Exec("insert into settings (name, content) values ('LIMIT_2', '0,7')");
    EXPECT_DOUBLE_EQ(ReadAbiLimit(2), 0.7);
    SetFormatSettings(FormatSettingsForLanguage("de-DE"));
    EXPECT_EQ(AbiLimitText(ReadAbiLimit(2)), "0,70");
}

// A start whose database could not be opened: the data module has no connection, and every
// row reads as missing, so each reader gives its default instead of an error.
TEST_F(DMMainSettings, WithoutConnectionEveryRowReadsAsMissing)
{
    Exec("insert into settings (name, content) values ('2430_COVER_CURVE', 'NO')");
    Exec("insert into settings (name, content) values ('LIMIT_1', '0.8')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_NIGHT', '111')");
    ASSERT_EQ(Read2430ColourLimits().Night.Sys, 111);
    DMMain->Connection().Disconnect();
    EXPECT_EQ(ReadDbSetting("2430_COVER_CURVE"), "");
    EXPECT_DOUBLE_EQ(ReadAbiLimit(1), 0.9);
    EXPECT_EQ(Read2430ColourLimits().Night.Sys, 120);
    EXPECT_EQ(Read2430StatisticsLimits().Night.Sys, 135);
}
