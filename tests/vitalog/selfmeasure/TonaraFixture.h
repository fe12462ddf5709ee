#pragma once

// The self-measurement pages on the frame host: the patient 610 ("TON-1", 172 cm) with two
// self-measurement periods with readings and weights in March 2025 and an RI-2430 period in the
// same days, seeded by SQL; the data module standing on patient and period; and the test's own
// statistics of a period or a partial range, computed from the rows a plain SELECT gives.

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/FrameHost.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tonara {

struct TReading
{
    QString When; // "2025-03-10 08:00:00"
    int Sys = 120, Dia = 80, Pulse = 70, Night = 0, Exclude = 0, Ihb = 0;
};

struct TWeight
{
    QString When;
    double Kg = 70;
    int Night = 0, Exclude = 0;
};

// Period 50 ('C', morning from 06:00, afternoon from 12:30): readings 1 to 31 March, weights;
// period 51 ('U'): readings around the end of the range; period 52 ('3'): a 24-hour recording
// in the range, which a partial range never counts.
inline QList<TReading> Period50()
{
    QList<TReading> r;
    for (int d = 1; d <= 31; d += 3) {
        const QString day = QStringLiteral("2025-03-%1").arg(d, 2, 10, QLatin1Char('0'));
        r.append({day + QStringLiteral(" 07:15:00"), 128 + (d * 7) % 19, 82 + (d * 3) % 11, 62 + d % 9, 0, 0, d % 4 == 0});
        r.append({day + QStringLiteral(" 19:40:00"), 122 + (d * 5) % 17, 78 + (d * 2) % 9, 66 + d % 7, 1, 0, d % 5 == 0});
    }
    r.append({QStringLiteral("2025-03-05 08:00:00"), 210, 120, 99, 0, 1, 1}); // excluded
    return r;
}
inline QList<TReading> Period51()
{
    return {{QStringLiteral("2025-03-31 23:59:59"), 133, 86, 71, 1, 0, 1},
            {QStringLiteral("2025-04-01 00:00:00"), 139, 91, 73, 0, 0, 0}, // the day after, 00:00: counted
            {QStringLiteral("2025-04-01 00:00:01"), 170, 100, 90, 0, 0, 1}};
}
inline QList<TReading> Period52()
{
    return {{QStringLiteral("2025-03-15 08:00:00"), 190, 115, 100, 0, 0, 1}};
}
inline QList<TWeight> Weights50()
{
    return {{QStringLiteral("2025-03-01 07:00:00"), 78.4, 0, 0}, {QStringLiteral("2025-03-08 07:05:00"), 77.9, 0, 0},
            {QStringLiteral("2025-03-15 18:00:00"), 76.6, 1, 0}, {QStringLiteral("2025-03-22 07:10:00"), 72.1, 0, 0},
            {QStringLiteral("2025-03-29 19:00:00"), 75.2, 1, 0}, {QStringLiteral("2025-03-30 19:00:00"), 95.0, 1, 1}};
}

// The statistics of a set of readings and weights as the test computes them.
struct TOwnValues
{
    QList<double> Items;
    double Limit = 0;
    double Min() const { return Items.isEmpty() ? 0 : *std::min_element(Items.begin(), Items.end()); }
    double Max() const { return Items.isEmpty() ? 0 : *std::max_element(Items.begin(), Items.end()); }
    double Avg() const
    {
        double s = 0;
        for (double v : Items)
            s += v;
        return Items.isEmpty() ? 0 : s / Items.size();
    }
    double StdDev() const
    {
        if (Items.size() < 2)
            return 0;
        const double m = Avg();
        double q = 0;
        for (double v : Items)
            q += (v - m) * (v - m);
        return std::sqrt(q / (Items.size() - 1));
    }
    double AboveLimit() const
    {
        if (Items.isEmpty())
            return 0;
        return 100.0 * std::count_if(Items.begin(), Items.end(), [this](double v) { return v > Limit; }) / Items.size();
    }
};

class TonaraTest : public FrameHost::FrameHostTest
{
protected:
    void SetUp() override
    {
        FrameHostTest::SetUp();
        if (HasFatalFailure())
            return;
        FraTonaraEditHandle = &Editor;
        Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, pa_size, weight) "
                            "values (610, 'TON-1', 'Winter', 'Paul', 'M', 172, 77);"));
    }

    void AddPeriod(int PeId, const QString &Device, const QList<TReading> &Readings, const QList<TWeight> &Weights = {},
                   const QString &DayStart = QStringLiteral("06:00"), const QString &NightStart = QStringLiteral("12:30"))
    {
        QString script = QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                        "values (%1, 610, '%2', '2025-03-01 00:00', '2025-04-01 00:00', '2000-01-01 %3', "
                                        "'2000-01-01 %4');\n")
                             .arg(PeId)
                             .arg(Device, DayStart, NightStart);
        int id = PeId * 1000;
        for (const TReading &r : Readings)
            script += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, "
                                     "nightflag) values (%1, %2, %3, %4, %5, %6, %7, %8, '%9', %10);\n")
                          .arg(++id)
                          .arg(PeId)
                          .arg(r.Sys)
                          .arg(r.Dia)
                          .arg(r.Dia + int(std::lround((r.Sys - r.Dia) / 3.0)))
                          .arg(r.Pulse)
                          .arg(r.Exclude)
                          .arg(r.Ihb)
                          .arg(r.When)
                          .arg(r.Night);
        for (const TWeight &w : Weights)
            script += QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) "
                                     "values (%1, %2, %3, '%4', %5, 1, %6);\n")
                          .arg(++id)
                          .arg(PeId)
                          .arg(w.Kg, 0, 'f', 2)
                          .arg(w.When)
                          .arg(w.Exclude)
                          .arg(w.Night);
        Seed(script);
    }
    // The three periods of the fixture.
    void AddFixture()
    {
        AddPeriod(50, QStringLiteral("C"), Period50(), Weights50());
        AddPeriod(51, QStringLiteral("U"), Period51(), {{QStringLiteral("2025-04-01 07:00:00"), 74.0, 0, 0}});
        AddPeriod(52, QStringLiteral("3"), Period52());
    }

    // The data module on the patient and, when given, the period.
    void Select(int PeId = 0)
    {
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(610));
        if (PeId) {
            ASSERT_TRUE(Dm->QryTonaraPeriods->LocateKey(PeId));
        }
    }

    // The counted readings of period PeId, or (PeId 0) of the partial set from From to To
    // inclusive ("yyyy-MM-dd hh:mm:ss"), of part Part (-1 the whole, 0 morning, 1 afternoon).
    QList<TReading> Readings(int PeId, int Part, const QString &From = QString(), const QString &To = QString())
    {
        TFBStatement st(Dm->Transaction(), QStringLiteral("select sm.pe_id, pe.device, pe.pa_id, sm.date_time, sm.sys, sm.dia, "
                                                          "sm.pulse, sm.nightflag, sm.exclude, sm.ihb from single_measures sm "
                                                          "join periods pe on pe.pe_id = sm.pe_id"));
        st.Open();
        QList<TReading> r;
        while (st.Next()) {
            const QString when = st.Fields(3).AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const bool taken = PeId ? st.Fields(0).AsInteger() == PeId
                                    : st.Fields(2).AsInteger() == 610 && st.Fields(1).AsString() != QLatin1String("3") &&
                                          when >= From && when <= To;
            if (!taken || st.Fields(8).AsInteger() != 0 || (Part >= 0 && st.Fields(7).AsInteger() != Part))
                continue;
            r.append({when, st.Fields(4).AsInteger(), st.Fields(5).AsInteger(), st.Fields(6).AsInteger(), st.Fields(7).AsInteger(), 0,
                      st.Fields(9).AsInteger()});
        }
        return r;
    }
    QList<TWeight> WeightsOf(int PeId, int Part)
    {
        TFBStatement st(Dm->Transaction(), QStringLiteral("select weight, nightflag, exclude from weights where pe_id = :pe"));
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.Open();
        QList<TWeight> w;
        while (st.Next())
            if (st.Fields(2).AsInteger() == 0 && (Part < 0 || st.Fields(1).AsInteger() == Part))
                w.append({QString(), st.Fields(0).AsDouble(), st.Fields(1).AsInteger(), 0});
        return w;
    }

    static QString Artifacts()
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/artifacts/selfmeasure/");
        QDir().mkpath(dir);
        return dir;
    }
    static QString D(double Value) { return FloatToStrLocale(Value, 1); }
};

} // namespace Tonara
