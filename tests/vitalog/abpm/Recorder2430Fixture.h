#pragma once

// The recorder commands' fixture: the period-dialog fixture (patient 501 "Huber, Anna"
// current, a second patient 502 "Meier, Max" born 1 March 1960), the RI-2430 simulator on a pty
// as the configured port, the program's device object made from the per-user settings, the
// recording device host (boxes answered from a script, pauses that last until the simulator has
// answered), and counting change handlers on the data module's patient and period sources.

#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/PeriodDialogTest.h"
#include "support/RI2430Simulator.h"
#include "vitalog/abpm/Unt2430Settings.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/DeviceTestUtil.h"
#include "vitalog/devices/UntDeviceObjects.h"

#include <QApplication>
#include <QDateTime>

class Recorder2430Test : public PeriodDialogTest
{
protected:
    static constexpr int OtherPaID = 502;

    void SetUp() override
    {
        PeriodDialogTest::SetUp();
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, date_of_birth) values (%1, '78-B', 'Meier', "
                            "'Max', '1960-03-01')")
                 .arg(OtherPaID));
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(PaID));
        host.OnPause = [this](int) { sim.WaitUntilIdle(); };
        host.RefreshPeriods = true;
        Dm->SrcPatients->SetOnDataChange([this](TFBDataSource *) { ++patientChanges; });
        Dm->Src2430Periods->SetOnDataChange([this](TFBDataSource *) {
            ++periodChanges;
            periodAtChange = Dm->Qry2430Periods->HasRow() ? Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger() : 0;
        });
        TSimPlan2430 plan;
        plan.ID = PaID;
        sim.SetPlan(plan);
        sim.SetClock(QDateTime(QDate(2024, 5, 7), QTime(9, 30)));
        sim.SetReadoutHead("50PC");
        Settings(QStringLiteral("2430Port"), sim.SlavePath());
        sim.Start();
    }
    void TearDown() override
    {
        Dm->SrcPatients->SetOnDataChange({});
        Dm->Src2430Periods->SetOnDataChange({});
        Dev2430.reset();
        sim.Stop();
        ImportPaID = 0;
        ImportPatient = TImportPatient();
        qunsetenv("QVU_SERIAL_PORTS");
        PeriodDialogTest::TearDown();
    }

    // A per-user entry of section Interface; the device object made anew from the entries.
    void Settings(const QString &Key, const QVariant &Value)
    {
        const QString entry = QStringLiteral("Interface\r") + Key;
        if (Value.typeId() == QMetaType::Bool)
            AppRegSettings()->WrBoolean(entry, Value.toBool());
        else
            AppRegSettings()->WrString(entry, Value.toString());
        CreateDev2430();
        Dev2430->SetTiming(Quick2430Timing());
    }

    static TSimReading2430 Reading(const QString &When, int Sys = 130, int Dia = 80, int Event = 0)
    {
        TSimReading2430 r;
        r.Sys = Sys;
        r.Dia = Dia;
        r.Puls = 70;
        r.Event = Event;
        r.DateTime = QDateTime::fromString(When, QStringLiteral("yyyy-MM-dd HH:mm"));
        return r;
    }
    // Three readings: a day reading, one at the night start and one after midnight; DaysLater
    // moves them (another recording: an equal one is stored again only after a question).
    void ThreeReadings(int DaysLater = 0)
    {
        QList<TSimReading2430> r = {Reading("2024-05-06 09:00", 140, 90), Reading("2024-05-06 22:00", 120, 75),
                                    Reading("2024-05-07 03:00", 110, 70)};
        for (TSimReading2430 &m : r)
            m.DateTime = m.DateTime.addDays(DaysLater);
        sim.SetReadings(r);
    }

    // Answers the programming dialog once it is the modal window (the activity window comes first).
    static void AnswerSettings(const std::function<void(TFrmRI2430Settings *)> &Answer, int Tries = 200)
    {
        AnswerModal([Answer, Tries](QWidget *W) {
            auto *f = qobject_cast<TFrmRI2430Settings *>(W);
            if (f)
                Answer(f);
            else if (Tries > 0)
                AnswerSettings(Answer, Tries - 1);
            else
                FAIL() << "the programming dialog did not open";
        });
    }

    // The boxes the host showed, "heading|detail" each.
    QStringList HostBoxes() const
    {
        QStringList r;
        for (const auto &b : host.Boxes)
            r.append(b.Text2.isEmpty() ? b.Text : b.Text + QLatin1Char('|') + b.Text2);
        return r;
    }

    // The command numbers the recorder received, in order.
    QList<int> Commands() const
    {
        QList<int> r;
        for (const QByteArray &c : sim.Commands())
            r.append(c.mid(4, 2).toInt());
        return r;
    }

    TRI2430Simulator sim;
    TRecordingDeviceHost host;
    int patientChanges = 0;
    int periodChanges = 0;
    int periodAtChange = 0;
};
