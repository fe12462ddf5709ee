// Storing read-outs, merging and the manual-entry lists, checked in a copy of the product database.

#include "DeviceTestUtil.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuComPort.h"
#include "support/ProductDb.h"
#include "support/RI2430Simulator.h"
#include "support/TonaraSimulator.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntDeviceLists.h"

#include <QComboBox>

namespace {

// One row of single_measures flattened for comparison, so a test can state a whole stored read-out
// as a list and check it in one step.
struct TRow
{
    int Sys, Dia, Map, Exclude, Night;
    QString Remark; // "<null>" for NULL
    QString At;     // yyyy-MM-dd HH:mm:ss
    // Comparing two QList<TRow> needs this operator, and it covers every field, so a wrong remark
    // or time fails as surely as a wrong pressure.
    friend bool operator==(const TRow &, const TRow &) = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to show both lists in a
    // failed EXPECT_EQ; without it the rows would print as raw bytes.
    friend void PrintTo(const TRow &R, std::ostream *Os)
    {
        *Os << R.Sys << "/" << R.Dia << " map " << R.Map << " excl " << R.Exclude << " night " << R.Night << " '"
            << R.Remark.toStdString() << "' " << R.At.toStdString();
    }
};

// Fixture with a connected copy of the product database and patient 500, whom the recording host
// reports as current. The code under test writes through db or a transaction of the caller, while
// the helpers below check the result in transactions of their own and so see only what was
// committed.
class DeviceStore : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // GoogleTest runs SetUp for each test, so every test gets its own copy and can insert rows
        // with fixed keys such as 500 or 800 without clashing with another test.
        db.SetDatabase(ProductDb::CopyShipped(QStringLiteral("devices")));
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.Connect();
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name) values (500, '500-B', 'Muster')"));
        host.Patient = 500;
        // A transaction belongs to a connection, so this comes after Connect. The host gets a
        // plain pointer while the fixture keeps ownership.
        def = std::make_unique<TFBTransaction>(db);
        host.Default = def.get();
    }
    void TearDown() override
    {
        // Undo in reverse order: the host must let go of its plain pointer before the transaction
        // is destroyed, and the transaction must end before its connection closes.
        host.Default = nullptr;
        def.reset();
        db.Disconnect();
        DeviceTest::TearDown();
    }

    // Commits at once, because rows left in an open transaction would be invisible to the
    // transactions the tested code and the check helpers use.
    void Exec(const QString &Sql)
    {
        TFBTransaction tr(db);
        TFBStatement st(tr, Sql);
        st.Execute();
        tr.Commit();
    }
    // First column of the first row, or an invalid QVariant if the query returns no row; toInt()
    // then yields 0 and toString() an empty text. The transaction is new on each call, so it sees
    // everything committed up to then.
    QVariant One(const QString &Sql)
    {
        TFBTransaction tr(db);
        TFBStatement st(tr, Sql);
        st.Execute();
        return st.HasRow() ? st.Fields(0).Value() : QVariant();
    }
    // All rows of a period in time order, with me_id deciding between equal times so that the list
    // order is fixed. A NULL remark becomes "<null>", which keeps it apart from an empty one.
    QList<TRow> Rows(int PeID)
    {
        TFBTransaction tr(db);
        TFBStatement st(tr, QStringLiteral("select sys, dia, map, exclude, nightflag, remarks, date_time from "
                                           "single_measures where pe_id = %1 order by date_time, me_id")
                                .arg(PeID));
        QList<TRow> rows;
        st.Open();
        while (st.Next())
            rows.append({st.Fields(0).AsInteger(), st.Fields(1).AsInteger(), st.Fields(2).AsInteger(),
                         st.Fields(3).AsInteger(), st.Fields(4).AsInteger(),
                         st.Fields(5).IsNull() ? QStringLiteral("<null>") : st.Fields(5).AsString(),
                         st.Fields(6).AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        return rows;
    }
    // Column is pasted into the statement as it stands, so it must be the name of a date column of
    // periods. A missing row or a NULL date gives an empty text.
    QString PeriodText(int PeID, const QString &Column)
    {
        return One(QStringLiteral("select %1 from periods where pe_id = %2").arg(Column).arg(PeID))
            .toDateTime()
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    TFBConnection db;
    // Declared after db so that it is destroyed first, even where TearDown did not reset it.
    std::unique_ptr<TFBTransaction> def;
};

// Builds a recorder reading that carries patient number 500, like the fixture's patient. Err,
// Event and IHB default to 0, a normal automatic reading.
TSimReading2430 Rec(int Sys, int Dia, const QString &When, int Err = 0, int Event = 0, int IHB = 0)
{
    TSimReading2430 r;
    r.Sys = Sys;
    r.Dia = Dia;
    r.Err = Err;
    r.Event = Event;
    r.IHB = IHB;
    r.DateTime = QDateTime::fromString(When, QStringLiteral("yyyy-MM-dd HH:mm"));
    r.ID = 500;
    return r;
}

} // namespace

TEST(NightFlag, OneSecondRuleAroundTheStarts)
{
    struct TCase
    {
        int H, M, S;
        bool Night;
    };
    const TDateTime day = EncodeTime(7, 0, 0), night = EncodeTime(22, 0, 0);
    // With day from 07:00 and night from 22:00, 06:59:59 is still night, 07:00:00 is already day,
    // 21:59:59 is still day and 22:00:00 is night.
    for (const TCase &c : {TCase{6, 59, 59, true}, TCase{7, 0, 0, false}, TCase{21, 59, 58, false},
                           TCase{22, 0, 0, true}, TCase{21, 59, 59, false}})
        EXPECT_EQ(IsNightReading(EncodeDateTime(2024, 3, 5, c.H, c.M, c.S), day, night), c.Night)
            << c.H << ":" << c.M << ":" << c.S;
    // Equal starts: every reading is a day reading; a night start before the day start.
    EXPECT_FALSE(IsNightReading(EncodeDateTime(2024, 3, 5, 3, 0, 0), day, day));
    // Here the night runs from 02:00 to 06:00 without crossing midnight: 03:00 falls inside it,
    // 07:00 after it.
    EXPECT_TRUE(IsNightReading(EncodeDateTime(2024, 3, 5, 3, 0, 0), EncodeTime(6, 0, 0), EncodeTime(2, 0, 0)));
    EXPECT_FALSE(IsNightReading(EncodeDateTime(2024, 3, 5, 7, 0, 0), EncodeTime(6, 0, 0), EncodeTime(2, 0, 0)));
    // The results fit diastolic plus a third of the pulse pressure, rounded to nearest: 80 + 51/3
    // = 97 exactly, 80 + 50/3 = 96.67 becomes 97, and 90 + 50/3 = 106.67 becomes 107. Truncation
    // would fail the last two.
    EXPECT_EQ(MeanArterialPressure(131, 80), 97);
    EXPECT_EQ(MeanArterialPressure(130, 80), 97);
    EXPECT_EQ(MeanArterialPressure(140, 90), 107);
}

TEST_F(DeviceStore, RecorderReadOutBecomesOnePeriod)
{
    TRI2430Simulator sim;
    TSimPlan2430 plan;
    plan.ID = 500;
    sim.SetPlan(plan);
    // The times sit on both sides of the 07:00 and 22:00 limits, and the last reading is an error,
    // which matters for the period's end below.
    sim.SetReadings({Rec(131, 80, "2024-03-05 06:59"), Rec(130, 80, "2024-03-05 07:00", 0, 0, 1),
                     Rec(0, 0, "2024-03-05 12:00", 5, 1), Rec(125, 85, "2024-03-05 21:59", 0, 1),
                     Rec(118, 76, "2024-03-05 22:00"), Rec(0, 0, "2024-03-06 06:00", 2)});
    TDevRI2430 dev;
    ReadOut2430(sim, dev);
    ASSERT_EQ(dev.Measures().size(), 6);
    TCond2430 limits;
    limits.StartTime1 = 7;
    limits.StartTime2 = 22;
    dev.SetTimeLimits(limits);

    // The store commits by itself: Rows and One read in other transactions and still find the
    // period.
    const int pe = dev.MeasuresToDB(db);
    ASSERT_GT(pe, 0);
    EXPECT_EQ(host.Refreshed.size(), 1);
    // Error readings are kept as rows, but excluded and with zero pressures. The remark joins the
    // manual start and the error, as in "manual start Error 5"; the blank after "manual start "
    // stays even when nothing follows.
    const QList<TRow> expected = {
        {131, 80, 97, 0, 1, "<null>", "2024-03-05 06:59:00"},
        {130, 80, 97, 0, 0, "Arrhythmie", "2024-03-05 07:00:00"},
        {0, 0, 0, 1, 0, "manual start Error 5", "2024-03-05 12:00:00"},
        {125, 85, 98, 0, 0, "manual start ", "2024-03-05 21:59:00"},
        {118, 76, 90, 0, 1, "<null>", "2024-03-05 22:00:00"},
        {0, 0, 0, 1, 1, "Error 2", "2024-03-06 06:00:00"},
    };
    EXPECT_EQ(Rows(pe), expected);
    EXPECT_EQ(One(QStringLiteral("select pa_id || device from periods where pe_id = %1").arg(pe)).toString(),
              QStringLiteral("5003"));
    // Only error-free readings set the period's limits: the error at 06:00 the next morning is
    // stored but does not move the end past 22:00.
    EXPECT_EQ(PeriodText(pe, QStringLiteral("start_date")), QStringLiteral("2024-03-05 06:59:00"));
    EXPECT_EQ(PeriodText(pe, QStringLiteral("end_date")), QStringLiteral("2024-03-05 22:00:00"));
    EXPECT_EQ(PeriodText(pe, QStringLiteral("daystart")).right(8), QStringLiteral("07:00:00"));
    EXPECT_EQ(PeriodText(pe, QStringLiteral("nightstart")).right(8), QStringLiteral("22:00:00"));

    double daySys, nightSys, dayDia, nightDia;
    // The excluded error rows must not pull the averages down. Day is (130 + 125) / 2 = 127.5 over
    // (80 + 85) / 2 = 82.5, night is (131 + 118) / 2 = 124.5 over (80 + 76) / 2 = 78.
    Get2430DayNightAverages(*def, pe, daySys, nightSys, dayDia, nightDia);
    EXPECT_DOUBLE_EQ(daySys, 127.5);
    EXPECT_DOUBLE_EQ(dayDia, 82.5);
    EXPECT_DOUBLE_EQ(nightSys, 124.5);
    EXPECT_DOUBLE_EQ(nightDia, 78);
}

// With no error-free reading there is no time to take the period's start from, so the current time
// is used; both error rows are stored all the same.
TEST_F(DeviceStore, AllErrorReadOutRunsAtTheTimeOfStoring)
{
    TRI2430Simulator sim;
    sim.SetPlan(TSimPlan2430{1, 500});
    sim.SetReadings({Rec(0, 0, "2024-03-05 10:00", 4), Rec(0, 0, "2024-03-05 10:15", 7)});
    TDevRI2430 dev;
    ReadOut2430(sim, dev);
    const TDateTime before = Now();
    const int pe = dev.MeasuresToDB(db);
    ASSERT_GT(pe, 0);
    const TDateTime start = QDateTimeToDateTime(
        One(QStringLiteral("select start_date from periods where pe_id = %1").arg(pe)).toDateTime());
    // TDateTime counts in days, so 5.0 / 86400 allows five seconds for the store itself and for
    // the rounding of the stored time.
    EXPECT_NEAR(start, before, 5.0 / 86400);
    EXPECT_EQ(Rows(pe).size(), 2);
}

TEST_F(DeviceStore, FailedOrEmptyStoresLeaveNoPeriod)
{
    TRI2430Simulator sim;
    sim.SetPlan(TSimPlan2430{1, 777}); // no such patient: the period cannot be written
    sim.SetReadings({Rec(120, 80, "2024-03-05 10:00")});
    TDevRI2430 dev;
    ReadOut2430(sim, dev);
    const int before = One(QStringLiteral("select count(*) from periods")).toInt();
    // The foreign key refuses the period; the caller gets 0 and the host is told of one database
    // error.
    EXPECT_EQ(dev.MeasuresToDB(db), 0);
    EXPECT_EQ(host.DbErrors, 1);
    // Patient number 0 also gives 0, but without a further error report, so the counter stays at
    // 1.
    dev.SetConditionID(0);
    EXPECT_EQ(dev.MeasuresToDB(db), 0);
    EXPECT_EQ(host.DbErrors, 1);
    EXPECT_EQ(One(QStringLiteral("select count(*) from periods")).toInt(), before);
    // This counts the whole table, so it also relies on the shipped database holding no readings.
    EXPECT_EQ(One(QStringLiteral("select count(*) from single_measures")).toInt(), 0);
}

TEST_F(DeviceStore, FilterRemarkAndChoiceLists)
{
    // Three readings decide what is collected: two excluded ones with a filter mark, one of them
    // behind other text, and one with a mark that is not excluded.
    Exec(QStringLiteral("insert into periods (pe_id, pa_id, device) values (900, 500, '3')"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, date_time, exclude, remarks) values "
                        "(9001, 900, '2024-01-01 10:00', 1, 'x [FILTER PP >= 20 mmHg]')"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, date_time, exclude, remarks) values "
                        "(9002, 900, '2024-01-01 11:00', 1, '[FILTER ±40 mmHg]')"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, date_time, exclude, remarks) values "
                        "(9003, 900, '2024-01-01 12:00', 0, '[FILTER ±50 mmHg]')"));
    QString remark;
    Get2430FilterRemark(*def, 900, remark);
    // The leading "x " is dropped and the ±50 mark is ignored because its reading is not excluded.
    // The ±40 mark comes first although its reading is the later one, so the order does not follow
    // the reading times.
    EXPECT_EQ(remark, QStringLiteral("[FILTER ±40 mmHg][FILTER PP >= 20 mmHg]"));

    QComboBox list;
    list.addItem(QStringLiteral("old"));
    // Filling replaces what the box held: "old" is gone here, and the next call leaves five
    // entries, not seven.
    Fill2430FilterList(&list, true);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("Without"));
    // The filter's number is in the item data and differs from the position: entry 1 carries 4.
    // Code reading the choice must use the data, not the index.
    EXPECT_EQ(list.itemData(1).toInt(), 4);
    Fill2430FilterList(&list, false);
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(list.itemText(2), QStringLiteral("±40 mmHg"));
}

// ---- Tonara --------------------------------------------------------------------------------

namespace {
// A fixed clock for the read-out. Ton gives month, day, hour and minute but no year, so the
// expected rows can name 2024 whenever the test runs.
TDateTime TonaraNow()
{
    return EncodeDateTime(2024, 5, 10, 20, 0, 0);
}

TSimReadingTon Ton(int Sys, int Dia, int Day, int Hour, int Minute, int Err = 0, int IHB = 0)
{
    TSimReadingTon r;
    r.Sys = Sys;
    r.Dia = Dia;
    r.Err = Err;
    r.IHB = IHB;
    r.Month = 5;
    r.Day = Day;
    r.Hour = Hour;
    r.Minute = Minute;
    return r;
}

// Returns void because ASSERT_TRUE needs that. The simulator starts before the port connects to
// its path, and the clock is set before reading begins.
void ReadTonara(TTonaraSimulator &Sim, TDevTonara &Dev)
{
    TTonaraTiming timing = QuickTonaraTiming();
    timing.NowProc = &TonaraNow;
    Dev.SetTiming(timing);
    Sim.Start();
    Dev.SetChannel(std::make_unique<TComPort>())->Connect(Sim.SlavePath(), 4800, 8, paNone, sb2);
    ASSERT_TRUE(Dev.ReadData());
    Sim.Stop();
}
} // namespace

TEST_F(DeviceStore, TonaraReadOutBecomesAMorningAfternoonPeriod)
{
    TTonaraSimulator sim;
    sim.SetModel("KT4430");
    sim.SetReadings({Ton(131, 80, 1, 12, 0), Ton(140, 90, 1, 12, 1, 0, 1), Ton(0, 0, 2, 8, 0, 3)});
    TDevTonara dev;
    ReadTonara(sim, dev);
    const int pe = dev.MeasuresToDB(db);
    ASSERT_GT(pe, 0);
    EXPECT_EQ(host.Refreshed.size(), 1);
    // The noon limit splits morning from afternoon: 12:00 itself still counts as morning, 12:01
    // has the night flag set. The mean of 140/90 is 107, as in the recorder's rows.
    const QList<TRow> expected = {
        {131, 80, 97, 0, 0, "<null>", "2024-05-01 12:00:00"},
        {140, 90, 107, 0, 1, "Arrhythmie", "2024-05-01 12:01:00"},
        {0, 0, 0, 1, 0, "Error 3", "2024-05-02 08:00:00"},
    };
    EXPECT_EQ(Rows(pe), expected);
    EXPECT_EQ(One(QStringLiteral("select pa_id || device from periods where pe_id = %1").arg(pe)).toString(),
              QStringLiteral("500L"));
    EXPECT_EQ(PeriodText(pe, QStringLiteral("nightstart")).right(8), QStringLiteral("12:00:00"));
    // Unlike the recorder's period, this one ends at an error reading, the one of 2 May at 08:00.
    EXPECT_EQ(PeriodText(pe, QStringLiteral("end_date")), QStringLiteral("2024-05-02 08:00:00"));

    // The patient is asked of the host at the time of storing, not at the read-out, so the same
    // measures are now refused.
    host.Patient = 0; // no patient: the period cannot be written
    EXPECT_EQ(dev.MeasuresToDB(db), 0);
    EXPECT_EQ(host.DbErrors, 1);
}

TEST_F(DeviceStore, MergeUpdatesSameTimesAndInsertsTheRestOnce)
{
    // The existing period has its own limits, day from 06:00 and night from 14:00, and these
    // decide the flags of the merged rows.
    Exec(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                        "values (800, 500, 'C', '2024-05-01 09:00', '2024-05-01 10:00', '1899-12-30 06:00', "
                        "'1899-12-30 14:00')"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, date_time, exclude, remarks) values "
                        "(8001, 800, 100, 60, '2024-05-01 09:00', 1, 'kept')"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, date_time) values "
                        "(8002, 800, 101, 61, '2024-05-01 10:00')"));
    TTonaraSimulator sim;
    // Two readings meet the stored times 09:00 and 10:00. The others are new: 05:30 lies before
    // the day start, 13:59 is an error just before the night start, and 14:00 is exactly on it.
    sim.SetReadings({Ton(120, 80, 1, 5, 30), Ton(121, 81, 1, 9, 0, 0, 1), Ton(122, 82, 1, 10, 0), Ton(0, 0, 1, 13, 59, 4),
                     Ton(124, 84, 1, 14, 0)});
    TDevTonara dev;
    ReadTonara(sim, dev);
    ASSERT_TRUE(dev.UpdatePE(db, 800));
    ASSERT_TRUE(dev.UpdatePE(db, 800)); // a second merge changes nothing more
    // A matched row takes the new pressures and mean but keeps its exclusion and remark: 09:00
    // stays excluded with "kept" and gets no arrhythmia remark. 05:30 and 14:00 are flagged as
    // night, 13:59 is not.
    const QList<TRow> expected = {
        {120, 80, 93, 0, 1, "<null>", "2024-05-01 05:30:00"},
        {121, 81, 94, 1, 0, "kept", "2024-05-01 09:00:00"},
        {122, 82, 95, 0, 0, "<null>", "2024-05-01 10:00:00"},
        {0, 0, 0, 1, 0, "Error 4", "2024-05-01 13:59:00"},
        {124, 84, 97, 0, 1, "<null>", "2024-05-01 14:00:00"},
    };
    EXPECT_EQ(Rows(800), expected);
    // The row still has its old me_id, so it was updated in place and not replaced; the arrhythmia
    // shows only in ihb.
    EXPECT_EQ(One(QStringLiteral("select ihb from single_measures where me_id = 8001")).toInt(), 1);
    // The inserted readings widen the period on both sides, from 09:00–10:00 to 05:30–14:00.
    EXPECT_EQ(PeriodText(800, QStringLiteral("start_date")), QStringLiteral("2024-05-01 05:30:00"));
    EXPECT_EQ(PeriodText(800, QStringLiteral("end_date")), QStringLiteral("2024-05-01 14:00:00"));
}

// ---- Manual readings and weights -------------------------------------------------------------

TEST_F(DeviceStore, ManualListsSavedTwiceGiveOneRowEach)
{
    // Two periods with different limits, so that one reading time, 12:30, is night in period 700
    // (from 12:00) and day in period 701 (07:00 to 22:00).
    Exec(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                        "values (700, 500, 'C', '2024-05-02 08:00', '2024-05-02 08:00', '1899-12-30 00:00', "
                        "'1899-12-30 12:00')"));
    Exec(QStringLiteral("insert into periods (pe_id, pa_id, device, daystart, nightstart) "
                        "values (701, 500, '3', '1899-12-30 07:00', '1899-12-30 22:00')"));
    // Neither stored row may appear in the manual list: 7001 is not a manual reading, and 7002 is
    // manual but excluded.
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, date_time, exclude, ismanually) "
                        "values (7001, 700, 150, 95, '2024-05-02 08:00', 0, 0)"));
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, date_time, exclude, ismanually, "
                        "remarks) values (7002, 700, 180, 110, '2024-04-01 08:00', 1, 1, 'excluded')"));

    TMeasTonManList readings(700);
    readings.LoadFromDB();
    EXPECT_EQ(readings.Count(), 0); // the excluded manual reading is not loaded
    // An identifier of 0 marks a new entry. The list keeps this very object, so r can still be
    // changed after Add and shows the identifier given by the save.
    auto *r = new TMeasTonManual(0);
    r->DT = EncodeDateTime(2024, 5, 3, 12, 30, 0);
    r->Sys = 140;
    r->Dia = 90;
    r->Puls = 70;
    r->Rem = QStringLiteral("typed");
    EXPECT_EQ(r->MAP(), 107);
    EXPECT_EQ(r->PP(), 50);
    readings.Add(r);
    TMeasTonManList ri(701);
    auto *same = new TMeasTonManual(0);
    same->DT = r->DT;
    same->Sys = 140;
    same->Dia = 90;
    ri.Add(same);

    TWeightTonManList weights(700);
    auto *w = new TWeightTonManual(0);
    w->DT = EncodeDateTime(2024, 5, 1, 7, 0, 0); // before the period's first reading
    w->Weight = 81.5;
    weights.Add(w);

    for (int pass = 0; pass < 2; ++pass) {
        // The lists save inside the caller's transaction and leave the commit to the caller, so
        // readings and weights are stored together. On the second pass the entries already have
        // identifiers, which turns the inserts into updates.
        TFBTransaction ta(db, TFBIsolation::Snapshot);
        readings.SaveToDB(ta);
        weights.SaveToDB(ta);
        ri.SaveToDB(ta);
        ta.Commit();
        r->Sys = 141; // the second save updates the same row
    }
    EXPECT_GT(r->MeID(), 0);
    EXPECT_GT(w->WeID(), 0);
    // The two rows are the excluded 7002 and the typed reading, which was saved twice but inserted
    // once.
    EXPECT_EQ(One(QStringLiteral("select count(*) from single_measures where pe_id = 700 and ismanually = 1")).toInt(), 2);
    // 141 shows the second save reached the row. The mean stays 107, since 90 + 51/3 = 107 and
    // 140/90 had been rounded up to it.
    EXPECT_EQ(One(QStringLiteral("select sys || '/' || nightflag || '/' || map || '/' || remarks from single_measures "
                                 "where me_id = %1")
                      .arg(r->MeID()))
                  .toString(),
              QStringLiteral("141/1/107/typed"));
    EXPECT_EQ(One(QStringLiteral("select nightflag from single_measures where me_id = %1").arg(same->MeID())).toInt(), 0);
    EXPECT_EQ(One(QStringLiteral("select count(*) from weights where pe_id = 700")).toInt(), 1);
    // The weight of 1 May moves the start and the typed reading of 3 May moves the end, so both
    // kinds of entry widen the period.
    EXPECT_EQ(PeriodText(700, QStringLiteral("start_date")), QStringLiteral("2024-05-01 07:00:00"));
    EXPECT_EQ(PeriodText(700, QStringLiteral("end_date")), QStringLiteral("2024-05-03 12:30:00"));
    // Saving a list leaves alone what it did not load: the excluded reading keeps its values.
    EXPECT_EQ(One(QStringLiteral("select sys || remarks from single_measures where me_id = 7002")).toString(),
              QStringLiteral("180excluded"));

    // Ends the transaction the first load ran on, so that the loads below do not depend on a view
    // of the data from before the saves.
    def->Commit();
    TMeasTonManList again(700);
    again.LoadFromDB();
    ASSERT_EQ(again.Count(), 1);
    auto *loaded = static_cast<TMeasTonManual *>(again.First());
    EXPECT_EQ(loaded->MeID(), r->MeID());
    EXPECT_EQ(loaded->Rem, QStringLiteral("typed"));
    TWeightTonManList weightsAgain(700);
    weightsAgain.LoadFromDB();
    ASSERT_EQ(weightsAgain.Count(), 1);
    // A single weight can be loaded by its identifier alone, without its period or list.
    TWeightTonManual single(w->WeID());
    single.LoadFromDB();
    EXPECT_DOUBLE_EQ(single.Weight, 81.5);
}
