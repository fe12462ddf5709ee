#include "vitalog/devices/BibStatistics.h"

#include "qvu/db/QvuFBStatement.h"
#include "vitalog/devices/BibRI2430.h"

#include <cmath>

namespace {

// The three parts as rows: the part's number and its night flag (null: either).
const QString PartRows = QStringLiteral("(select 0 as part, cast(null as integer) as nf from rdb$database "
                                        "union all select 1, 0 from rdb$database "
                                        "union all select 2, 1 from rdb$database)");

// "min(x), avg(cast(x as double precision)), max(x)" for each quantity, in TBpQuantity order.
QString AggregateColumns()
{
    static const char *const values[] = {"sm.sys", "sm.dia", "sm.pulse", "sm.map", "sm.sys - sm.dia"};
    QStringList columns;
    for (int q = 0; q < BpQuantityCount; ++q)
        columns << QStringLiteral("min(%1) as min%2, avg(cast(%1 as double precision)) as avg%2, max(%1) as max%2")
                       .arg(QLatin1String(values[q]))
                       .arg(q);
    return columns.join(QStringLiteral(", "));
}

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
    St.Open();
    while (St.Next()) {
        const int part = St.Fields(0).AsInteger();
        if (part >= 0 && part < BpPartCount)
            Take(TBpPart(part));
    }
}

void SetLimitParams(TFBStatement &St, const QString &Prefix, const TBpLimits &L)
{
    const int values[BpQuantityCount] = {L.Sys, L.Dia, L.Puls, L.Map, L.PP};
    for (int q = 0; q < BpQuantityCount; ++q)
        St.ParamByName(Prefix + QString::number(q)).SetAsInteger(values[q]);
}

} // namespace

TBpDayNightDiff BpDayNightDifference(double Day, double Night)
{
    if (Day <= 0)
        return {};
    return {std::fabs((Day - Night) / Day * 100), Day - Night > 0 ? btFall : btRise};
}

std::array<TBpPartStats, BpPartCount> ReadBpPartAggregates(TFBTransaction &Transaction, int PeID)
{
    std::array<TBpPartStats, BpPartCount> parts;
    TFBStatement st(Transaction,
                    QStringLiteral("select p.part, count(sm.me_id) as cnt, %1, min(sm.date_time) as first_time, "
                                   "max(sm.date_time) as last_time from %2 p left join single_measures sm on "
                                   "(sm.pe_id = :peid) and (sm.exclude = 0) and "
                                   "(sm.nightflag = coalesce(p.nf, p.nf, sm.nightflag)) "
                                   "group by p.part order by p.part")
                        .arg(AggregateColumns(), PartRows));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    ForEachPart(st, [&](TBpPart Part) {
        TBpPartStats &p = parts[Part];
        p.Count = st.FieldByName(QStringLiteral("cnt")).AsInteger();
        for (int q = 0; q < BpQuantityCount; ++q) {
            const QString n = QString::number(q);
            p.Values[q].Min = OptionalInt(st.FieldByName(QStringLiteral("min") + n));
            p.Values[q].Max = OptionalInt(st.FieldByName(QStringLiteral("max") + n));
            p.Values[q].Avg = st.FieldByName(QStringLiteral("avg") + n).AsDouble();
        }
        p.First = OptionalDateTime(st.FieldByName(QStringLiteral("first_time")));
        p.Last = OptionalDateTime(st.FieldByName(QStringLiteral("last_time")));
    });
    return parts;
}

std::optional<double> ReadBpMbps(TFBTransaction &Transaction, int PeID)
{
    TFBStatement st(Transaction, QStringLiteral("select mbps from mbps(:peid)"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.Execute();
    if (!st.HasRow() || st.Fields(0).IsNull())
        return std::nullopt;
    return st.Fields(0).AsDouble();
}

TBpStatistics ReadBpStatistics(TFBTransaction &Transaction, int PeID, const TBpLimitSet &Limits)
{
    TBpStatistics s;
    s.Parts = ReadBpPartAggregates(Transaction, PeID);

    TFBStatement dev(Transaction, QStringLiteral("select 0, d.* from stddev(:peid, null) d "
                                                 "union all select 1, d.* from stddev(:peid, 0) d "
                                                 "union all select 2, d.* from stddev(:peid, 1) d"));
    dev.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    ForEachPart(dev, [&](TBpPart Part) {
        for (int q = 0; q < BpQuantityCount; ++q)
            s.Parts[Part].Values[q].StdDev = dev.Fields(1 + q).AsDouble();
    });

    TFBStatement ex(Transaction,
                    QStringLiteral("select 0, e.* from limit_ex(:peid, :t0, :t1, :t2, :t3, :t4, null) e "
                                   "union all select 1, e.* from limit_ex(:peid, :d0, :d1, :d2, :d3, :d4, 0) e "
                                   "union all select 2, e.* from limit_ex(:peid, :n0, :n1, :n2, :n3, :n4, 1) e"));
    ex.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    SetLimitParams(ex, QStringLiteral("t"), Limits.Total);
    SetLimitParams(ex, QStringLiteral("d"), Limits.Day);
    SetLimitParams(ex, QStringLiteral("n"), Limits.Night);
    ForEachPart(ex, [&](TBpPart Part) {
        for (int q = 0; q < BpQuantityCount; ++q)
            s.Parts[Part].Values[q].AboveLimit = ex.Fields(1 + q).AsDouble();
    });

    // Valid readings: exclude 0 among 0 and 1; other values count nowhere.
    TFBStatement rate(Transaction, QStringLiteral("select exclude, count(*) from single_measures where pe_id = :peid "
                                                  "group by exclude"));
    rate.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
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
    s.ValidRate = all < 1 ? 0 : double(counted) / double(all) * 100;

    s.Mbps = ReadBpMbps(Transaction, PeID);
    Get2430FilterRemark(Transaction, PeID, s.FilterRemark);
    for (int q = 0; q < BpQuantityCount; ++q)
        s.Differences[q] = BpDayNightDifference(s.Parts[bpDay].Values[q].Avg, s.Parts[bpNight].Values[q].Avg);
    return s;
}
