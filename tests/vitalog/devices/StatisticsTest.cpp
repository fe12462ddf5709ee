// The statistics service of the blood-pressure periods in a copy of the product database: the
// parts and their aggregates (what the GDT result takes), the statements it needs whatever the
// number of readings, the morning surge kept NULL, and the day/night difference rule. The
// figures as pages show them are checked with the 24-hour pages.

#include "qvu/db/QvuFBStatement.h"
#include "support/ProductDb.h"
#include "vitalog/devices/BibStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Fixture that gives each test its own copy of the database, with patient 701 inserted. Inserts
// and reads share the one transaction tr, so the service sees the rows of a test without a commit.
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
        // The transaction works on the connection, so it has to end before Disconnect.
        tr.reset();
        db.Disconnect();
    }
    // Prepares and executes one statement without parameters in the shared transaction. Statements
    // that repeat with changing values keep their own TFBStatement instead.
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
        // Two rows more than Count: index Count gets exclude 1 and index Count + 1 gets exclude 2.
        // The night flag follows the index, so the exclude 1 row is a day reading only when Count
        // is even.
        for (int i = 0; i < Count + 2; ++i) {
            // Keeps the ids of different periods apart as long as a period has fewer than 10000
            // rows: period 3 starts at 30000, period 4 at 40000.
            st.ParamByName("me").SetAsInteger(PeId * 10000 + i);
            st.ParamByName("pe").SetAsInteger(PeId);
            // The remainder keeps long periods in a plausible range: with 600 readings sys still
            // runs from 100 to 149 and dia from 60 to 66.
            st.ParamByName("sys").SetAsInteger(100 + i % 50);
            st.ParamByName("dia").SetAsInteger(60 + i % 7);
            st.ParamByName("map").SetAsInteger(80);
            st.ParamByName("ex").SetAsInteger(i == Count + 1 ? 2 : i == Count ? 1 : 0);
            // A TDateTime counts days, so i / 1440.0 is i minutes: reading 3 is at 08:03.
            st.ParamByName("at").SetAsDateTime(EncodeDateTime(2024, 5, 6, 8, 0, 0) + i / 1440.0);
            // The part comes from this flag and not from the clock; a reading at 08:01 is a night
            // reading here.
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
    // Six rows are written. Sys 100 to 103 count, while 104 (exclude 1) and 105 (exclude 2) must
    // leave no trace in the figures below.
    AddPeriod(1, 4); // day: 100, 102; night: 101, 103
    const auto parts = ReadBpPartAggregates(*tr, 1);
    // Excluded readings count in no part, whatever their exclude.
    EXPECT_EQ(parts[bpTotal].Count, 4);
    EXPECT_EQ(parts[bpDay].Count, 2);
    EXPECT_EQ(parts[bpNight].Count, 2);
    EXPECT_DOUBLE_EQ(parts[bpTotal].Values[bqSys].Avg, 101.5); // averaged in double precision
    EXPECT_DOUBLE_EQ(parts[bpDay].Values[bqSys].Avg, 101);
    EXPECT_EQ(parts[bpNight].Values[bqSys].Min, 101);
    // Pulse pressure is taken per reading, sys minus dia: 101 - 61 and 103 - 63 both give 40.
    EXPECT_EQ(parts[bpNight].Values[bqPP].Max, 103 - 63);
    EXPECT_EQ(*parts[bpDay].First, EncodeDateTime(2024, 5, 6, 8, 0, 0));
    // The night row with exclude 2 is at 08:05, so a later time than 08:03 here would mean that it
    // had been counted.
    EXPECT_EQ(*parts[bpNight].Last, EncodeDateTime(2024, 5, 6, 8, 3, 0));

    const TBpStatistics s = ReadBpStatistics(*tr, 1, BpStatisticsLimitDefaults());
    EXPECT_DOUBLE_EQ(s.ValidRate, 80); // 4 of 5: exclude 2 is neither counted nor excluded
    ASSERT_TRUE(s.Mbps.has_value());    // 102 from 08:02 on against the night's lowest 101
    EXPECT_DOUBLE_EQ(*s.Mbps, 1);
    // The sample deviation, divided by n - 1: 100 and 102 lie 1 either side of 101, so the squares
    // add up to 2 and are divided by 1. Dividing by n would give 1.
    EXPECT_NEAR(s.Parts[bpDay].Values[bqSys].StdDev, std::sqrt(2.0), 1e-9);
    EXPECT_EQ(s.Differences[bqSys].Trend, btRise); // 101 by day, 102 at night

    // A part without readings: no minimum, averages 0.
    Run("insert into periods (pe_id, pa_id, device) values (702, 701, '3')");
    // 702 is the period here; its patient is still 701. Having no rows at all, it also shows that
    // the valid rate of 0 out of 0 readings comes back as 0.
    const TBpStatistics none = ReadBpStatistics(*tr, 702, BpStatisticsLimitDefaults());
    EXPECT_EQ(none.Parts[bpTotal].Count, 0);
    EXPECT_FALSE(none.Parts[bpDay].Values[bqSys].Min.has_value());
    EXPECT_FALSE(none.Parts[bpDay].First.has_value());
    EXPECT_DOUBLE_EQ(none.ValidRate, 0);
    EXPECT_FALSE(none.Mbps.has_value()); // NULL stays NULL
}

TEST_F(Statistics, AFixedNumberOfStatements)
{
    // The two periods differ only in size. A service that ran a statement per reading would need
    // far more for the second, and the comparison of the counts would fail.
    AddPeriod(3, 3);
    AddPeriod(4, 600);
    qint64 counts[2];
    for (int i = 0; i < 2; ++i) {
        // The counter keeps running over all statements, the inserts of AddPeriod included, so
        // only the difference around the call tells what the service itself ran.
        const qint64 before = FBStatementsRun();
        ReadBpStatistics(*tr, 3 + i, BpStatisticsLimitDefaults());
        counts[i] = FBStatementsRun() - before;
    }
    EXPECT_EQ(counts[0], counts[1]);
    // Equal counts alone would also pass with a needlessly long fixed list of statements, hence
    // the upper bound.
    EXPECT_LE(counts[1], 10);
}

TEST(StatisticsRule, DayNightDifference)
{
    // The percentage is the size of the difference relative to the day value, without a sign: (130
    // - 104) / 130 is 20, and 100 to 110 is 10 with btRise. Equal values count as btRise with 0. A
    // day value of 0 or below gives btNone, whereas a night value of 0 is an ordinary fall of 100
    // percent.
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

namespace {

// Self-measurement figures: the patient 701 with two self-measurement periods (10, 11), an
// RI-2430 period (12) inside the same days, and another patient's period (13).
class RangeStatistics : public Statistics
{
protected:
    struct TRow
    {
        int Pe;
        // Always "yyyy-mm-dd hh:mm:ss" with leading zeros: TextToDateTime parses it, and Picked
        // compares it as text.
        const char *At;
        int Sys, Dia, Pulse, Night, Exclude, Ihb;
    };
    void SetUp() override
    {
        // The base goes first: it opens the connection and the transaction, and inserts patient
        // 701, whom the periods below refer to.
        Statistics::SetUp();
        Run("insert into patients (pa_id, pa_no, name, pa_size) values (702, '702', 'Andere', 180)");
        Run("insert into periods (pe_id, pa_id, device) values (10, 701, 'C')");
        Run("insert into periods (pe_id, pa_id, device) values (11, 701, 'U')");
        Run("insert into periods (pe_id, pa_id, device) values (12, 701, '3')");
        Run("insert into periods (pe_id, pa_id, device) values (13, 702, 'C')");
        // The columns follow TRow: period, time, sys, dia, pulse, night, exclude, ihb. For
        // self-measurements the night flag marks the afternoon readings.
        const TRow rows[] = {
            {10, "2025-02-28 23:59:59", 150, 95, 80, 1, 0, 1}, // before the range
            {10, "2025-03-01 00:00:00", 130, 85, 70, 0, 0, 1}, // first instant
            {10, "2025-03-10 08:00:00", 141, 90, 72, 0, 0, 0},
            {10, "2025-03-10 18:00:00", 128, 80, 66, 1, 0, 1},
            {10, "2025-03-11 18:00:00", 200, 99, 99, 1, 1, 1}, // excluded
            {11, "2025-03-31 23:59:59", 137, 88, 75, 1, 0, 0},
            {11, "2025-04-01 00:00:00", 125, 83, 71, 0, 0, 1}, // the day after, 00:00: counted
            {11, "2025-04-01 00:00:01", 160, 99, 90, 0, 0, 1}, // after the range
            {12, "2025-03-15 08:00:00", 180, 110, 100, 0, 0, 1}, // RI-2430: never
            {13, "2025-03-15 08:00:00", 181, 111, 101, 0, 0, 1}, // another patient
        };
        TFBStatement st(*tr, QStringLiteral("insert into single_measures (me_id, pe_id, date_time, sys, dia, pulse, map, "
                                            "nightflag, exclude, ihb) values (gen_id(gen_si_measures_id, 1), :pe, :at, :sys, "
                                            ":dia, :pulse, :map, :nf, :ex, :ihb)"));
        for (const TRow &r : rows) {
            st.ParamByName("pe").SetAsInteger(r.Pe);
            st.ParamByName("at").SetAsDateTime(TextToDateTime(r.At));
            st.ParamByName("sys").SetAsInteger(r.Sys);
            st.ParamByName("dia").SetAsInteger(r.Dia);
            st.ParamByName("pulse").SetAsInteger(r.Pulse);
            // The mean pressure is dia plus a third of the pulse pressure in whole numbers: 130/85
            // gives 85 + 45 / 3 = 100.
            st.ParamByName("map").SetAsInteger(r.Dia + (r.Sys - r.Dia) / 3);
            st.ParamByName("nf").SetAsInteger(r.Night);
            st.ParamByName("ex").SetAsInteger(r.Exclude);
            st.ParamByName("ihb").SetAsInteger(r.Ihb);
            st.Execute();
            // Keeps what was inserted, so that Picked can work out the expected figures without
            // asking the database.
            Rows.append(r);
        }
    }
    // Reads six numbers in fixed order; the text has to hold all of them, as the variables have no
    // starting values.
    static TDateTime TextToDateTime(const char *At)
    {
        int y, mo, d, h, mi, s;
        std::sscanf(At, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        return EncodeDateTime(y, mo, d, h, mi, s);
    }
    // The counted readings of a part (-1 the whole) as the test picks them.
    QList<TRow> Picked(bool Partial, int Part) const
    {
        QList<TRow> r;
        for (const TRow &x : Rows) {
            // With fixed-width text the byte order is the order in time, so no conversion is
            // needed. Both ends belong to the range.
            const bool inRange = QByteArray(x.At) >= "2025-03-01 00:00:00" && QByteArray(x.At) <= "2025-04-01 00:00:00";
            // The partial range takes both self-measurement periods of patient 701 within the
            // dates. The period variant takes the whole of period 10, the February reading
            // included.
            const bool taken = Partial ? (x.Pe == 10 || x.Pe == 11) && inRange : x.Pe == 10;
            if (taken && x.Exclude == 0 && (Part < 0 || x.Night == Part))
                r.append(x);
        }
        return r;
    }
    QList<TRow> Rows;
};

} // namespace

TEST_F(RangeStatistics, PartialRangeAndPeriod)
{
    const TBpRange partial = TBpRange::PartialRange(701, EncodeDateTime(2025, 3, 1, 0, 0, 0), EncodeDateTime(2025, 4, 1, 0, 0, 0));
    const qint64 before = FBStatementsRun();
    const TBpRangeStatistics s = ReadBpRangeStatistics(*tr, partial, BpStatisticsLimitDefaults());
    // The number of statements is exact here, not just bounded; it changes as soon as the service
    // gains or loses a query.
    EXPECT_EQ(FBStatementsRun() - before, 3);
    const TBpRangeStatistics pe = ReadBpRangeStatistics(*tr, TBpRange::Period(10), BpStatisticsLimitDefaults());

    for (const bool isPartial : {true, false}) {
        const TBpRangeStatistics &x = isPartial ? s : pe;
        // Parts are ordered whole, day, night, while Picked expects -1, 0, 1, hence p - 1.
        for (int p = 0; p < BpPartCount; ++p) {
            const QList<TRow> rows = Picked(isPartial, p - 1);
            SCOPED_TRACE(testing::Message() << (isPartial ? "partial" : "period") << " part " << p);
            ASSERT_EQ(x.Parts[p].Count, rows.size());
            // The start values lie outside the readings, so the first row replaces both: each sys
            // is below 1000 and above 0.
            int ihb = 0, sysMin = 1000, sysMax = 0, above = 0;
            double sum = 0, sq = 0;
            for (const TRow &r : rows) {
                ihb += r.Ihb;
                sysMin = std::min(sysMin, r.Sys);
                sysMax = std::max(sysMax, r.Sys);
                sum += r.Sys;
                // Adds 1 for a pulse pressure above 50, the limit the defaults are expected to
                // carry. In the partial range only 141/90 (51) exceeds it, which makes 1 of 5, or
                // 20 percent.
                above += r.Sys - r.Dia > 50;
            }
            const double avg = sum / rows.size();
            for (const TRow &r : rows)
                sq += (r.Sys - avg) * (r.Sys - avg);
            EXPECT_EQ(x.Arrhythmias[p], ihb);
            EXPECT_EQ(x.Parts[p].Values[bqSys].Min, sysMin);
            EXPECT_EQ(x.Parts[p].Values[bqSys].Max, sysMax);
            EXPECT_DOUBLE_EQ(x.Parts[p].Values[bqSys].Avg, avg);
            // A single reading has no sample deviation; 0 is expected then, and the division by n
            // - 1 = 0 is avoided.
            EXPECT_NEAR(x.Parts[p].Values[bqSys].StdDev, rows.size() < 2 ? 0 : std::sqrt(sq / (rows.size() - 1)), 1e-9);
            EXPECT_DOUBLE_EQ(x.Parts[p].Values[bqPP].AboveLimit, 100.0 * above / rows.size());
        }
    }
    EXPECT_EQ(s.Parts[bpTotal].Count, 5); // 1 March 00:00 .. 1 April 00:00, never device '3'
    EXPECT_EQ(*s.Parts[bpTotal].Last, EncodeDateTime(2025, 4, 1, 0, 0, 0));
    // Morning 130, 141, 125; afternoon 128, 137.
    EXPECT_EQ(s.Differences[bqSys].Trend, btRise);
    // The morning average is 396 / 3 = 132 and the afternoon average 265 / 2 = 132.5. The
    // difference of 0.5 is related to the morning value and is not rounded, about 0.38 percent.
    EXPECT_DOUBLE_EQ(s.Differences[bqSys].Percent, 0.5 / 132 * 100);

    // A range without readings: zeros, no minimum.
    const TBpRangeStatistics none =
        ReadBpRangeStatistics(*tr, TBpRange::PartialRange(701, EncodeDateTime(2020, 1, 1, 0, 0, 0), EncodeDateTime(2020, 1, 2, 0, 0, 0)),
                              BpStatisticsLimitDefaults());
    EXPECT_EQ(none.Parts[bpTotal].Count, 0);
    EXPECT_EQ(none.Arrhythmias[bpTotal], 0);
    EXPECT_FALSE(none.Parts[bpDay].Values[bqSys].Min.has_value());
    EXPECT_EQ(none.Differences[bqSys].Trend, btNone);
}

TEST(StatisticsRule, RoundBpAverage)
{
    // Rounds to one decimal, with halves going up towards plus infinity: 2.25 becomes 2.3 but
    // -2.25 becomes -2.2. A value short of the half only by floating-point noise, such as
    // 135.24999999999998, still goes up, while 135.2499 goes down.
    const struct
    {
        double Value, Rounded;
    } cases[] = {{135.25, 135.3},  {135.24999999999998, 135.3}, {135.2499, 135.2}, {-2.25, -2.2}, {2.25, 2.3},
                 {-2.26, -2.3},    {0.05, 0.1},                 {0, 0},             {99.94, 99.9}, {120.0, 120.0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RoundBpAverage(c.Value), c.Rounded) << c.Value;
    // NaN equals nothing, itself included, so it cannot be a row of the table above. It and
    // infinity must pass through the rounding.
    EXPECT_TRUE(std::isnan(RoundBpAverage(std::nan(""))));
    EXPECT_TRUE(std::isinf(RoundBpAverage(INFINITY)));
}

namespace {

// Weights of the period 20 of patient 701; the patient's height as the case sets it.
class WeightStatistics : public Statistics
{
protected:
    struct TWeight
    {
        double Kg;
        int Night, Exclude;
    };
    // Creates period 20 itself, so a test calls it once and puts all its weights into that call.
    void AddWeights(const QList<TWeight> &Weights)
    {
        Run("insert into periods (pe_id, pa_id, device) values (20, 701, 'C')");
        TFBStatement st(*tr, QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, "
                                            "nightflag) values (gen_id(gen_we_id, 1), 20, :kg, :at, :ex, 1, :nf)"));
        int i = 0;
        for (const TWeight &w : Weights) {
            st.ParamByName("kg").SetAsDouble(w.Kg);
            // Adding 1 to a TDateTime moves it by a day: the weights are taken at 08:00 on
            // successive days from 1 March.
            st.ParamByName("at").SetAsDateTime(EncodeDateTime(2025, 3, 1, 8, 0, 0) + i++);
            st.ParamByName("ex").SetAsInteger(w.Exclude);
            st.ParamByName("nf").SetAsInteger(w.Night);
            st.Execute();
        }
    }
};

} // namespace

TEST_F(WeightStatistics, SectionsAgainstOwnComputation)
{
    Run("update patients set pa_size = 175 where pa_id = 701");
    // Morning 80.4, 76.2, 75.1 and afternoon 77.0, 78.5. The excluded 90.0 would become the
    // maximum of the whole and of the afternoon if it were counted.
    const QList<TWeight> weights = {{80.4, 0, 0}, {76.2, 0, 0}, {77.0, 1, 0}, {78.5, 1, 0}, {90.0, 1, 1}, {75.1, 0, 0}};
    AddWeights(weights);
    const double bmiLimit = 25.0, heightM = 1.75;
    const qint64 before = FBStatementsRun();
    const TWeightStatistics w = ReadWeightStatistics(*tr, 20, bmiLimit, 175);
    // A single statement has to deliver the figures of all three parts.
    EXPECT_EQ(FBStatementsRun() - before, 1);
    EXPECT_DOUBLE_EQ(TonWeightLimit(bmiLimit, 175), 25.0 * 1.75 * 1.75);
    for (int p = 0; p < BpPartCount; ++p) {
        SCOPED_TRACE(p);
        QList<double> kg;
        for (const TWeight &x : weights)
            if (x.Exclude == 0 && (p == 0 || x.Night == p - 1))
                kg << x.Kg;
        double sum = 0, sq = 0;
        int aboveW = 0, aboveB = 0;
        for (double k : kg) {
            sum += k;
            // The weight limit and the BMI limit are the same condition written in two ways. At
            // 1.75 m a BMI of 25 is 76.5625 kg, so 80.4, 77.0 and 78.5 are above it: 3 of 5, or 60
            // percent.
            aboveW += k > bmiLimit * heightM * heightM;
            aboveB += k / (heightM * heightM) > bmiLimit;
        }
        const double avg = sum / kg.size();
        for (double k : kg)
            sq += (k - avg) * (k - avg);
        const TWeightPartStats &x = w.Parts[p];
        EXPECT_EQ(x.Count, kg.size());
        EXPECT_NEAR(x.WeightMin, *std::min_element(kg.begin(), kg.end()), 1e-6);
        EXPECT_NEAR(x.WeightMax, *std::max_element(kg.begin(), kg.end()), 1e-6);
        EXPECT_NEAR(x.WeightAvg, avg, 1e-6);
        // Each part holds at least two counted weights (5, 3 and 2), so the divisor is not 0.
        EXPECT_NEAR(x.WeightStdDev, std::sqrt(sq / (kg.size() - 1)), 1e-5);
        EXPECT_NEAR(x.BmiAvg, avg / (heightM * heightM), 1e-5);
        EXPECT_NEAR(x.BmiMax, *std::max_element(kg.begin(), kg.end()) / (heightM * heightM), 1e-5);
        EXPECT_NEAR(x.WeightAboveLimit, 100.0 * aboveW / kg.size(), 1e-5);
        EXPECT_NEAR(x.BmiAboveLimit, 100.0 * aboveB / kg.size(), 1e-5);
        EXPECT_GT(x.BmiStdDev, 0);
    }
    EXPECT_EQ(w.WeightDifference.Trend, btRise); // morning 77.23, afternoon 77.75
}

TEST_F(WeightStatistics, NoHeightNoWeights)
{
    AddWeights({{80.0, 0, 0}, {82.0, 1, 0}});
    // A height of NULL and one of 0 must behave alike. The weight figures stay, while everything
    // that needs a height is 0, the share above the weight limit included, since that limit is
    // derived from the height.
    for (const char *height : {"null", "0"}) {
        SCOPED_TRACE(height);
        Run(QStringLiteral("update patients set pa_size = %1 where pa_id = 701").arg(QLatin1String(height)));
        const TWeightStatistics w = ReadWeightStatistics(*tr, 20, 25.0, 0);
        EXPECT_EQ(w.Parts[bpTotal].Count, 2);
        EXPECT_NEAR(w.Parts[bpTotal].WeightAvg, 81.0, 1e-9);
        // 80 and 82 lie 1 either side of 81: the squares add up to 2, divided by n - 1 = 1.
        EXPECT_NEAR(w.Parts[bpTotal].WeightStdDev, std::sqrt(2.0), 1e-5);
        for (const TWeightPartStats &p : w.Parts) {
            EXPECT_EQ(p.BmiMin, 0);
            EXPECT_EQ(p.BmiAvg, 0);
            EXPECT_EQ(p.BmiStdDev, 0);
            EXPECT_EQ(p.WeightAboveLimit, 0);
            EXPECT_EQ(p.BmiAboveLimit, 0);
        }
        EXPECT_EQ(w.BmiDifference.Trend, btNone);
    }
    // A period without weights: zeros.
    Run("insert into periods (pe_id, pa_id, device) values (21, 701, 'C')");
    // A height is given this time, so the zeros come from the missing weights alone.
    const TWeightStatistics empty = ReadWeightStatistics(*tr, 21, 25.0, 170);
    EXPECT_EQ(empty.Parts[bpTotal].Count, 0);
    EXPECT_EQ(empty.Parts[bpNight].WeightMax, 0);
    EXPECT_EQ(empty.WeightDifference.Trend, btNone);
}
