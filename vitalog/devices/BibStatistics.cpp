/*
 * Turns stored blood-pressure, weight and SpO2 measurements into summary figures, leaving most of
 * the arithmetic to SQL. Blood-pressure and weight figures come in three parts (whole, day,
 * night), with the part number as array index. For blood pressure one query first fills counts,
 * extremes, averages and times; two further statements then add standard deviations and shares
 * above the limits to the same array, so that order has to stay. Day-night differences are derived
 * from the finished averages. SpO2 figures combine the summary stored with the period, an
 * aggregate over its events and the time range found in the raw data.
 */
#include "vitalog/devices/BibStatistics.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/core/QvuStrings.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/BibSpO2.h"

#include <cmath>

namespace {

// The three parts as rows: the part's number and its night flag (null: either).
const QString PartRows = QStringLiteral("(select 0 as part, cast(null as integer) as nf from rdb$database "
                                        "union all select 1, 0 from rdb$database "
                                        "union all select 2, 1 from rdb$database)");

// "min(x), avg(cast(x as double precision)), max(x)" for each quantity, in TBpQuantity order.
QString AggregateColumns()
{
    // The position in this list becomes the column suffix that ReadBpRangeAggregates reads back,
    // so a reordering here silently swaps quantities. The last entry is computed per reading:
    // 120/80 and 130/95 give a minimum of 35, not the 40 that the two separate minima would
    // suggest.
    static const char *const values[] = {"sm.sys", "sm.dia", "sm.pulse", "sm.map", "sm.sys - sm.dia"};
    QStringList columns;
    // The cast is needed because Firebird averages integers as integers: 120 and 121 would give
    // 120 instead of 120.5.
    for (int q = 0; q < BpQuantityCount; ++q)
        columns << QStringLiteral("min(%1) as min%2, avg(cast(%1 as double precision)) as avg%2, max(%1) as max%2")
                       .arg(QLatin1String(values[q]))
                       .arg(q);
    return columns.join(QStringLiteral(", "));
}

// Keeps "no value" apart from a real 0, which matters for min and max over a part without
// readings: SQL returns NULL there.
std::optional<int> OptionalInt(const TFBField &Field)
{
    return Field.IsNull() ? std::nullopt : std::optional<int>(Field.AsInteger());
}

std::optional<TDateTime> OptionalDateTime(const TFBField &Field)
{
    return Field.IsNull() ? std::nullopt : std::optional<TDateTime>(Field.AsDateTime());
}

// Runs a statement of three rows, one per part (the first column its number), and hands each
// row to Take.
template <typename F>
void ForEachPart(TFBStatement &St, F &&Take)
{
    // The union statements have no order by, so the part is taken from the row itself and not from
    // its position. Take receives just the part number and reads the other columns from the
    // statement's current row, so it must finish with them before the next call of Next.
    St.Open();
    while (St.Next()) {
        const int part = St.Fields(0).AsInteger();
        // The number is used as an array index by the callers, so a value outside the range is
        // dropped before the cast.
        if (part >= 0 && part < BpPartCount)
            Take(TBpPart(part));
    }
}

// Parameter names are the prefix plus the quantity's index: "d0" is the day limit for Sys, "n4"
// the night limit for PP. They must match the names that ReadDeviationsAndShares writes into its
// SQL.
void SetLimitParams(TFBStatement &St, const QString &Prefix, const TBpLimits &L)
{
    const int values[BpQuantityCount] = {L.Sys, L.Dia, L.Puls, L.Map, L.PP};
    for (int q = 0; q < BpQuantityCount; ++q)
        St.ParamByName(Prefix + QString::number(q)).SetAsInteger(values[q]);
}

// The range's parameters, each set only when the statement names it.
void SetRangeParams(TFBStatement &St, const TBpRange &Range)
{
    if (Range.Partial) {
        St.ParamByName(QStringLiteral("paid")).SetAsInteger(Range.PaID);
        // The aggregate query compares with "between", so a reading exactly at From or To is
        // included.
        St.ParamByName(QStringLiteral("ds")).SetAsDateTime(Range.From);
        St.ParamByName(QStringLiteral("de")).SetAsDateTime(Range.To);
    } else {
        St.ParamByName(QStringLiteral("peid")).SetAsInteger(Range.PeID);
    }
}

// The standard deviations and the shares above the limits of the three parts, one statement each.
void ReadDeviationsAndShares(TFBTransaction &Transaction, const TBpRange &Range, const TBpLimitSet &Limits,
                             std::array<TBpPartStats, BpPartCount> &Parts)
{
    // These texts go into the SQL as literals, indexed by part like the rows of PartRows: null
    // takes both day and night readings.
    static const char *const nightFlags[BpPartCount] = {"null", "0", "1"};
    static const char *const limitPrefixes[BpPartCount] = {"t", "d", "n"};
    QStringList devParts, exParts;
    for (int p = 0; p < BpPartCount; ++p) {
        const QString nf = QLatin1String(nightFlags[p]);
        const QString lim = QStringLiteral(":%1%2").arg(QLatin1String(limitPrefixes[p]));
        // For the day part of a whole period the finished select reads "select 1, e.* from
        // limit_ex(:peid, :d0, :d1, :d2, :d3, :d4, 0) e".
        const QString limits = QStringList{lim.arg(0), lim.arg(1), lim.arg(2), lim.arg(3), lim.arg(4)}.join(QStringLiteral(", "));
        devParts << (Range.Partial ? QStringLiteral("select %1, d.* from part_stddev(:paid, %2, :ds, :de) d")
                                   : QStringLiteral("select %1, d.* from stddev(:peid, %2) d"))
                        .arg(p)
                        .arg(nf);
        exParts << (Range.Partial ? QStringLiteral("select %1, e.* from part_limit_ex(:paid, %2, %3, :ds, :de) e")
                                  : QStringLiteral("select %1, e.* from limit_ex(:peid, %2, %3) e"))
                       .arg(p)
                       .arg(limits, nf);
    }
    // Column 0 is the part number added in front of the procedure's own columns, hence Fields(1 +
    // q). The procedures have to return their values in the order of the quantities.
    TFBStatement dev(Transaction, devParts.join(QStringLiteral(" union all ")));
    SetRangeParams(dev, Range);
    ForEachPart(dev, [&](TBpPart Part) {
        for (int q = 0; q < BpQuantityCount; ++q)
            Parts[Part].Values[q].StdDev = dev.Fields(1 + q).AsDouble();
    });

    TFBStatement ex(Transaction, exParts.join(QStringLiteral(" union all ")));
    SetRangeParams(ex, Range);
    // All three limit sets are bound to one statement; the prefixes keep them apart.
    SetLimitParams(ex, QStringLiteral("t"), Limits.Total);
    SetLimitParams(ex, QStringLiteral("d"), Limits.Day);
    SetLimitParams(ex, QStringLiteral("n"), Limits.Night);
    ForEachPart(ex, [&](TBpPart Part) {
        for (int q = 0; q < BpQuantityCount; ++q)
            Parts[Part].Values[q].AboveLimit = ex.Fields(1 + q).AsDouble();
    });
}

} // namespace

TBpDayNightDiff BpDayNightDifference(double Day, double Night)
{
    // Day is the divisor, so 0 or less gives a default result instead of a division.
    if (Day <= 0)
        return {};
    // The size is relative to the day value and has no sign; the direction is kept separately. Day
    // 130 and night 117 give 10 with btFall, day 120 and night 126 give 5 with btRise. Equal
    // values give 0 with btRise.
    return {std::fabs((Day - Night) / Day * 100), Day - Night > 0 ? btFall : btRise};
}

// Passes on just the parts of the range result. Standard deviations and shares above the limits
// are not read here; ReadBpStatistics adds them.
std::array<TBpPartStats, BpPartCount> ReadBpPartAggregates(TFBTransaction &Transaction, int PeID)
{
    return ReadBpRangeAggregates(Transaction, TBpRange::Period(PeID)).Parts;
}

std::optional<double> ReadBpMbps(TFBTransaction &Transaction, int PeID)
{
    TFBStatement st(Transaction, QStringLiteral("select mbps from mbps(:peid)"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.Execute();
    // No row and a NULL result both mean that there is no value; neither is reported as 0.
    if (!st.HasRow() || st.Fields(0).IsNull())
        return std::nullopt;
    return st.Fields(0).AsDouble();
}

TBpStatistics ReadBpStatistics(TFBTransaction &Transaction, int PeID, const TBpLimitSet &Limits)
{
    TBpStatistics s;
    // This assigns the whole array, so it must come before ReadDeviationsAndShares, whose results
    // it would otherwise overwrite.
    s.Parts = ReadBpPartAggregates(Transaction, PeID);

    ReadDeviationsAndShares(Transaction, TBpRange::Period(PeID), Limits, s.Parts);

    // Valid readings: exclude 0 among 0 and 1; other values count nowhere.
    TFBStatement rate(Transaction, QStringLiteral("select exclude, count(*) from single_measures where pe_id = :peid "
                                                  "group by exclude"));
    rate.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    // A group without readings produces no row, so both counts need their starting value of 0.
    qint64 counted = 0, excluded = 0;
    rate.Open();
    while (rate.Next()) {
        if (rate.Fields(0).IsNull())
            continue;
        const int exclude = rate.Fields(0).AsInteger();
        if (exclude == 0)
            counted = rate.Fields(1).AsInt64();
        else if (exclude == 1)
            excluded = rate.Fields(1).AsInt64();
    }
    const qint64 all = counted + excluded;
    // 45 counted and 5 excluded readings give 90. Without any counted or excluded reading the rate
    // is 0, which avoids dividing by zero.
    s.ValidRate = all < 1 ? 0 : double(counted) / double(all) * 100;

    s.Mbps = ReadBpMbps(Transaction, PeID);
    Get2430FilterRemark(Transaction, PeID, s.FilterRemark);
    for (int q = 0; q < BpQuantityCount; ++q)
        s.Differences[q] = BpDayNightDifference(s.Parts[bpDay].Values[q].Avg, s.Parts[bpNight].Values[q].Avg);
    return s;
}

TBpRangeStatistics ReadBpRangeAggregates(TFBTransaction &Transaction, const TBpRange &Range)
{
    TBpRangeStatistics s;
    // The partial set: every period of the patient not of the RI-2430 recorder, its readings in
    // the range.
    const QString readings =
        Range.Partial ? QStringLiteral("left join periods pe on (pe.pa_id = :paid) and (pe.device <> '3') "
                                       "left join single_measures sm on (sm.pe_id = pe.pe_id) and (sm.exclude = 0) and "
                                       "(sm.date_time between :ds and :de) and ")
                      : QStringLiteral("left join single_measures sm on (sm.pe_id = :peid) and (sm.exclude = 0) and ");
    // The night flag test completes the join condition that the text in readings leaves open with
    // "and". In a where clause it would remove the row of a part without readings; as a join
    // condition it keeps that row with count 0, since count(sm.me_id) skips NULL. For the whole
    // part, nf is NULL and the flag is compared with itself, so a reading whose nightflag is NULL
    // joins no part, not even the whole.
    TFBStatement st(Transaction,
                    QStringLiteral("select p.part, count(sm.me_id) as cnt, %1, min(sm.date_time) as first_time, "
                                   "max(sm.date_time) as last_time, sum(iif(sm.ihb = 1, 1, 0)) as ihb from %2 p %3"
                                   "(sm.nightflag = coalesce(p.nf, p.nf, sm.nightflag)) "
                                   "group by p.part order by p.part")
                        .arg(AggregateColumns(), PartRows, readings));
    SetRangeParams(st, Range);
    ForEachPart(st, [&](TBpPart Part) {
        TBpPartStats &p = s.Parts[Part];
        p.Count = st.FieldByName(QStringLiteral("cnt")).AsInteger();
        // Min and Max stay empty for a part without readings. Avg is a plain number with no such
        // state, so Count is what tells an empty part.
        for (int q = 0; q < BpQuantityCount; ++q) {
            const QString n = QString::number(q);
            p.Values[q].Min = OptionalInt(st.FieldByName(QStringLiteral("min") + n));
            p.Values[q].Max = OptionalInt(st.FieldByName(QStringLiteral("max") + n));
            p.Values[q].Avg = st.FieldByName(QStringLiteral("avg") + n).AsDouble();
        }
        p.First = OptionalDateTime(st.FieldByName(QStringLiteral("first_time")));
        p.Last = OptionalDateTime(st.FieldByName(QStringLiteral("last_time")));
        const TFBField &ihb = st.FieldByName(QStringLiteral("ihb"));
        s.Arrhythmias[Part] = ihb.IsNull() ? 0 : ihb.AsInteger();
    });
    for (int q = 0; q < BpQuantityCount; ++q)
        s.Differences[q] = BpDayNightDifference(s.Parts[bpDay].Values[q].Avg, s.Parts[bpNight].Values[q].Avg);
    return s;
}

TBpRangeStatistics ReadBpRangeStatistics(TFBTransaction &Transaction, const TBpRange &Range, const TBpLimitSet &Limits)
{
    TBpRangeStatistics s = ReadBpRangeAggregates(Transaction, Range);
    // Adds to the parts just read, for the same range; both calls must get the same Range or the
    // figures of a part would describe different readings.
    ReadDeviationsAndShares(Transaction, Range, Limits, s.Parts);
    return s;
}

TBpLimitSet ReadTonStatisticsLimits()
{
    // The defaults go in first, because assigning them after ReadTonLimits would discard whatever
    // it put into the set.
    TBpLimitSet set = BpStatisticsLimitDefaults();
    ReadTonLimits(set);
    return set;
}

double RoundBpAverage(double Value)
{
    // Infinity and NaN have no decimal to round and are returned unchanged.
    if (!std::isfinite(Value))
        return Value;
    const double f = Value * 10;
    // A small allowance that grows with the value, so that a half which binary arithmetic left
    // slightly too low is still rounded up. 120.25 gives f = 1202.5 and the result 120.3. Negative
    // halves also go upwards: -0.25 becomes -0.2.
    const double e = std::fabs(f) * 5.481726184209375E-16;
    return std::floor(f + e + 0.5) / 10;
}

double ReadTonBmiLimit()
{
    return ReadDbDecimal(QStringLiteral("TON_LIMIT_BMI"), 25.0);
}

double TonWeightLimit(double BmiLimit, double HeightCm)
{
    // Written as a negation so that NaN is caught together with 0 and negative heights.
    if (!(HeightCm > 0))
        return 0;
    const double m = HeightCm / 100;
    // The BMI formula solved for weight: a limit of 25 at 180 cm gives 25 * 1.8 * 1.8 = 81 kg.
    return BmiLimit * m * m;
}

TWeightStatistics ReadWeightStatistics(TFBTransaction &Transaction, int PeID, double BmiLimit, double HeightCm)
{
    TWeightStatistics w;
    TFBStatement st(Transaction, WeightStatisticsSql);
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    st.ParamByName(QStringLiteral("weight_limit")).SetAsDouble(TonWeightLimit(BmiLimit, HeightCm));
    st.ParamByName(QStringLiteral("bmi_limit")).SetAsDouble(BmiLimit);
    st.Open();
    // Without a row the result keeps its defaults, the differences included.
    if (!st.Next())
        return w;
    // The order must follow the part numbers, because p indexes both this list and w.Parts. The
    // suffix completes the column names, as in "weight_min_day".
    static const char *const suffixes[BpPartCount] = {"_all", "_day", "_night"};
    for (int p = 0; p < BpPartCount; ++p) {
        const QString x = QLatin1String(suffixes[p]);
        const auto value = [&](const char *Name) { return st.FieldByName(QLatin1String(Name) + x).AsDouble(); };
        TWeightPartStats &part = w.Parts[p];
        part.Count = st.FieldByName(QStringLiteral("count") + x).AsInteger();
        part.WeightMin = value("weight_min");
        part.WeightAvg = value("weight_avg");
        part.WeightMax = value("weight_max");
        part.WeightStdDev = value("weight_stddev");
        part.WeightAboveLimit = value("weight_off_limit");
        part.BmiMin = value("bmi_min");
        part.BmiAvg = value("bmi_avg");
        part.BmiMax = value("bmi_max");
        part.BmiStdDev = value("bmi_stddev");
        part.BmiAboveLimit = value("bmi_off_limit");
    }
    // Needs the day and night averages of the finished loop.
    w.WeightDifference = BpDayNightDifference(w.Parts[bpDay].WeightAvg, w.Parts[bpNight].WeightAvg);
    w.BmiDifference = BpDayNightDifference(w.Parts[bpDay].BmiAvg, w.Parts[bpNight].BmiAvg);
    return w;
}

// ---- SpO2 ----------------------------------------------------------------------------------

TO2PeriodFigures ReadO2PeriodFigures(TFBTransaction &Transaction, int PeID)
{
    TO2PeriodFigures f;
    TFBStatement pe(Transaction, QStringLiteral("select start_date, avg_o2, art_rate, count_88, min_abs from periods "
                                                "where pe_id = :peid"));
    pe.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    pe.Execute();
    // For an unknown period Found is not set, and neither the events nor the raw data are read.
    if (!pe.HasRow())
        return f;
    f.Found = true;
    f.StartDate = pe.Fields(0).AsDateTime();
    // Summary values may be stored as NULL when no valid sample defines them, so they stay
    // optional here instead of turning into 0.
    const auto optionalDouble = [](const TFBField &Field) {
        return Field.IsNull() ? std::nullopt : std::optional<double>(Field.AsDouble());
    };
    f.AvgO2 = optionalDouble(pe.Fields(1));
    f.ArtRate = optionalDouble(pe.Fields(2));
    f.Count88 = OptionalInt(pe.Fields(3));
    f.MinAbs = OptionalInt(pe.Fields(4));

    TFBStatement ev(Transaction, QStringLiteral("select count(*), avg(cast(datediff(second, start_time, end_time) as num15_6)) "
                                                "from o2events where pe_id = :peid"));
    ev.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    ev.Execute();
    if (ev.HasRow()) {
        f.EventCount = ev.Fields(0).AsInteger();
        // The aggregate returns a row even for a period without events; its average is then NULL
        // and is reported as 0. The duration is in seconds.
        f.AvgEventDuration = ev.Fields(1).IsNull() ? 0 : ev.Fields(1).AsDouble();
    }

    // First and Last come from the pulse bytes of the raw data, not from a stored end date, and
    // need the StartDate read above. The blob is loaded on the caller's transaction, like the
    // other figures.
    TO2RawData raw;
    LoadO2RawData(Transaction, PeID, raw);
    GetO2RawDataTimeRange(raw, f.StartDate, f.First, f.Last);
    return f;
}

QString O2DurationText(double Days)
{
    // Days is a fraction of a day, so 90 seconds must be passed as 90 / 86400. AvgEventDuration,
    // which is in seconds, has to be divided by 86400 first.
    return FormatDateTime(QStringLiteral("hh:nn:ss"), Days);
}

QString O2PercentText(double Percent)
{
    return FormatNumberMask(Percent, QStringLiteral("#0.0%"));
}
