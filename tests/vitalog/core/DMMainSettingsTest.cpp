// Rows of the settings table through the data module: single rows, limits, the GDT switch.

#include "DMMainFixture.h"
#include "vitalog/core/UntDMMainSettings.h"

using namespace VitalogTest;

using DMMainSettings = DMMainOnProductDb;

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
