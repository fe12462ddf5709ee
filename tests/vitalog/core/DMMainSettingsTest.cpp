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
