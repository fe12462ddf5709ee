// The monitor read-out of the self-measurement application through the Tonara simulator: the
// question new period or merge, what is written, and how the period list follows.

#include "TonaraFixture.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/UiTestHelpers.h"
#include "qvu/core/QvuStrings.h"
#include "support/FakeFtdi.h"
#include "support/ProductDb.h"
#include "support/TonaraSimulator.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/DeviceTestUtil.h"
#include "vitalog/devices/ReadoutCancel.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/selfmeasure/UntAskInsertOrUpdate.h"
#include "vitalog/selfmeasure/UntTonaraReadout.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

TDateTime FixedNow = 0;
TDateTime TheFixedNow()
{
    return FixedNow;
}

// A reading "MM-dd hh:mm" as the monitor stores it (no year, no seconds).
TSimReadingTon At(const char *When, int Sys = 130, int Dia = 85, int Err = 0, int IHB = 0)
{
    const QStringList p = QString::fromLatin1(When).split(QRegularExpression(QStringLiteral("[- :]")));
    return {Sys, Dia, 66, Err, IHB, p.at(0).toInt(), p.at(1).toInt(), p.at(2).toInt(), p.at(3).toInt()};
}

class TonaraReadout : public Tonara::TonaraTest
{
protected:
    void SetUp() override
    {
        TonaraTest::SetUp();
        if (HasFatalFailure())
            return;
        AddFixture();
        host.Patient = 610;
        host.RefreshPeriods = true;
        FixedNow = EncodeDateTime(2025, 4, 10, 12, 0, 0);
        sim.Start();
        UseSerialPort(sim.SlavePath());
        Select(50);
        Dm->SrcTonaraPeriods->SetOnDataChange([this](TFBDataSource *) {
            ++periodChanges;
            const bool row = Dm->QryTonaraPeriods->HasRow();
            periodAtChange = row ? Dm->QryTonaraPeriods->FieldByName("PE_ID").AsInteger() : 0;
            endAtChange = row ? Dm->QryTonaraPeriods->FieldByName("END_DATE").AsQDateTime() : QDateTime();
            readingsAtChange = Dm->QryTonaraMeasures->RecordCount();
        });
    }
    void TearDown() override
    {
        if (Dm)
            Dm->SrcTonaraPeriods->SetOnDataChange({});
        DevTonara.reset();
        sim.Stop();
        ImportPaID = 0;
        ImportPatient = TImportPatient();
        TonaraTest::TearDown();
    }

    // The settings name the port (serial, or the automatic USB search) and the device object
    // is made anew from them, as the settings dialog does.
    void UseSerialPort(const QString &Port)
    {
        AppRegSettings()->WrBoolean(QStringLiteral("Interface\rTonaraAutoUSB"), false);
        AppRegSettings()->WrString(QStringLiteral("Interface\rTonaraPort"), Port);
        NewDevice();
    }
    void UseUsbSearch()
    {
        AppRegSettings()->WrBoolean(QStringLiteral("Interface\rTonaraAutoUSB"), true);
        NewDevice();
    }
    void NewDevice()
    {
        CreateDevTonara();
        TTonaraTiming timing = QuickTonaraTiming();
        timing.NowProc = &TheFixedNow;
        DevTonara->SetTiming(timing);
    }

    // Answers the question where the readings go: Period 0 "New period", else "Add to period"
    // with that period chosen; Cancel when Cancel is set. Records what the dialog offered.
    void Answer(int Period, bool Cancel = false)
    {
        AnswerModal([this, Period, Cancel](QWidget *W) {
            auto *d = qobject_cast<TFrmAskInsertOrUpdate *>(W);
            ASSERT_NE(d, nullptr);
            offered.clear();
            for (int i = 0; i < d->CmbPeriods->count(); ++i)
                offered << d->CmbPeriods->itemText(i);
            preselected = d->CmbPeriods->currentData().toInt();
            insertChecked = d->RdbInsert->isChecked();
            listEnabled = d->CmbPeriods->isEnabled();
            if (Cancel) {
                d->BtnCancel->click();
                return;
            }
            if (Period != 0) {
                d->RdbUpdate->click();
                d->CmbPeriods->setCurrentIndex(d->CmbPeriods->findData(Period));
            }
            d->BtnOK->click();
        });
    }

    // The rows of a period: "yyyy-MM-dd hh:mm sys/dia n<night> x<exclude> remark", by time.
    QStringList Rows(int PeId)
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select date_time, sys, dia, nightflag, exclude, remarks from single_measures "
                                           "where pe_id = :pe order by date_time, me_id"));
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.Open();
        QStringList r;
        while (st.Next())
            r << QStringLiteral("%1 %2/%3 n%4 x%5 %6")
                     .arg(st.Fields(0).AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                     .arg(st.Fields(1).AsInteger())
                     .arg(st.Fields(2).AsInteger())
                     .arg(st.Fields(3).AsInteger())
                     .arg(st.Fields(4).AsInteger())
                     .arg(st.Fields(5).AsString())
                     .trimmed();
        return r;
    }
    QString Scalar(const QString &Sql)
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, Sql);
        st.Execute();
        return st.HasRow() && !st.Fields(0).IsNull() ? st.Fields(0).AsString() : QString();
    }
    int Periods() { return Scalar(QStringLiteral("select count(*) from periods")).toInt(); }
    int CurrentPeriod() { return Dm->QryTonaraPeriods->FieldByName("PE_ID").AsInteger(); }
    QStringList HostBoxes() const
    {
        QStringList r;
        for (const auto &b : host.Boxes)
            r << (b.Text2.isEmpty() ? b.Text : b.Text + QLatin1Char('|') + b.Text2);
        return r;
    }

    TTonaraSimulator sim;
    TRecordingDeviceHost host;
    int periodChanges = 0;
    int periodAtChange = 0;
    QDateTime endAtChange; // the current period's end and readings as the handler saw them
    int readingsAtChange = -1;
    QStringList offered;
    int preselected = -1;
    bool insertChecked = false;
    bool listEnabled = true;
};

} // namespace

// Readings that repeat stored ones replace their values and keep their exclusion and remark;
// the others come in once each. The merge goes into the current period: it is re-read in place
// (its end moved, its readings refreshed), then the period list's handler runs once, so the
// pages it redraws see the new state.
TEST_F(TonaraReadout, MergeIntoTheCurrentPeriodKeepsExclusionAndRemark)
{
    Exec(QStringLiteral("update single_measures set remarks = 'nach Kaffee' where pe_id = 50 and date_time = '2025-03-05 08:00:00'"));
    Dm->QryTonaraMeasures->Refresh();
    const int before = Dm->QryTonaraMeasures->RecordCount();
    ImportPaID = 610;
    sim.SetReadings({At("03-01 07:15", 141, 91), At("03-05 08:00", 150, 95, 0, 1), At("04-02 19:30", 133, 84),
                     At("04-03 07:00", 0, 0, 3)});
    Answer(50);
    EXPECT_EQ(TransferTonaraData(nullptr), 50);
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(periodChanges, 1);
    EXPECT_EQ(periodAtChange, 50);
    EXPECT_EQ(endAtChange, QDateTime(QDate(2025, 4, 3), QTime(7, 0)));
    EXPECT_EQ(readingsAtChange, before + 2);
    // The current period was offered and preselected, "New period" checked and the list off.
    EXPECT_EQ(preselected, 50);
    EXPECT_TRUE(insertChecked);
    EXPECT_FALSE(listEnabled);

    const QStringList rows = Rows(50);
    EXPECT_TRUE(rows.contains("2025-03-05 08:00 150/95 n0 x1 nach Kaffee")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("2025-03-01 07:15 141/91 n0 x0")) << rows.join('\n').toStdString();
    // Merged readings get no "Arrhythmie"; the error reading comes in excluded.
    EXPECT_EQ(rows.filter("2025-04-02 19:30").size(), 1);
    EXPECT_TRUE(rows.contains("2025-04-02 19:30 133/84 n1 x0")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("2025-04-03 07:00 0/0 n0 x1 Error 3")) << rows.join('\n').toStdString();
    EXPECT_EQ(rows.size(), Tonara::Period50().size() + 2);
    // The same readings once more change nothing; the pages are drawn once more all the same.
    Answer(50);
    EXPECT_EQ(TransferTonaraData(nullptr), 50);
    EXPECT_EQ(Rows(50), rows);
    EXPECT_EQ(periodChanges, 2);

    // In place: the current row shows the new end, the readings list the new rows.
    EXPECT_EQ(CurrentPeriod(), 50);
    EXPECT_EQ(Dm->QryTonaraPeriods->FieldByName("END_DATE").AsQDateTime(), QDateTime(QDate(2025, 4, 3), QTime(7, 0)));
    EXPECT_EQ(Dm->QryTonaraMeasures->RecordCount(), before + 2);
    EXPECT_EQ(ImportPatient.LastPEID, 50);
    EXPECT_TRUE(Dm->SrcTonaraPeriods->OnDataChange()) << "the handler is back";

    // The database file as isql-fb reads it.
    Dm->Connection().Disconnect();
    const QString out = ProductDb::Isql(LocalDatabasePath(),
                                        QStringLiteral("set list on;\nselect sys, dia, exclude, remarks from single_measures "
                                                       "where pe_id = 50 and date_time = '2025-03-05 08:00:00';\n"
                                                       "select count(*) as n from single_measures where pe_id = 50;\n"));
    const QString flat = out.simplified();
    EXPECT_TRUE(flat.contains("SYS 150 DIA 95 EXCLUDE 1")) << out.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("N %1").arg(rows.size()))) << out.toStdString();
}

// The morning/afternoon split of merged readings follows the period's own starts (06:00/14:00).
TEST_F(TonaraReadout, MergeSplitsByThePeriodsStarts)
{
    Exec(QStringLiteral("update periods set daystart = '2000-01-01 06:00', nightstart = '2000-01-01 14:00' where pe_id = 51"));
    sim.SetReadings({At("04-05 05:30"), At("04-05 06:00"), At("04-05 13:59"), At("04-05 14:00")});
    Answer(51);
    EXPECT_EQ(TransferTonaraData(nullptr), 51);
    EXPECT_EQ(Rows(51).filter("2025-04-05"), (QStringList{"2025-04-05 05:30 130/85 n1 x0", "2025-04-05 06:00 130/85 n0 x0",
                                                          "2025-04-05 13:59 130/85 n0 x0", "2025-04-05 14:00 130/85 n1 x0"}));
    // Another period than the current one: selected, and the list's handler ran once there.
    EXPECT_EQ(CurrentPeriod(), 51);
    EXPECT_EQ(periodChanges, 1);
    EXPECT_EQ(periodAtChange, 51);
    EXPECT_EQ(Scalar("select end_date from periods where pe_id = 51").left(16), "2025-04-05 14:00");
}

// The monitor stamps to the minute: two readings of one minute are both kept, as a new period
// and merged; a stored reading of that minute takes the first one's values (its exclusion and
// remark stay) and the second comes in. Merging the same read-out again stores nothing twice.
TEST_F(TonaraReadout, ReadingsOfOneMinuteAreAllKept)
{
    sim.SetReadings({At("04-10 08:00", 120, 80), At("04-10 08:00", 140, 90), At("04-10 08:01", 125, 82)});
    const QStringList pair = {"2025-04-10 08:00 120/80 n0 x0", "2025-04-10 08:00 140/90 n0 x0",
                              "2025-04-10 08:01 125/82 n0 x0"};
    Answer(0);
    const int peId = TransferTonaraData(nullptr);
    ASSERT_GT(peId, 0);
    EXPECT_EQ(Rows(peId), pair);

    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, remarks, date_time, "
                        "nightflag) values (50900, 50, 111, 71, 84, 60, 1, 0, 'Manschette lose', '2025-04-10 08:00', 0)"));
    const struct
    {
        int Period;
        QStringList Expected;
    } cases[] = {
        {51, pair},
        {50, {"2025-04-10 08:00 120/80 n0 x1 Manschette lose", "2025-04-10 08:00 140/90 n0 x0", "2025-04-10 08:01 125/82 n0 x0"}},
    };
    for (const auto &c : cases) {
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(QStringLiteral("period %1, merge %2").arg(c.Period).arg(pass).toStdString());
            Answer(c.Period);
            EXPECT_EQ(TransferTonaraData(nullptr), c.Period);
            QStringList rows = Rows(c.Period).filter("2025-04-10");
            rows.sort(); // the stored reading's me_id is not the generator's
            EXPECT_EQ(rows, c.Expected);
        }
    }
    EXPECT_EQ(Rows(peId), pair);
}

// A record whose check value is off is skipped, and after the read-out the user is told how
// many were; the others are stored.
TEST_F(TonaraReadout, DamagedRecordsAreSkippedAndCounted)
{
    sim.SetReadings({At("04-07 08:00", 121, 81), At("04-07 09:00", 122, 82), At("04-07 10:00", 123, 83),
                     At("04-07 11:00", 124, 84)});
    sim.SetBadChecks({1, 3});
    Answer(0);
    const int peId = TransferTonaraData(nullptr);
    ASSERT_GT(peId, 0);
    EXPECT_EQ(Rows(peId), (QStringList{"2025-04-07 08:00 121/81 n0 x0", "2025-04-07 10:00 123/83 n0 x0"}));
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(HostBoxes(), QStringList{"kalemo PC3|Damaged records skipped: 2. Their readings were not read out."});
    EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONWARNING));

    // Every record damaged: said, then that there is nothing to store.
    host.Boxes.clear();
    sim.SetBadChecks({0, 1, 2, 3});
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    EXPECT_EQ(HostBoxes(), (QStringList{"kalemo PC3|Damaged records skipped: 4. Their readings were not read out.",
                                        "kalemo PC3|No data available. "}));
    EXPECT_EQ(Periods(), 4);
}

// A new period over the USB cable (the fake driver carries the bytes to the simulator at 4800
// baud): device letter of the model, 00:00/12:00, 12:00 a morning reading, error and irregular
// heartbeat in the remark; it is selected with one run of the handler. LastPEID stays for
// another import patient.
TEST_F(TonaraReadout, NewPeriodOverTheUsbCable)
{
    ASSERT_TRUE(FakeFtdi::Available());
    FakeFtdi::Reset();
    FakeFtdi::AddDevice(QStringLiteral("FT0815"), sim.SlavePath());
    UseUsbSearch();
    ImportPaID = 4711;
    sim.SetModel("KT4430");
    sim.SetReadings({At("03-05 08:00", 210, 120), At("04-07 12:00", 140, 90), At("04-07 12:01", 141, 91),
                     At("04-08 07:00", 0, 0, 3), At("04-08 07:05", 150, 100, 0, 1)});
    Answer(0);
    const int peId = TransferTonaraData(nullptr);
    ASSERT_GT(peId, 0);
    ASSERT_TRUE(peId < 50 || peId > 52) << peId;
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_TRUE(FakeFtdi::CallLog().contains("FT_OpenEx(FT0815)")) << FakeFtdi::CallLog().toStdString();
    EXPECT_TRUE(FakeFtdi::CallLog().contains("FT_SetBaudRate(4800)")) << FakeFtdi::CallLog().toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select device || ' ' || pa_id || ' ' || start_date || ' ' || end_date from periods "
                                    "where pe_id = %1").arg(peId)).replace(".0000", ""),
              "L 610 2025-03-05 08:00:00 2025-04-08 07:05:00");
    EXPECT_EQ(Scalar(QStringLiteral("select extract(hour from daystart) || ':' || extract(hour from nightstart) from periods "
                                    "where pe_id = %1").arg(peId)),
              "0:12");
    // The duplicate of period 50's reading forms part of the new period all the same.
    EXPECT_EQ(Rows(peId), (QStringList{"2025-03-05 08:00 210/120 n0 x0", "2025-04-07 12:00 140/90 n0 x0",
                                       "2025-04-07 12:01 141/91 n1 x0", "2025-04-08 07:00 0/0 n0 x1 Error 3",
                                       "2025-04-08 07:05 150/100 n0 x0 Arrhythmie"}));
    EXPECT_EQ(CurrentPeriod(), peId);
    EXPECT_EQ(periodChanges, 1);
    EXPECT_EQ(periodAtChange, peId);
    EXPECT_EQ(ImportPatient.LastPEID, 0);
}

// The list offers "none" and the C/U/L periods (never "S"); with an "S" period current, "none"
// is preselected. "Add to period" without a period is refused and the dialog stays; Cancel
// writes nothing.
TEST_F(TonaraReadout, QuestionOffersThePeriodsAndRefusesAMergeWithoutOne)
{
    AddPeriod(53, QStringLiteral("S"), {{QStringLiteral("2025-02-01 08:00:00")}});
    Exec(QStringLiteral("update periods set start_date = '2025-02-01 08:00', end_date = '2025-02-01 08:00' where pe_id = 53"));
    Select(53);
    periodChanges = 0;
    sim.SetReadings({At("04-07 08:00")});
    bool stayedOpen = false;
    AnswerModal([this, &stayedOpen](QWidget *W) {
        auto *d = qobject_cast<TFrmAskInsertOrUpdate *>(W);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->CmbPeriods->count(); ++i)
            offered << d->CmbPeriods->itemText(i);
        preselected = d->CmbPeriods->currentData().toInt();
        d->RdbUpdate->click();
        EXPECT_TRUE(d->CmbPeriods->isEnabled());
        d->RdbInsert->click();
        EXPECT_FALSE(d->CmbPeriods->isEnabled());
        d->RdbUpdate->click();
        d->CmbPeriods->setCurrentIndex(0);
        EXPECT_TRUE(d->grab().save(Screenshots() + QStringLiteral("FrmAskInsertOrUpdate.png")));
        d->BtnOK->click();
        stayedOpen = d->isVisible();
        d->BtnCancel->click();
    });
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(preselected, 0);
    const QString range = FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2025, 3, 1)) + QStringLiteral(" - ")
                          + FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2025, 4, 1));
    EXPECT_EQ(offered, (QStringList{"none", range + " tonara PC", range + " kalemo PC3"}));
    const QList<VitalogTest::TBox> &boxes = VitalogTest::Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).Text, "Save measurements");
    EXPECT_EQ(boxes.at(0).Text2, "Please select period. ");
    EXPECT_EQ(boxes.at(0).Flags, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(Periods(), 4);
    EXPECT_EQ(Rows(53).size(), 1);
    EXPECT_EQ(CurrentPeriod(), 53);
    EXPECT_EQ(periodChanges, 0);
}

// A write the database refuses: it is rolled back and reported; nothing is selected, LastPEID
// stays, the handler is back. Both kinds of write.
TEST_F(TonaraReadout, FailedWriteMovesNothing)
{
    Exec(QStringLiteral("alter table single_measures add constraint ck_readout_test check (sys <> 199)"));
    ImportPaID = 610;
    sim.SetReadings({At("04-07 08:00"), At("04-07 09:00", 199, 90)});
    for (int target : {0, 51}) {
        SCOPED_TRACE(target);
        host.DbErrors = 0;
        Answer(target);
        EXPECT_EQ(TransferTonaraData(nullptr), 0);
        EXPECT_EQ(host.DbErrors, 1);
        EXPECT_EQ(Periods(), 3);
        EXPECT_TRUE(Rows(51).filter("2025-04-07").isEmpty());
        EXPECT_EQ(CurrentPeriod(), 50);
        EXPECT_EQ(periodChanges, 0);
        EXPECT_EQ(ImportPatient.LastPEID, 0);
        EXPECT_TRUE(Dm->SrcTonaraPeriods->OnDataChange());
    }
}

// Cancel in the "Transfer Data" window while the records flow ends the read-out: nothing is
// asked, written or told, and what the monitor went on sending is not taken into its next
// read-out, which stores every record.
TEST_F(TonaraReadout, CancelInTheTransferWindowWritesNothingAndKeepsTheMonitorUsable)
{
    QList<TSimReadingTon> readings;
    for (int i = 0; i < 20; ++i)
        readings << TSimReadingTon{130 + i, 85, 66, 0, 0, 4, 1 + i / 4, 7 + i % 4, 0};
    sim.SetReadings(readings);
    sim.SetRecordDelay(50); // a second of records
    host.RealTransferWindow = true;
    const TCancelledReadout r = RunCancelledReadout(CancelInTransferWindow([this] { return host.TransferWindow(); }),
                                                    [] { return TransferTonaraData(nullptr); });
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(r.Title, "Transfer Data");
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(Periods(), 3);
    EXPECT_EQ(periodChanges, 0);
    EXPECT_EQ(host.TransferWindow(), nullptr);
    EXPECT_EQ(host.Busy, 0);

    ASSERT_TRUE(sim.WaitUntilIdle());
    sim.SetRecordDelay(0);
    Answer(0);
    const int peId = TransferTonaraData(nullptr);
    ASSERT_GT(peId, 0) << HostBoxes().join(';').toStdString();
    EXPECT_EQ(Rows(peId).size(), 20);
    EXPECT_EQ(HostBoxes(), QStringList());
}

// What ends the command before any question: no interface, a silent monitor, a port that does
// not open, the cancelled START/STOP wait.
TEST_F(TonaraReadout, NoPortNoDataAndCancelWriteNothing)
{
    FakeFtdi::Reset();
    UseUsbSearch(); // no cable attached
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    UseSerialPort(QStringLiteral(" "));
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    UseSerialPort(sim.SlavePath());
    sim.SetSilent(true);
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    sim.SetSilent(false);
    UseSerialPort(QStringLiteral("/dev/nonexistent-tonara"));
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    EXPECT_EQ(HostBoxes().mid(0, 3), (QStringList{"Interface|No interface is defined. See <Settings>.",
                                                  "Interface|No interface is defined. See <Settings>.",
                                                  "tonara PC|No data available. "}));
    ASSERT_EQ(host.Boxes.size(), 4);
    EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONERROR));
    EXPECT_EQ(host.Boxes.at(2).Flags, unsigned(MB_ICONINFORMATION));
    EXPECT_TRUE(host.Boxes.at(3).Text.contains("nonexistent-tonara")) << host.Boxes.at(3).Text.toStdString();
    UseSerialPort(sim.SlavePath());
    sim.SetReadings({At("04-07 08:00")});
    sim.SetButtonDelay(2000);
    host.CancelTransfer = [] { return true; };
    EXPECT_EQ(TransferTonaraData(nullptr), 0);
    EXPECT_EQ(host.Boxes.size(), 4);
    EXPECT_EQ(Periods(), 3);
    EXPECT_EQ(periodChanges, 0);
    EXPECT_EQ(ImportPatient.LastPEID, 0);
}
