#include "vitalog/devices/BibSpO2.h"

#include "qvu/db/QvuFBStatement.h"
#include "support/CMS50FSimulator.h"
#include "support/ProductDb.h"
#include "RecordingDeviceHost.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QValueAxis>
#include <QLineSeries>

#include <cmath>
#include <ctime>

namespace {

const TDateTime Start = EncodeDateTime(2024, 3, 4, 22, 0, 0);

// A recording: each value given once per second, pulse 60 (0 where the SpO2 is 0).
TO2MeasArray Recording(const QList<QPair<int, int>> &Runs) // (value, seconds)
{
    TO2MeasArray m;
    for (const auto &run : Runs)
        for (int i = 0; i < run.second; ++i) {
            const int s = int(m.size());
            m.push_back({quint8(run.first), quint8(run.first ? 60 : 0), Start + s / 86400.0});
        }
    return m;
}

QByteArray O2Values(const TO2MeasArray &M)
{
    QByteArray o2;
    for (const TO2Meas &m : M)
        o2 += char(m.O2Val);
    return o2;
}

QDateTime At(int Second)
{
    return DateTimeToQDateTime(Start).addSecs(Second);
}

QDateTime ToQ(TDateTime Value)
{
    return DateTimeToQDateTime(Value);
}

// A stored timestamp as a local date-time (the layer hands out the wall clock).
QDateTime Wall(const QVariant &Value)
{
    const QDateTime v = Value.toDateTime();
    return QDateTime(v.date(), v.time());
}

} // namespace

// ---- Statistics and events --------------------------------------------------------------------

TEST(SpO2Statistics, EventsOpenFourBelowTheRunningMeanAndCountFromTenSeconds)
{
    struct Case {
        const char *What;
        QList<QPair<int, int>> Runs;
        int Events;
    } cases[] = {
        {"drop of exactly 4", {{96, 600}, {92, 20}, {96, 60}}, 0},
        {"drop of 5 after 3 values", {{96, 3}, {91, 20}, {96, 60}}, 0},
        {"drop of 5 after 4 values", {{96, 4}, {91, 20}, {96, 60}}, 1},
        {"12-second drop", {{96, 600}, {91, 12}, {96, 60}}, 1},
        {"9-second drop", {{96, 600}, {91, 9}, {96, 60}}, 0},
        {"open at the end", {{96, 600}, {91, 30}}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputeO2Statistics(O2Values(Recording(c.Runs)), Start).Events.size(), size_t(c.Events)) << c.What;

    // The 12-second drop: from the first 91 to the first 96, minimum 91, mean with the end value.
    const TO2Statistics s = ComputeO2Statistics(O2Values(Recording({{96, 600}, {91, 12}, {96, 60}})), Start);
    ASSERT_EQ(s.Events.size(), 1u);
    EXPECT_EQ(ToQ(s.Events[0].StartTime), At(600));
    EXPECT_EQ(ToQ(s.Events[0].EndTime), At(612));
    EXPECT_EQ(s.Events[0].Min, 91);
    EXPECT_DOUBLE_EQ(s.Events[0].Avg, (12 * 91 + 96) / 13.0);
}

TEST(SpO2Statistics, TheLowestValueStartsAgainAfterAnEventTooShortToKeep)
{
    // 85 for 9 seconds is no event; the next event's minimum is its own 91, not 85.
    const TO2Statistics s =
        ComputeO2Statistics(O2Values(Recording({{96, 600}, {85, 9}, {96, 100}, {91, 12}, {96, 60}})), Start);
    ASSERT_EQ(s.Events.size(), 1u);
    EXPECT_EQ(s.Events[0].Min, 91);
    EXPECT_EQ(ToQ(s.Events[0].StartTime), At(709));
    EXPECT_EQ(s.MinAbs, 85);
    EXPECT_EQ(ToQ(*s.MinAbsTime), At(600));
    EXPECT_EQ(s.Count88, 9);
}

TEST(SpO2Statistics, MarkerValuesCountAsMissingLikeZero)
{
    // 127 inside an event neither ends it nor enters a mean; the edge gaps are outside the
    // valid range, the inner ones are artefacts.
    const TO2Statistics s = ComputeO2Statistics(
        O2Values(Recording({{0, 5}, {96, 600}, {91, 5}, {127, 1}, {91, 6}, {0, 2}, {96, 60}, {127, 3}})), Start);
    EXPECT_EQ(s.FirstValid, 5);
    EXPECT_EQ(s.LastValid, 5 + 600 + 12 + 2 + 60 - 1);
    EXPECT_DOUBLE_EQ(s.ArtRate, 100.0 * 3 / (600 + 12 + 2 + 60));
    EXPECT_DOUBLE_EQ(*s.AvgO2, (660 * 96 + 11 * 91) / 671.0);
    ASSERT_EQ(s.Events.size(), 1u);
    EXPECT_EQ(ToQ(s.Events[0].EndTime), At(5 + 600 + 12 + 2));
    EXPECT_DOUBLE_EQ(s.Events[0].Avg, (11 * 91 + 96) / 12.0);

    // Without a value below 100 the lowest value stays 100 and has no time; without any valid
    // value there is no summary but the artefact rate 0.
    const TO2Statistics high = ComputeO2Statistics(QByteArray(50, char(100)), Start);
    EXPECT_EQ(high.MinAbs, 100);
    EXPECT_FALSE(high.MinAbsTime);
    EXPECT_EQ(high.Count88, 0);
    const TO2Statistics none = ComputeO2Statistics(QByteArray("\0\x7f\x7f\0", 4), Start);
    EXPECT_EQ(none.FirstValid, -1);
    EXPECT_EQ(none.ArtRate, 0.0);
    EXPECT_FALSE(none.AvgO2 || none.Count88 || none.MinAbs || none.MinAbsTime);
}

// ---- Storing ---------------------------------------------------------------------------------

class SpO2DbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Db.SetDatabase(ProductDb::CopyShipped(QStringLiteral("spo2")));
        Db.SetUserName(QStringLiteral("SYSDBA"));
        Db.Connect();
        Db.ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name) values (7, '7-B', 'Test')"));
        // The readers' default transaction, as the data module keeps one; the refresh of the
        // period query after a store is counted.
        Default = std::make_unique<TFBTransaction>(Db);
        Host.Default = Default.get();
    }
    void TearDown() override { Host.Default = nullptr; }

    // One row of a query on a fresh read-committed transaction.
    QVariantList Row(const QString &Sql, int PeID)
    {
        TFBTransaction tr(Db);
        TFBStatement st(tr, Sql);
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
        st.Execute();
        QVariantList row;
        for (int i = 0; st.HasRow() && i < st.FieldCount(); ++i)
            row << st.Fields(i).Value();
        return row;
    }
    int Count(const QString &Table, int PeID)
    {
        return Row(QStringLiteral("select count(*) from %1 where pe_id = :pe_id").arg(Table), PeID).value(0).toInt();
    }
    TO2RawData Load(int PeID)
    {
        TFBTransaction tr(Db);
        TO2RawData raw;
        LoadO2RawData(tr, PeID, raw);
        return raw;
    }
    // Events of a period: start second, duration, ev_avg, ev_min.
    QList<QVariantList> Events(int PeID)
    {
        TFBTransaction tr(Db);
        TFBStatement st(tr, QStringLiteral("select start_time, datediff(second, start_time, end_time), ev_avg, ev_min "
                                           "from o2events where pe_id = :pe_id order by start_time"));
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
        QList<QVariantList> rows;
        st.Open();
        while (st.Next())
            rows.append({At(0).secsTo(Wall(st.Fields(0).Value())), st.Fields(1).AsInteger(), st.Fields(2).AsDouble(),
                         st.Fields(3).AsInteger()});
        return rows;
    }

    TFBConnection Db;
    std::unique_ptr<TFBTransaction> Default;
    TRecordingDeviceHost Host;
};

TEST_F(SpO2DbTest, SaveStoresPeriodBlobSummaryAndEvents)
{
    TO2MeasArray m = Recording({{96, 600}, {85, 12}, {96, 100}, {91, 9}, {96, 60}});
    m[700].O2Val = 127; // a marker: stored as 0, counted as missing
    TO2Statistics stats;
    QList<int> progress;
    const int peId = O2SaveRecording(Db, 7, m, &stats, [&](int Pos, int Len) { progress << Pos << Len; });
    EXPECT_GT(peId, 0);
    EXPECT_EQ(progress, QList<int>({0, 781, 781, 781}));

    const QVariantList row = Row(QStringLiteral("select pa_id, device, start_date, end_date, daystart, nightstart, "
                                                "octet_length(o2rawdata), avg_o2, art_rate, count_88, min_abs, "
                                                "min_abs_time from periods where pe_id = :pe_id"),
                                 peId);
    ASSERT_EQ(row.size(), 12);
    EXPECT_EQ(row[0].toInt(), 7);
    EXPECT_EQ(row[1].toString(), QStringLiteral("O"));
    EXPECT_EQ(Wall(row[2]), At(0));
    EXPECT_EQ(Wall(row[3]), At(780));
    EXPECT_EQ(row[4].toDateTime().time(), QTime(8, 0));
    EXPECT_EQ(row[5].toDateTime().time(), QTime(22, 0));
    EXPECT_EQ(row[6].toInt(), 2 * 781);
    EXPECT_NEAR(row[7].toDouble(), (759 * 96 + 12 * 85 + 9 * 91) / 780.0, 1e-6);
    EXPECT_NEAR(row[8].toDouble(), 100.0 / 781, 1e-6);
    EXPECT_EQ(row[9].toInt(), 12);
    EXPECT_EQ(row[10].toInt(), 85);
    EXPECT_EQ(Wall(row[11]), At(600));

    const TO2RawData raw = Load(peId);
    EXPECT_EQ(raw.O2(700), 0);
    EXPECT_EQ(raw.Puls(700), 60);
    EXPECT_EQ(raw.O2(699), 96);
    EXPECT_EQ(raw.LastPulsSecond(), 781);

    // The 12 seconds at 85 are an event, the 9 at 91 are not.
    const QList<QVariantList> events = Events(peId);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0][0].toInt(), 600);
    EXPECT_EQ(events[0][1].toInt(), 12);
    EXPECT_NEAR(events[0][2].toDouble(), (12 * 85 + 96) / 13.0, 1e-6);
    EXPECT_EQ(events[0][3].toInt(), 85);
}

TEST_F(SpO2DbTest, MoreThanADayKeepsTheFirst86400SecondsAndSumsUpAll)
{
    const TO2MeasArray m = Recording({{96, 89000}, {80, 1000}});
    const int peId = O2SaveRecording(Db, 7, m);
    const QVariantList row =
        Row(QStringLiteral("select octet_length(o2rawdata), end_date, count_88 from periods where pe_id = :pe_id"), peId);
    EXPECT_EQ(row[0].toInt(), O2RawDataSize);
    EXPECT_EQ(Wall(row[1]), At(89999));
    EXPECT_EQ(row[2].toInt(), 1000);
}

TEST_F(SpO2DbTest, NoValidSampleStoresNullSummaryAndAFailureStoresNothing)
{
    const int peId = O2SaveRecording(Db, 7, Recording({{127, 30}}));
    const QVariantList row = Row(
        QStringLiteral("select avg_o2, art_rate, count_88, min_abs, min_abs_time from periods where pe_id = :pe_id"), peId);
    ASSERT_EQ(row.size(), 5);
    EXPECT_FALSE(row[0].isValid());
    EXPECT_EQ(row[1].toDouble(), 0.0);
    EXPECT_FALSE(row[2].isValid() || row[3].isValid() || row[4].isValid());

    // An unknown patient: the period insert fails and nothing is left behind.
    const TO2MeasArray m = Recording({{96, 600}, {85, 12}, {96, 60}});
    EXPECT_THROW(O2SaveRecording(Db, 99, m), EFBError);
    TFBTransaction tr(Db);
    TFBStatement st(tr, QStringLiteral("select count(*) from periods where pa_id = 99"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsInteger(), 0);
    EXPECT_THROW(O2SaveRecording(Db, 7, TO2MeasArray()), EDatabaseError);
}

TEST_F(SpO2DbTest, RecomputeAfterACutKeepsTheEventsBeforeItAndGivesTheStatisticsOfTheCutRecording)
{
    const TO2MeasArray m = Recording({{96, 600}, {85, 12}, {96, 300}, {88, 15}, {96, 60}});
    const int peId = O2SaveRecording(Db, 7, m);
    ASSERT_EQ(Events(peId).size(), 2);
    // Both events carry a remark.
    {
        TFBTransaction tr(Db);
        TFBStatement st(tr, QStringLiteral("update o2events set remarks = 'Husten ' || ev_id where pe_id = :pe_id"));
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(peId);
        st.Execute();
        tr.Commit();
    }
    const QString firstEvent = QStringLiteral("select ev_id, remarks from o2events where pe_id = :pe_id order by start_time");
    const QVariantList untouched = Row(firstEvent, peId);

    // Cut from second 800 on, as the raw-data dialog does.
    TO2RawData raw = Load(peId);
    TO2RawData cut;
    for (int s = 0; s < 800; ++s)
        cut.Set(s, raw.O2(s), raw.Puls(s));
    {
        TFBTransaction tr(Db, TFBIsolation::Snapshot);
        const TO2Statistics stats = RecalcO2Events(tr, peId, cut);
        UpdateO2Period(peId, cut, tr, stats);
        tr.Commit();
    }
    const QString summary = QStringLiteral("select octet_length(o2rawdata), end_date, avg_o2, art_rate, count_88, "
                                           "min_abs, min_abs_time from periods where pe_id = :pe_id");
    const QVariantList after = Row(summary, peId);
    EXPECT_EQ(after[0].toInt(), 1600);
    EXPECT_EQ(Wall(after[1]), At(799));
    const QList<QVariantList> events = Events(peId);
    ASSERT_EQ(events.size(), 1);
    // The event before the cut is the same row with its remark.
    EXPECT_EQ(Row(firstEvent, peId), untouched);

    // The same recording saved as it is now has the same summary and events.
    const int again = O2SaveRecording(Db, 7, TO2MeasArray(m.begin(), m.begin() + 800));
    const QVariantList fresh = Row(summary, again);
    for (int i = 2; i < after.size(); ++i)
        EXPECT_EQ(after[i], fresh[i]) << i;
    EXPECT_EQ(Events(again), events);
}

TEST_F(SpO2DbTest, WritesTrimTheBlobToTheLastPulseSecond)
{
    const int peId = O2SaveRecording(Db, 7, Recording({{96, 4000}}));
    TO2RawData raw = Load(peId);
    for (int s = 3600; s < 4000; ++s)
        raw.Set(s, 96, 0); // pulse values end at second 3600 (counting from 1)
    {
        TFBTransaction tr(Db, TFBIsolation::Snapshot);
        UpdateO2Period(peId, raw, tr, RecalcO2Events(tr, peId, raw));
        tr.Commit();
    }
    QVariantList row = Row(QStringLiteral("select octet_length(o2rawdata), end_date from periods where pe_id = :pe_id"), peId);
    EXPECT_EQ(row[0].toInt(), 7200);
    EXPECT_EQ(Wall(row[1]), At(3599));

    raw.Set(1799, 96, 0);
    for (int s = 1800; s < 3600; ++s)
        raw.Set(s, 0, 0);
    {
        TFBTransaction tr(Db, TFBIsolation::Snapshot);
        SaveO2RawData(peId, raw, tr);
        tr.Commit();
    }
    EXPECT_EQ(Row(QStringLiteral("select octet_length(o2rawdata) from periods where pe_id = :pe_id"), peId)[0].toInt(), 3598);

    // The time range runs from the first to the last second with a pulse value.
    TO2RawData gaps;
    gaps.Set(29, 96, 60);
    gaps.Set(99, 96, 60);
    TDateTime first, last;
    GetO2RawDataTimeRange(gaps, Start, first, last);
    EXPECT_EQ(ToQ(first), At(29));
    EXPECT_EQ(ToQ(last), At(99));
    GetO2RawDataTimeRange(TO2RawData(), Start, first, last);
    EXPECT_EQ(ToQ(first), At(-1));
    EXPECT_EQ(ToQ(last), At(-1));
    // By period, on the default transaction.
    GetO2RawDataTimeRange(peId, Start, first, last);
    EXPECT_EQ(ToQ(first), At(0));
    EXPECT_EQ(ToQ(last), At(1798));
}

TEST_F(SpO2DbTest, LoadTakesAtMostADayOfALongerBlob)
{
    const int peId = O2SaveRecording(Db, 7, Recording({{96, 10}}));
    {
        TFBTransaction tr(Db);
        TFBStatement st(tr, QStringLiteral("update periods set o2rawdata = :raw where pe_id = :pe_id"));
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(peId);
        st.ParamByName(QStringLiteral("raw")).SetAsBytes(QByteArray(O2RawDataSize + 100, char(90)));
        st.Execute();
        tr.Commit();
    }
    const TO2RawData raw = Load(peId);
    EXPECT_EQ(raw.Bytes().size(), O2RawDataSize);
    EXPECT_EQ(raw.LastPulsSecond(), O2MaxSeconds);
    EXPECT_EQ(Load(peId + 1000).LastPulsSecond(), 0); // no such period: all zero
}

TEST_F(SpO2DbTest, ReadOutFromTheRecorderIsStoredAsAPeriod)
{
    QList<TCMS50FSimulator::TSample> samples;
    for (int i = 0; i < 900; ++i)
        samples.append({quint8(i >= 600 && i < 612 ? 85 : 96), 70});
    TCMS50FSimulator sim;
    sim.SetRecording(At(0), samples);
    sim.Start();
    TDevCMS50F dev;
    TCMS50FTiming t;
    t.SilenceEnd = 200;
    dev.SetTiming(t);
    dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
    ASSERT_EQ(ToQ(dev.AskForStartTime()), At(0));
    dev.AskForStorageData();
    ASSERT_EQ(dev.Measures().size(), 900u);
    const int peId = dev.SaveToDB(Db, 7);
    EXPECT_EQ(Host.Refreshed, QList<TDevicePeriodQuery>{DmQrySpO2Periods});
    EXPECT_EQ(dev.StartIndex(), 0);
    EXPECT_EQ(dev.EndIndex(), 899);
    EXPECT_EQ(Load(peId).LastPulsSecond(), 900);
    EXPECT_EQ(Events(peId).size(), 1);
    TFBTransaction tr(Db);
    const QList<TO2EventBar> bars = LoadO2EventBars(tr, peId);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(ToQ(bars[0].Start), At(600));
    EXPECT_EQ(ToQ(bars[0].End), At(612));
}

TEST_F(SpO2DbTest, ChartFillersDrawCurvesLimitLineAndEventBars)
{
    // Two pieces (a gap at second 700), one event from 600 to 612.
    TO2MeasArray m = Recording({{96, 600}, {85, 12}, {96, 88}, {0, 1}, {96, 99}});
    const int peId = O2SaveRecording(Db, 7, m);

    QChart crtO2, crtPuls;
    auto *x = new QDateTimeAxis;
    auto *y = new QValueAxis;
    crtO2.addAxis(x, Qt::AlignBottom);
    crtO2.addAxis(y, Qt::AlignLeft);
    TLinkList o2List, pulsList;
    QList<QPair<TO2EventBar, QPointF>> clicks;
    FillSpO2Charts(o2List, pulsList, peId, [&](const TO2EventBar &Bar, const QPointF &P) { clicks.append({Bar, P}); },
                   &crtPuls, &crtO2, Start);
    ASSERT_EQ(o2List.Count(), 2);
    ASSERT_EQ(pulsList.Count(), 2);
    EXPECT_EQ(crtPuls.series().size(), 2);
    ASSERT_EQ(crtO2.series().size(), 4); // two pieces, the limit line, one event bar
    auto *piece = static_cast<QLineSeries *>(crtO2.series()[0]);
    EXPECT_EQ(piece->pen().color(), clO2Curve);
    EXPECT_EQ(piece->attachedAxes().size(), 2);

    auto *limit = static_cast<QLineSeries *>(crtO2.series()[2]);
    EXPECT_EQ(limit->name(), QStringLiteral("SpO2 Limit      :  88"));
    ASSERT_EQ(limit->count(), 2);
    EXPECT_EQ(limit->at(0), QPointF(O2ChartX(Start) + 1000, 88));
    EXPECT_EQ(limit->at(1), QPointF(O2ChartX(Start) + 800000, 88));

    auto *bar = static_cast<QLineSeries *>(crtO2.series()[3]);
    EXPECT_EQ(bar->property("Tag").toInt(), O2EventBarTag);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->at(0), QPointF(O2ChartX(Start) + 600000, O2EventBarY));
    EXPECT_EQ(bar->at(1), QPointF(O2ChartX(Start) + 612000, O2EventBarY));
    emit bar->clicked(QPointF(O2ChartX(Start) + 605000, 61));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(ToQ(clicks[0].first.End), At(612));

    // Averaged: block means of 5 seconds (the block with the gap still has values); nothing
    // for period 0.
    QChart avgO2, avgPuls;
    TLinkList a, b;
    FillSpO2ChartsAveraged(5, a, b, peId, nullptr, &avgPuls, &avgO2, Start);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(static_cast<TO2Serie *>(a.First())->Serie()->count(), 160);
    FillSpO2ChartsAveraged(5, a, b, 0, nullptr, &avgPuls, &avgO2, Start);
    EXPECT_EQ(a.Count(), 1);

    // The 24-hour view: hidden unless SpO2 is the chosen series; the tagged form in purple.
    QChart day;
    TLinkList dayList;
    AddO2Series(dayList, peId, &day, 0, Start);
    ASSERT_EQ(day.series().size(), 3);
    for (QAbstractSeries *s : day.series())
        EXPECT_FALSE(s->isVisible());
    AddO2SeriesTagged(dayList, peId, &day, 1, Start);
    auto *tagged = static_cast<TO2Serie *>(dayList.Last())->Serie();
    EXPECT_TRUE(tagged->isVisible());
    EXPECT_EQ(tagged->property("Tag").toInt(), -1);
    EXPECT_EQ(tagged->pen().width(), 1);
    EXPECT_EQ(tagged->pen().color(), clO2TaggedCurve);
}

// ---- Chart curves --------------------------------------------------------------------------------

TEST(SpO2Curves, PerSecondPointsBreakAtGaps)
{
    TO2RawData raw;
    for (int s : {0, 1, 2, 5, 6})
        raw.Set(s, quint8(90 + s), quint8(60 + s));
    const TO2Curve o2 = O2Curve(raw, o2cO2, Start);
    ASSERT_EQ(o2.Pieces.size(), 2);
    EXPECT_EQ(o2.Pieces[0].size(), 3);
    EXPECT_EQ(o2.Pieces[1].size(), 2);
    // Second k is drawn at the base time + (k + 1) seconds.
    EXPECT_EQ(o2.Pieces[0][0], QPointF(O2ChartX(Start) + 1000, 90));
    EXPECT_EQ(o2.Pieces[1][1], QPointF(O2ChartX(Start) + 7000, 96));
    EXPECT_EQ(O2Curve(raw, o2cPuls, Start).Pieces[1][1].y(), 66);
    EXPECT_EQ(ToQ(O2ChartDateTime(o2.Pieces[1][1].x())), At(7));
}

// Runs with the local time zone set to Zone (TZ), the earlier one afterwards.
struct TLocalZone
{
    explicit TLocalZone(const char *Zone) : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        qputenv("TZ", Zone);
        tzset();
    }
    ~TLocalZone()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }
    bool FHad;
    QByteArray FOld;
};

TEST(SpO2Curves, CurveBarsAndClicksShareOneTimeBaseWhenTheClocksChange)
{
    TLocalZone berlin("Europe/Berlin");
    // Nights across 2023-03-26 02:00 (one hour less) and 2023-10-29 03:00 (one hour more);
    // a night without a change for comparison.
    for (const TDateTime base : {EncodeDateTime(2023, 3, 25, 23, 0, 0), EncodeDateTime(2023, 10, 28, 23, 0, 0),
                                 EncodeDateTime(2023, 6, 10, 23, 0, 0)}) {
        SCOPED_TRACE(ToQ(base).toString(Qt::ISODate).toStdString());
        ASSERT_EQ(ToQ(base).toString(QStringLiteral("HH:mm")), "23:00");
        // 96 for five hours, then 85 for 20 seconds: one event well after the change.
        constexpr int eventAt = 5 * 3600;
        QByteArray o2(eventAt, char(96));
        o2 += QByteArray(20, char(85)) + QByteArray(600, char(96));
        const TO2Statistics stats = ComputeO2Statistics(o2, base);
        ASSERT_EQ(stats.Events.size(), 1u);
        ASSERT_EQ(stats.Events[0].StartIndex, eventAt);
        TO2RawData raw;
        for (int s = 0; s < o2.size(); ++s)
            raw.Set(s, quint8(o2.at(s)), 60);

        // The curve: second k at the base + (k + 1) seconds.
        const TO2Curve curve = O2Curve(raw, o2cO2, base);
        ASSERT_EQ(curve.Pieces.size(), 1);
        const QPointF atEvent = curve.Pieces[0][eventAt - 1]; // second eventAt - 1
        EXPECT_EQ(atEvent.y(), 96);
        EXPECT_EQ(curve.Pieces[0][eventAt].y(), 85);

        // The bar starts where the curve's sample eventAt - 1 is drawn (eventAt seconds after
        // the base), however the local clock jumped in between.
        QChart chart;
        QList<QPair<TO2EventBar, QPointF>> clicks;
        AddO2EventBars(&chart, {{stats.Events[0].StartTime, stats.Events[0].EndTime}}, base, true,
                       [&](const TO2EventBar &Bar, const QPointF &P) { clicks.append({Bar, P}); });
        ASSERT_EQ(chart.series().size(), 1);
        auto *bar = static_cast<QLineSeries *>(chart.series()[0]);
        EXPECT_EQ(bar->at(0).x(), atEvent.x());
        EXPECT_EQ(bar->at(1).x() - bar->at(0).x(), 20000.0);

        // A click converts back on the same base: the bar's start and the curve's seconds.
        emit bar->clicked(QPointF(atEvent.x() + 5000, O2EventBarY));
        ASSERT_EQ(clicks.size(), 1);
        const TO2TimeBase time(base);
        EXPECT_NEAR(time.DateTime(clicks[0].second.x()), stats.Events[0].StartTime + 5 / 86400.0, 1e-9);
        EXPECT_NEAR(time.DateTime(curve.Pieces[0][0].x()), base + 1 / 86400.0, 1e-9);
        EXPECT_EQ(time.X(base), O2ChartX(base));
    }
}

TEST(SpO2Curves, BlockMeansOfSevenSecondsRoundHalfToEven)
{
    TO2RawData raw;
    for (int s = 0; s < O2MaxSeconds; ++s)
        raw.Set(s, 96, 60);
    // Block 1: 90 and 91 -> 90.5 -> 90; block 2: 91 and 92 -> 91.5 -> 92; block 3: 93, 93, 94 -> 93.3 -> 93.
    for (int s = 0; s < 7; ++s)
        raw.Set(s, 0, 0);
    raw.Set(0, 90, 60);
    raw.Set(1, 91, 60);
    for (int s = 7; s < 14; ++s)
        raw.Set(s, 0, 0);
    raw.Set(7, 91, 60);
    raw.Set(8, 92, 60);
    raw.Set(14, 93, 60);
    raw.Set(15, 93, 60);
    raw.Set(16, 94, 60);
    for (int s = 17; s < 21; ++s)
        raw.Set(s, 0, 0);
    // Block 5 (seconds 28..34) has no value: a gap.
    for (int s = 28; s < 35; ++s)
        raw.Set(s, 0, 0);

    EXPECT_EQ(O2BlockMean(raw, o2cO2, 1, 7), 90);
    EXPECT_EQ(O2BlockMean(raw, o2cO2, 2, 7), 92);
    EXPECT_EQ(O2BlockMean(raw, o2cO2, 3, 7), 93);
    EXPECT_EQ(O2BlockMean(raw, o2cO2, 5, 7), 0);

    const TO2Curve curve = O2Curve(raw, o2cO2, Start, 7);
    ASSERT_EQ(curve.Pieces.size(), 2);
    EXPECT_EQ(curve.PointCount(), 86400 / 7 - 1); // 12342 blocks, one of them empty
    EXPECT_EQ(curve.Pieces[0].size(), 4);
    EXPECT_EQ(curve.Pieces[0][0], QPointF(O2ChartX(Start) + 7000, 90));
    // The last block ends at second 86393: the last 6 seconds are not drawn.
    EXPECT_EQ(curve.Pieces[1].last().x(), O2ChartX(Start) + 12342 * 7000.0);
}

TEST(SpO2Curves, PiecesBecomeLineSeriesFilledAtOnce)
{
    TO2RawData raw;
    for (int s = 0; s < 100; ++s)
        if (s % 40 != 39)
            raw.Set(s, 95, 60);
    QChart chart;
    TLinkList list;
    AddO2Curve(list, &chart, O2Curve(raw, o2cO2, Start), Qt::blue, 2, -1);
    ASSERT_EQ(list.Count(), 3);
    ASSERT_EQ(chart.series().size(), 3);
    auto *first = static_cast<TO2Serie *>(list.First())->Serie();
    EXPECT_EQ(first->count(), 39);
    EXPECT_EQ(first->pen().width(), 2);
    EXPECT_EQ(first->property("Tag").toInt(), -1);
    EXPECT_EQ(first->chart(), &chart);
    // The chart owns the series; clearing the list leaves them.
    list.Clear();
    EXPECT_EQ(chart.series().size(), 3);
}

TEST(SpO2Curves, AdditionalSeriesCodes)
{
    using A = TO2AdditionalSeries;
    struct Case {
        const char *Code;
        A Value;
    } cases[] = {{"PUL", A::asPuls}, {"O2", A::asO2},     {"NON", A::asNone},
                 {"pul", A::asPuls}, {"non", A::asPuls}, {"", A::asPuls}};
    for (const Case &c : cases)
        EXPECT_EQ(O2AddSeriesFromCode(QString::fromLatin1(c.Code)), c.Value) << c.Code;
    for (A v : {A::asPuls, A::asO2, A::asNone})
        EXPECT_EQ(O2AddSeriesFromCode(O2AddSeriesCode(v)), v);

    QComboBox list;
    FillO2AddSeriesList(&list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(1), QStringLiteral("SpO2"));
    EXPECT_EQ(list.itemData(2).toInt(), 2);
}
