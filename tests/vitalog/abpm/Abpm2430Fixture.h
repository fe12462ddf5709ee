/*
 * Seeds recording periods into a test database and works out their expected statistics separately,
 * so that tests can set the pages' figures against them. Readings built by hand or by RecordingDay
 * go through AddPeriod into the tables, and TOwnStatistics::Of reads them back by period number.
 * Reading ids carry meaning along this path: AddPeriod numbers the readings in list order, and the
 * morning surge takes neighbouring ids as neighbouring readings. SetUp has to run first because
 * each period is attached to the patient it inserts, and Select comes after seeding when a test
 * needs the data module placed on a period.
 */
#pragma once

// The 24-hour pages on the frame host: the patient 600 ("2430-1") with recording periods seeded
// by SQL, the data module standing on patient and period, and the test's own statistics of a
// period, computed from its readings as a plain SELECT gives them.

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "support/FrameHost.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Abpm {

// One reading as the tests seed it.
struct TReading
{
    // Night comes before Exclude here, while the insert in AddPeriod takes them the other way
    // round. The mean pressure is not passed in, since AddPeriod derives it.
    TReading(const QString &When_, int Sys_ = 120, int Dia_ = 80, int Pulse_ = 70, int Night_ = 0, int Exclude_ = 0,
             const QString &Remarks_ = QString())
        : When(When_), Sys(Sys_), Dia(Dia_), Pulse(Pulse_), Night(Night_), Exclude(Exclude_), Remarks(Remarks_)
    {
    }
    QString When; // "2024-05-06 08:00"
    int Sys;
    int Dia;
    int Pulse;
    int Night;
    int Exclude;
    QString Remarks;
};

// A day of readings from 07:00 to 21:00 every hour and a night from 22:00 to 06:00 every two
// hours, values varying, one excluded reading with a filter tag: 24 readings, 23 counted.
inline QList<TReading> RecordingDay()
{
    QList<TReading> r;
    for (int h = 7; h <= 21; ++h)
        r.append({QStringLiteral("2024-05-06 %1:00").arg(h, 2, 10, QLatin1Char('0')), 118 + (h * 7) % 23,
                  76 + (h * 5) % 13, 64 + (h * 3) % 17, 0, 0, QString()});
    // Hours from 24 on belong to the next date, so 26 becomes 02:00 on 7 May.
    for (int h : {22, 24, 26, 28, 30}) {
        const QString when = h < 24 ? QStringLiteral("2024-05-06 %1:00").arg(h)
                                    : QStringLiteral("2024-05-07 %1:00").arg(h - 24, 2, 10, QLatin1Char('0'));
        r.append({when, 104 + h % 11, 66 + h % 7, 55 + h % 5, 1, 0, QString()});
    }
    r.append({QStringLiteral("2024-05-07 06:30"), 106, 68, 58, 1, 0, QStringLiteral("erwacht")});
    r.append({QStringLiteral("2024-05-07 07:00"), 141, 90, 80, 0, 0, QString()});
    r.append({QStringLiteral("2024-05-07 08:00"), 144, 93, 82, 0, 0, QString()});
    // This reading lies exactly two hours after the 07:00 day start, on the inclusive edge of the
    // surge window, so only its exclude flag keeps 199 out of the morning mean.
    r.append({QStringLiteral("2024-05-07 09:00"), 199, 96, 84, 0, 1, QStringLiteral("[FILTER ±40 mmHg] Bewegung")});
    return r;
}

// The statistics of a period as the test computes them.
struct TOwnStatistics
{
    // One quantity over one part of the period. Without readings Min and Max are empty, whereas
    // the mean, the deviation and the share above the limit are 0.
    struct TValues
    {
        QList<int> Items;
        double Limit = 0;
        std::optional<int> Min() const { return Items.isEmpty() ? std::nullopt : std::optional<int>(*std::min_element(Items.begin(), Items.end())); }
        std::optional<int> Max() const { return Items.isEmpty() ? std::nullopt : std::optional<int>(*std::max_element(Items.begin(), Items.end())); }
        double Avg() const
        {
            double s = 0;
            for (int v : Items)
                s += v;
            return Items.isEmpty() ? 0 : s / Items.size();
        }
        double StdDev() const
        {
            // The sample deviation divides by n - 1, so a single reading would divide by zero.
            if (Items.size() < 2)
                return 0;
            const double m = Avg();
            double q = 0;
            for (int v : Items)
                q += (v - m) * (v - m);
            return std::sqrt(q / (Items.size() - 1));
        }
        double AboveLimit() const
        {
            if (Items.isEmpty())
                return 0;
            // A value equal to the limit does not count as above it: 138, 140 and 142 against 140
            // give 33.3 percent. The leading 100.0 keeps the division from being an integer one.
            return 100.0 * std::count_if(Items.begin(), Items.end(), [this](int v) { return v > Limit; }) / Items.size();
        }
    };
    struct TPart
    {
        int Count = 0;
        TValues Values[5]; // SYS, DIA, PULS, MAP, PP
    };
    TPart Parts[3]; // whole, day, night
    double ValidRate = 0;
    // Empty when there is no counted reading in the morning window or none at night, which keeps a
    // missing surge apart from one of 0.
    std::optional<double> Mbps;
    QString FilterRemark;

    // The readings of the period as a plain SELECT gives them; limits by part and quantity.
    static TOwnStatistics Of(TFBTransaction &Tr, int PeId, const int (&Limits)[3][5])
    {
        TOwnStatistics s;
        struct TRow
        {
            int MeId, Sys, Dia, Pulse, Map, Exclude, Night;
            QDateTime When;
            QString Remarks;
        };
        QList<TRow> rows;
        // The id order matters below: the day start is found from adjacent rows, and its fallback
        // is the row with the highest id.
        TFBStatement st(Tr, QStringLiteral("select me_id, sys, dia, pulse, map, exclude, nightflag, date_time, remarks "
                                           "from single_measures where pe_id = :pe order by me_id"));
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.Open();
        // Fields are read by position and fill TRow in member order, so the select list and the
        // struct must change together; two swapped integer columns would still compile.
        while (st.Next())
            rows.append({st.Fields(0).AsInteger(), st.Fields(1).AsInteger(), st.Fields(2).AsInteger(), st.Fields(3).AsInteger(),
                         st.Fields(4).AsInteger(), st.Fields(5).AsInteger(), st.Fields(6).AsInteger(),
                         st.Fields(7).AsQDateTime(), st.Fields(8).AsString()});
        int counted = 0, excluded = 0;
        for (const TRow &r : rows) {
            counted += r.Exclude == 0;
            excluded += r.Exclude == 1;
            if (r.Exclude == 1)
                for (const char *tag : {"[FILTER ±50 mmHg]", "[FILTER ±40 mmHg]", "[FILTER ±30 mmHg]", "[FILTER PP >= 20 mmHg]"})
                    if (r.Remarks.contains(QString::fromUtf8(tag)) && !s.FilterRemark.contains(QString::fromUtf8(tag)))
                        s.FilterRemark += QString::fromUtf8(tag);
            // Excluded readings leave only after their filter tag has been collected above; they
            // add nothing to the parts.
            if (r.Exclude != 0)
                continue;
            // Each counted reading goes into the whole period and into day (1) or night (2), so
            // the night flag must be 0 or 1 to stay inside Parts.
            for (int p : {0, 1 + r.Night}) {
                const int values[5] = {r.Sys, r.Dia, r.Pulse, r.Map, r.Sys - r.Dia};
                ++s.Parts[p].Count;
                for (int q = 0; q < 5; ++q)
                    s.Parts[p].Values[q].Items << values[q];
            }
        }
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 5; ++q)
                s.Parts[p].Values[q].Limit = Limits[p][q];
        // The filter tags in the order the program lists them.
        QString ordered;
        // The first pass collects tags in reading order, without duplicates; this one rebuilds the
        // text in list order, so ±30 found before ±50 still comes out after it.
        for (const char *tag : {"[FILTER ±50 mmHg]", "[FILTER ±40 mmHg]", "[FILTER ±30 mmHg]", "[FILTER PP >= 20 mmHg]"})
            if (s.FilterRemark.contains(QString::fromUtf8(tag)))
                ordered += QString::fromUtf8(tag);
        s.FilterRemark = ordered;
        // For RecordingDay this is 100 * 23 / 24, about 95.8. The guard covers a period with no
        // readings.
        s.ValidRate = counted + excluded < 1 ? 0 : 100.0 * counted / (counted + excluded);

        // Morning surge: the first day reading right after a night reading (else the last reading)
        // starts the day; the two hours from it against the three readings around the lowest
        // night value.
        if (!rows.isEmpty()) {
            QDateTime dayStart = rows.last().When;
            for (int i = 1; i < rows.size(); ++i)
                if (rows[i - 1].Night == 1 && rows[i].Night == 0) {
                    // The exclude flag is not looked at here, so an excluded reading can also
                    // start the day. For RecordingDay it is 07:00 on 7 May, following the 06:30
                    // night reading.
                    dayStart = rows[i].When;
                    break;
                }
            QList<int> morning;
            std::optional<int> nightMin;
            for (const TRow &r : rows) {
                if (r.Exclude == 0 && r.Night == 0 && r.When >= dayStart && r.When <= dayStart.addSecs(7200))
                    morning << r.Sys;
                if (r.Exclude == 0 && r.Night == 1 && (!nightMin || r.Sys < *nightMin))
                    nightMin = r.Sys;
            }
            if (!morning.isEmpty() && nightMin) {
                // When several night readings share the lowest value, the one with the highest id
                // is taken.
                int m = 0;
                for (const TRow &r : rows)
                    if (r.Exclude == 0 && r.Night == 1 && r.Sys == *nightMin)
                        m = std::max(m, r.MeId);
                QList<int> low;
                // Neighbours are found by id, so ids must be consecutive within the period. Day
                // and excluded neighbours drop out, leaving one to three values; the lowest
                // reading itself always qualifies, so the division below is not by zero.
                for (const TRow &r : rows)
                    if (r.Exclude == 0 && r.Night == 1 && r.MeId >= m - 1 && r.MeId <= m + 1)
                        low << r.Sys;
                double a = 0, b = 0;
                for (int v : morning)
                    a += v;
                for (int v : low)
                    b += v;
                // RecordingDay gives (141 + 144) / 2 = 142.5 for the morning. The lowest night
                // value is 104 at 22:00; its earlier neighbour is a day reading, so the low mean
                // is (104 + 106) / 2 = 105 and the surge 37.5.
                s.Mbps = a / morning.size() - b / low.size();
            }
        }
        return s;
    }
};

// Base for tests that need the patient and the data module but not necessarily the frames; the
// derived fixture adds those.
class Abpm2430Test : public FrameHost::FrameHostTest
{
protected:
    void SetUp() override
    {
        FrameHostTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure())
            return;
        // Tests start with the handle on this object; CreateFrames in the derived fixture points
        // it at its own edit frame instead.
        Fra2430EditHandle = &Editor;
        Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, pa_size, weight) "
                            "values (600, '2430-1', 'Sommer', 'Anna', 'W', 168, 61);"));
    }

    // A period of the patient with its readings (me_id from PeId * 1000 + 1 in the given order).
    void AddPeriod(int PeId, const QList<TReading> &Readings, const QString &Start = QStringLiteral("2024-05-06 07:00"),
                   const QString &End = QStringLiteral("2024-05-07 09:00"), const QString &Remarks = QString())
    {
        // Start, End and the remark are filled in by one arg call, so a percent sign with a digit
        // in the remark is not taken for a placeholder.
        QString script = QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, "
                                        "nightstart, remarks) values (%1, 600, '3', '%2', '%3', '2000-01-01 07:00', "
                                        "'2000-01-01 22:00', %4);\n")
                             .arg(PeId)
                             .arg(Start, End, Remarks.isEmpty() ? QStringLiteral("null") : Quoted(Remarks));
        // Period 7 gets ids 7001, 7002 and so on, which leaves room for 1000 readings before they
        // run into those of period 8. In the loop each arg fills the lowest placeholder left, so
        // the calls must follow the numbering. The mean pressure is the diastolic value plus a
        // rounded third of the difference: 120/80 gives 80 + 13 = 93.
        int meId = PeId * 1000;
        for (const TReading &r : Readings)
            script += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, "
                                     "date_time, nightflag, remarks) values (%1, %2, %3, %4, %5, %6, %7, '%8', %9, %10);\n")
                          .arg(++meId)
                          .arg(PeId)
                          .arg(r.Sys)
                          .arg(r.Dia)
                          .arg(r.Dia + int(std::lround((r.Sys - r.Dia) / 3.0)))
                          .arg(r.Pulse)
                          .arg(r.Exclude)
                          .arg(r.When)
                          .arg(r.Night)
                          .arg(r.Remarks.isEmpty() ? QStringLiteral("null") : Quoted(r.Remarks));
        Seed(script);
    }
    // Doubles apostrophes so that text containing one stays a single SQL literal. The copy is
    // needed because replace changes the string it is called on.
    static QString Quoted(const QString &Text) { return QLatin1Char('\'') + QString(Text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

    // The data module on the patient and, when given, the period.
    void Select(int PeId = 0)
    {
        // The queries are opened before anything is located, and the patient is located before the
        // period. A PeId of 0 stops at the patient. A failed assertion ends only this function,
        // not the calling test.
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(600));
        if (PeId) {
            ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(PeId));
        }
    }

    int Count(const QString &Sql) { return Dm->SelectOneInt(Sql); }
    QString One(const QString &Sql) { return Dm->SelectOneString(Sql); }
};

} // namespace Abpm
