// The statistics service of the blood-pressure periods in a copy of the product database: the
// parts and their aggregates (what the GDT result takes), the statements it needs whatever the
// number of readings, the morning surge kept NULL, and the day/night difference rule. The
// figures as pages show them are checked with the 24-hour pages.

#include "qvu/db/QvuFBStatement.h"
#include "support/ProductDb.h"
#include "vitalog/devices/BibStatistics.h"

#include <gtest/gtest.h>

namespace {

class Statistics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.SetDatabase(ProductDb::CopyShipped(QStringLiteral("statistics")));
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.Connect();
        tr = std::make_unique<TFBTransaction>(db);
        Run("insert into patients (pa_id, pa_no, name) values (701, '701', 'Muster')");
    }
    void TearDown() override
    {
        tr.reset();
        db.Disconnect();
    }
    void Run(const QString &Sql)
    {
        TFBStatement st(*tr, Sql);
        st.Execute();
    }
    // A period with Count readings alternating day and night (sys 100 + i, dia 60 + i % 7), then a
    // day reading excluded (exclude 1) and a night reading with exclude 2.
    void AddPeriod(int PeId, int Count)
    {
        Run(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) values (%1, 701, '3', "
                           "'2024-05-06 08:00', '2024-05-07 08:00')").arg(PeId));
        TFBStatement st(*tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, "
                                            "date_time, nightflag) values (:me, :pe, :sys, :dia, :map, 70, :ex, :at, :nf)"));
        for (int i = 0; i < Count + 2; ++i) {
            st.ParamByName("me").SetAsInteger(PeId * 10000 + i);
            st.ParamByName("pe").SetAsInteger(PeId);
            st.ParamByName("sys").SetAsInteger(100 + i % 50);
            st.ParamByName("dia").SetAsInteger(60 + i % 7);
            st.ParamByName("map").SetAsInteger(80);
            st.ParamByName("ex").SetAsInteger(i == Count + 1 ? 2 : i == Count ? 1 : 0);
            st.ParamByName("at").SetAsDateTime(EncodeDateTime(2024, 5, 6, 8, 0, 0) + i / 1440.0);
            st.ParamByName("nf").SetAsInteger(i % 2);
            st.Execute();
        }
    }

    TFBConnection db;
    std::unique_ptr<TFBTransaction> tr;
};

} // namespace

TEST_F(Statistics, PartsAndAggregates)
{
    AddPeriod(1, 4); // day: 100, 102; night: 101, 103
    const auto parts = ReadBpPartAggregates(*tr, 1);
    // Excluded readings count in no part, whatever their exclude.
    EXPECT_EQ(parts[bpTotal].Count, 4);
    EXPECT_EQ(parts[bpDay].Count, 2);
    EXPECT_EQ(parts[bpNight].Count, 2);
    EXPECT_DOUBLE_EQ(parts[bpTotal].Values[bqSys].Avg, 101.5); // averaged in double precision
    EXPECT_DOUBLE_EQ(parts[bpDay].Values[bqSys].Avg, 101);
    EXPECT_EQ(parts[bpNight].Values[bqSys].Min, 101);
    EXPECT_EQ(parts[bpNight].Values[bqPP].Max, 103 - 63);
    EXPECT_EQ(*parts[bpDay].First, EncodeDateTime(2024, 5, 6, 8, 0, 0));
    EXPECT_EQ(*parts[bpNight].Last, EncodeDateTime(2024, 5, 6, 8, 3, 0));

    const TBpStatistics s = ReadBpStatistics(*tr, 1, BpStatisticsLimitDefaults());
    EXPECT_DOUBLE_EQ(s.ValidRate, 80); // 4 of 5: exclude 2 is neither counted nor excluded
    ASSERT_TRUE(s.Mbps.has_value());    // 102 from 08:02 on against the night's lowest 101
    EXPECT_DOUBLE_EQ(*s.Mbps, 1);
    EXPECT_NEAR(s.Parts[bpDay].Values[bqSys].StdDev, std::sqrt(2.0), 1e-9);
    EXPECT_EQ(s.Differences[bqSys].Trend, btRise); // 101 by day, 102 at night

    // A part without readings: no minimum, averages 0.
    Run("insert into periods (pe_id, pa_id, device) values (702, 701, '3')");
    const TBpStatistics none = ReadBpStatistics(*tr, 702, BpStatisticsLimitDefaults());
    EXPECT_EQ(none.Parts[bpTotal].Count, 0);
    EXPECT_FALSE(none.Parts[bpDay].Values[bqSys].Min.has_value());
    EXPECT_FALSE(none.Parts[bpDay].First.has_value());
    EXPECT_DOUBLE_EQ(none.ValidRate, 0);
    EXPECT_FALSE(none.Mbps.has_value()); // NULL stays NULL
}

TEST_F(Statistics, AFixedNumberOfStatements)
{
    AddPeriod(3, 3);
    AddPeriod(4, 600);
    qint64 counts[2];
    for (int i = 0; i < 2; ++i) {
        const qint64 before = FBStatementsRun();
        ReadBpStatistics(*tr, 3 + i, BpStatisticsLimitDefaults());
        counts[i] = FBStatementsRun() - before;
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LE(counts[1], 10);
}

TEST(StatisticsRule, DayNightDifference)
{
    const struct
    {
        double Day, Night, Percent;
        TBpTrend Trend;
    } cases[] = {
        {130, 104, 20, btFall}, {120, 120, 0, btRise}, {100, 110, 10, btRise}, {0, 110, 0, btNone}, {-1, 5, 0, btNone},
        {120, 0, 100, btFall},
    };
    for (const auto &c : cases) {
        const TBpDayNightDiff d = BpDayNightDifference(c.Day, c.Night);
        EXPECT_DOUBLE_EQ(d.Percent, c.Percent) << c.Day << "/" << c.Night;
        EXPECT_EQ(d.Trend, c.Trend) << c.Day << "/" << c.Night;
    }
}
