// The device units in the running program: read-outs from the simulators stored through the
// main data module, started on a copy of the shipped database as the program starts it (its
// connection, current patient, default transaction, period queries, texts and database-error
// messages).

#include "DeviceTestUtil.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuUdp.h"
#include "support/CMS50FSimulator.h"
#include "support/ProductDb.h"
#include "support/RI2430Simulator.h"
#include "support/TonaraSimulator.h"
#include "support/UdpListener.h"
#include "support/VitalogStart.h"
#include "vitalog/core/FrmPressStartKey.h"
#include "vitalog/devices/BibCMS50F.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/UntDMDeviceHost.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace VitalogTest;

namespace {

// The message of a foreign-key violation (HandleFBException, English).
const QString ForeignKeyText = QStringLiteral("Record could not be entered or deleted correctly. Probably wrong "
                                              "connection to help table. (Foreign key violation)");

// A monitor reading of 2 May with pulse 64.
TSimReadingTon TonReading(int Sys, int Dia, int Hour, int Minute = 0)
{
    TSimReadingTon r;
    r.Sys = Sys;
    r.Dia = Dia;
    r.Puls = 64;
    r.Month = 5;
    r.Day = 2;
    r.Hour = Hour;
    r.Minute = Minute;
    return r;
}

const TDateTime Now = EncodeDateTime(2024, 5, 10, 12, 0, 0);
TDateTime FixedNow()
{
    return Now;
}

} // namespace

// The program's start on a copy of the shipped database in local mode, English, the shared
// queries open (as the main window opens them) and the patient 500 current.
class DeviceOnDataModule : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        SetUdpTracePortOverride(udp.Port());
        UseEnglish();
        Dm = StartOnShippedCopy(QStringLiteral("devices-dm"));
        ASSERT_TRUE(Dm);
        ASSERT_TRUE(Boxes().isEmpty());
        Dm->Connection().ExecuteImmediate(
            QStringLiteral("insert into patients (pa_id, pa_no, name) values (500, '500', 'Muster')"));
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 500));
    }
    void TearDown() override
    {
        SetUdpTracePortOverride(0);
        VitalogStart::TearDown();
    }

    int Count(const QString &Sql) { return Dm->SelectOneInt(Sql); }

    TDMMain *Dm = nullptr;
    TUdpListener udp;
};

TEST_F(DeviceOnDataModule, RecorderReadOutEndsInThePeriodQueryAndAFailedStoreIsReported)
{
    TRI2430Simulator sim;
    TSimPlan2430 plan;
    plan.ID = 500;
    sim.SetPlan(plan);
    QList<TSimReading2430> readings;
    for (const char *at : {"2024-03-05 21:30", "2024-03-05 23:00", "2024-03-06 07:30"}) {
        TSimReading2430 r;
        r.DateTime = QDateTime::fromString(QLatin1String(at), QStringLiteral("yyyy-MM-dd HH:mm"));
        r.ID = 500;
        readings.append(r);
    }
    readings[1].Event = Event2430Manual;
    sim.SetReadings(readings);
    TDevRI2430 dev;
    ReadOut2430(sim, dev);
    ASSERT_EQ(dev.Measures().size(), 3);
    TCond2430 limits;
    limits.StartTime1 = 7;
    limits.StartTime2 = 22;
    dev.SetTimeLimits(limits);

    // Stored on the data module's connection; its query of RI-2430 periods shows the period.
    const int pe = dev.MeasuresToDB();
    ASSERT_GT(pe, 0);
    EXPECT_TRUE(Boxes().isEmpty());
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(pe));
    EXPECT_EQ(Dm->Qry2430Periods->FieldByName(QStringLiteral("PE.DEVICE")).AsString(), QStringLiteral("3"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from single_measures where pe_id = %1").arg(pe)), 3);
    // The remark of the manual start is the data module's text.
    EXPECT_EQ(Dm->SelectOneString(
                  QStringLiteral("select remarks from single_measures where pe_id = %1 and nightflag = 1 and "
                                 "remarks is not null")
                      .arg(pe)),
              QStringLiteral("manual start "));

    // A plan of a patient that does not exist: the foreign key refuses the period, the data
    // module's message is shown, nothing is left and no period identifier comes back.
    const int periods = Count(QStringLiteral("select count(*) from periods"));
    const int rows = Dm->Qry2430Periods->RecordCount();
    dev.SetConditionID(99999);
    EXPECT_EQ(dev.MeasuresToDB(), 0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Lf(Boxes()[0].Text), ForeignKeyText);
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONWARNING));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from periods")), periods);
    EXPECT_EQ(Dm->Qry2430Periods->RecordCount(), rows);
}

TEST_F(DeviceOnDataModule, MonitorReadOutBecomesAPeriodOfTheCurrentPatient)
{
    TTonaraSimulator sim;
    sim.SetReadings({TonReading(130, 85, 8), TonReading(130, 85, 13), TonReading(130, 85, 19)});
    sim.Start();
    TDevTonara dev;
    TTonaraTiming timing;
    timing.NowProc = &FixedNow;
    dev.SetTiming(timing);
    dev.SetChannel(std::make_unique<TComPort>())->Connect(sim.SlavePath(), 4800, 8, paNone, sb2);
    ASSERT_TRUE(dev.ReadData());
    sim.Stop();
    ASSERT_EQ(dev.Measures().size(), 3);

    // The data module's current patient gets the period; its Tonara period query shows it.
    const int pe = dev.MeasuresToDB();
    ASSERT_GT(pe, 0);
    EXPECT_TRUE(Boxes().isEmpty());
    ASSERT_TRUE(Dm->QryTonaraPeriods->LocateKey(pe));
    EXPECT_EQ(Dm->QryTonaraPeriods->FieldByName(QStringLiteral("PE.PA_ID")).AsInteger(), 500);

    // A manual reading saved in a transaction of the caller on the data module's connection is
    // loaded on its default transaction.
    {
        TMeasTonManList list(pe);
        auto *e = new TMeasTonManual(0);
        e->DT = EncodeDateTime(2024, 5, 2, 12, 30, 0);
        e->Sys = 140;
        e->Dia = 90;
        list.Add(e);
        TFBTransaction ta(Dm->Connection(), TFBIsolation::Snapshot);
        list.SaveToDB(ta);
        ta.Commit();
    }
    TMeasTonManList loaded(pe);
    loaded.LoadFromDB();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(static_cast<TMeasTonManual *>(loaded.At(0))->Sys, 140);

    // Without a current patient the period has no owner: refused, reported, 0.
    const int periods = Count(QStringLiteral("select count(*) from periods"));
    Dm->QryPatients->Close();
    EXPECT_EQ(dev.MeasuresToDB(), 0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Lf(Boxes()[0].Text), ForeignKeyText);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from periods")), periods);
}

TEST_F(DeviceOnDataModule, OximeterRecordingEndsInThePeriodQueryAndErrorsReachTheCaller)
{
    const QDateTime start(QDate(2024, 5, 2), QTime(22, 0));
    QList<TCMS50FSimulator::TSample> samples;
    for (int i = 0; i < 300; ++i)
        samples.append({quint8(i >= 100 && i < 112 ? 85 : 96), 70});
    TCMS50FSimulator sim;
    sim.SetRecording(start, samples);
    sim.Start();
    TDevCMS50F dev;
    TCMS50FTiming t;
    t.SilenceEnd = 200;
    dev.SetTiming(t);
    dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
    ASSERT_GT(dev.AskForStartTime(), 10);
    dev.AskForStorageData();
    sim.Stop();
    ASSERT_EQ(dev.Measures().size(), 300u);

    const int pe = dev.SaveToDB(500);
    ASSERT_GT(pe, 0);
    ASSERT_TRUE(Dm->QrySpO2Periods->LocateKey(pe));
    EXPECT_EQ(Dm->QrySpO2Periods->FieldByName(QStringLiteral("PE.COUNT_88")).AsInteger(), 12);
    TO2RawData raw;
    LoadO2RawData(pe, raw); // on the data module's default transaction
    EXPECT_EQ(raw.LastPulsSecond(), 300);

    // A database error reaches the caller, who reports it; nothing is stored.
    const int periods = Count(QStringLiteral("select count(*) from periods"));
    EXPECT_THROW(dev.SaveToDB(99999), EFBError);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from periods")), periods);
}

TEST_F(DeviceOnDataModule, TextsAndTransferWindowFollowTheDataModulesLanguage)
{
    // The program's translation module stays English; the data module switches to German.
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    EXPECT_EQ(DeviceText("IDS_78"), QStringLiteral(" Sekunden"));
    EXPECT_EQ(DeviceText("strStr45"), QStringLiteral("Ohne"));
    TFrmPressStartKey window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Datenübertragung"));
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    EXPECT_EQ(window.LblPress->text(), QStringLiteral("Please press the START/STOP button on the measuring device"));
    EXPECT_EQ(DeviceText("IDS_84"), QStringLiteral("manual start "));
}

// The program's host shows the "Transfer Data" window during a read-out: the count-down gives
// way to "Reading data..." once data flows, and its Cancel button ends the read-out.
TEST_F(DeviceOnDataModule, TransferWindowShowsTheReadOutAndCancelsIt)
{
    TTonaraSimulator sim;
    QList<TSimReadingTon> many;
    for (int i = 0; i < 20; ++i)
        many.append(TonReading(120 + i, 80, 8, i));
    sim.SetReadings(many);
    sim.SetRecordDelay(40);
    sim.Start();
    TDevTonara dev;
    dev.SetChannel(std::make_unique<TComPort>())->Connect(sim.SlavePath(), 4800, 8, paNone, sb2);
    auto &host = static_cast<TDMDeviceHost &>(DeviceHost());
    const int busy = BusyCount();
    int busyDuring = 0;
    QTimer::singleShot(200, [&] {
        TFrmPressStartKey *window = host.TransferWindow();
        ASSERT_NE(window, nullptr);
        busyDuring = BusyCount();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->LblReading->isVisibleTo(window));
        EXPECT_TRUE(window->LblPress->isVisibleTo(window));
        EXPECT_FALSE(window->LblWithin->isVisibleTo(window));
        window->BtnCancel->click();
    });
    EXPECT_FALSE(dev.ReadData());
    sim.Stop();
    EXPECT_TRUE(dev.Measures().isEmpty());
    EXPECT_EQ(busyDuring, busy + 1);
    EXPECT_EQ(BusyCount(), busy);
    EXPECT_EQ(host.TransferWindow(), nullptr);
    EXPECT_FALSE(dev.Channel()->Connected());
}
