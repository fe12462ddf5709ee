// The recorder's read-out with its patient assignment, and the question for a connected
// recorder's patient, through the RI-2430 simulator and the real data module.

#include "Recorder2430Fixture.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "support/FakeFtdi.h"
#include "support/ProductDb.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/abpm/Unt2430AfterMeas.h"
#include "vitalog/abpm/Unt2430Readout.h"
#include "vitalog/core/FrmPatientByListOrDev.h"
#include "vitalog/core/FrmSelectPatient.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/ReadoutCancel.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace {

class Readout2430 : public Recorder2430Test
{
protected:
    // Answers the after-transfer dialog: "Yes", "No", Escape or the title bar's close.
    enum TAfter { afYes, afNo, afEscape, afClose };
    void AnswerAfterMeas(TAfter Answer)
    {
        AnswerModal([this, Answer](QWidget *W) {
            auto *f = qobject_cast<TFrm2430AfterMeas *>(W);
            ASSERT_NE(f, nullptr);
            afterStarts = f->LblDayStart->text() + QLatin1Char('/') + f->LblNightStart->text();
            Screenshot(f, QStringLiteral("Frm2430AfterMeas"));
            switch (Answer) {
            case afYes: f->BtnYes->click(); break;
            case afNo: f->BntNo->click(); break;
            case afEscape: QTest::keyClick(f, Qt::Key_Escape); break;
            case afClose: f->close(); break;
            }
        });
    }

    // The stored periods: "pa_id device daystart-nightstart readings nightflags".
    QStringList Periods()
    {
        QStringList r;
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select pe_id, pa_id, device, daystart, nightstart from periods order by pe_id"));
        TFBStatement flags(tr, QStringLiteral("select nightflag from single_measures where pe_id = :pe order by date_time"));
        st.Open();
        while (st.Next()) {
            QString nights;
            flags.ParamByName("pe").SetAsInteger(st.Fields(0).AsInteger());
            flags.Open();
            while (flags.Next())
                nights += QString::number(flags.Fields(0).AsInteger());
            r.append(QStringLiteral("%1 %2 %3-%4 %5")
                         .arg(st.Fields(1).AsInteger())
                         .arg(st.Fields(2).AsString())
                         .arg(FormatDateTime(QStringLiteral("hh:nn"), st.Fields(3).AsDateTime()),
                              FormatDateTime(QStringLiteral("hh:nn"), st.Fields(4).AsDateTime()), nights));
        }
        return r;
    }
    int LastPeriod() { return Value("select max(pe_id) from periods").toInt(); }
    int CurrentPa() { return Dm->QryPatients->FieldByName("PA_ID").AsInteger(); }

    QString afterStarts;
};

} // namespace

TEST_F(Readout2430, CurrentPatientStoresWithoutQuestionAndMovesTheViewsOnce)
{
    ThreeReadings();
    ImportPaID = PaID;
    AnswerAfterMeas(afNo);
    const int peId = Transfer2430Data(nullptr);
    ASSERT_GT(peId, 0);
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(afterStarts, "07:00/22:00");
    EXPECT_EQ(Periods(), QStringList{"501 3 07:00-22:00 011"});
    EXPECT_EQ(peId, LastPeriod());
    // One run of each handler, the period handler on the new period, and the lists stay there.
    EXPECT_EQ(periodChanges, 1);
    EXPECT_EQ(periodAtChange, peId);
    EXPECT_EQ(patientChanges, 1);
    EXPECT_EQ(Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger(), peId);
    EXPECT_EQ(ImportPatient.LastPEID, peId);
    // Plan, pause, readings; the memory is kept ("No").
    EXPECT_EQ(Commands(), (QList<int>{16, 17}));
    EXPECT_FALSE(sim.MemoryCleared());
    EXPECT_EQ(host.Busy, 0);
    EXPECT_GT(host.PassCalls, 2);
    EXPECT_TRUE(host.Pauses.contains(250));
}

TEST_F(Readout2430, OtherPatientIsNamedAndOkStoresThere)
{
    ThreeReadings();
    TSimPlan2430 plan = sim.Plan();
    plan.ID = OtherPaID;
    sim.SetPlan(plan);
    ImportPaID = PaID; // the import patient is another one: its last period stays
    host.BoxAnswer = -1;
    AnswerAfterMeas(afNo);
    const int peId = Transfer2430Data(nullptr);
    ASSERT_GT(peId, 0);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes.at(0).Text, "Attention: Patient has changed");
    EXPECT_EQ(host.Boxes.at(0).Text2, "Data will be assigned to this patient: <Meier, Max * 01.03.1960>");
    EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONWARNING));
    EXPECT_EQ(Periods(), QStringList{"502 3 07:00-22:00 011"});
    EXPECT_EQ(CurrentPa(), OtherPaID);
    EXPECT_EQ(patientChanges, 1);
    EXPECT_EQ(ImportPatient.LastPEID, 0);
}

// The patient's line without first name or date of birth, and Cancel (third button or the box
// closed) stores nothing and leaves the recorder as it was.
TEST_F(Readout2430, PatientQuestionTextsAndCancel)
{
    ThreeReadings();
    const struct
    {
        const char *Prename;
        const char *Birth;
        int Answer;
        const char *Shown;
    } cases[] = {
        {"'Max'", "'1960-03-01'", -3, "Meier, Max * 01.03.1960"},
        {"null", "null", -3, "Meier"},
        {"''", "'1900-04-09'", 0, "Meier"},       // date value 100: no date
        {"'Max'", "'1900-04-10'", -3, "Meier, Max * 10.04.1900"},
    };
    TSimPlan2430 plan = sim.Plan();
    plan.ID = OtherPaID;
    sim.SetPlan(plan);
    for (const auto &c : cases) {
        Exec(QStringLiteral("update patients set prename = %1, date_of_birth = %2 where pa_id = %3")
                 .arg(QLatin1String(c.Prename), QLatin1String(c.Birth))
                 .arg(OtherPaID));
        host.Boxes.clear();
        host.BoxAnswer = c.Answer;
        EXPECT_EQ(Transfer2430Data(nullptr), 0);
        ASSERT_EQ(host.Boxes.size(), 1);
        EXPECT_EQ(host.Boxes.at(0).Text2, QStringLiteral("Data will be assigned to this patient: <%1>").arg(QLatin1String(c.Shown)));
    }
    EXPECT_EQ(Periods(), QStringList());
    EXPECT_EQ(CurrentPa(), PaID);
    EXPECT_FALSE(sim.MemoryCleared());
    EXPECT_EQ(sim.DataFrames().size(), 0);
}

// An identifier no patient has opens the list at once; "Other patient" opens it on the
// recorder's patient. The chosen patient gets the period.
TEST_F(Readout2430, ListChoosesThePatient)
{
    for (const qint64 recorderId : {qint64(4711), qint64(OtherPaID)}) {
        ThreeReadings(recorderId == OtherPaID ? 1 : 0);
        TSimPlan2430 plan = sim.Plan();
        plan.ID = recorderId;
        sim.SetPlan(plan);
        host.Boxes.clear();
        host.BoxAnswer = -2;
        int preselected = -1;
        AnswerModal([&](QWidget *W) {
            auto *f = qobject_cast<TFrmSelectPatient *>(W);
            ASSERT_NE(f, nullptr);
            preselected = f->PaID();
            ASSERT_TRUE(f->QryPa->LocateKey(PaID));
            AnswerAfterMeas(afNo);
            f->BtnOKClick();
        });
        ASSERT_GT(Transfer2430Data(nullptr), 0);
        EXPECT_EQ(preselected, recorderId == OtherPaID ? OtherPaID : 0);
        EXPECT_EQ(host.Boxes.size(), recorderId == OtherPaID ? 1 : 0);
    }
    EXPECT_EQ(Periods(), (QStringList{"501 3 07:00-22:00 011", "501 3 07:00-22:00 011"}));
}

// A recorder identifier that is no pa_id (none, beyond the 32-bit range, no such patient) is an
// unknown patient: the list opens with nothing preselected and nothing stored yet; the chosen
// patient gets the period, and without a choice nothing is stored. 4294967797 cut to 32 bits
// would be the current patient 501.
TEST_F(Readout2430, IdentifierThatIsNoPatientOpensTheList)
{
    const qint64 ids[] = {0, 4294967797, 2147483648, 0xFFFFFFFFFF, 4711};
    int round = 0;
    for (const qint64 id : ids) {
        SCOPED_TRACE(id);
        ThreeReadings(round++);
        TSimPlan2430 plan = sim.Plan();
        plan.ID = id;
        sim.SetPlan(plan);
        host.Boxes.clear();
        for (const bool choose : {false, true}) {
            const int stored = Periods().size();
            bool listed = false;
            AnswerModal([&](QWidget *W) {
                auto *f = qobject_cast<TFrmSelectPatient *>(W);
                ASSERT_NE(f, nullptr);
                listed = true;
                EXPECT_EQ(f->PaID(), 0);
                EXPECT_EQ(Periods().size(), stored);
                if (!choose) {
                    f->reject();
                    return;
                }
                ASSERT_TRUE(f->QryPa->LocateKey(OtherPaID));
                AnswerAfterMeas(afNo);
                f->BtnOKClick();
            });
            const int peId = Transfer2430Data(nullptr);
            EXPECT_TRUE(listed);
            EXPECT_EQ(peId > 0, choose);
            EXPECT_EQ(Periods().size(), stored + (choose ? 1 : 0));
        }
        EXPECT_EQ(HostBoxes(), QStringList());
        EXPECT_FALSE(sim.MemoryCleared());
    }
    EXPECT_EQ(Periods(), QStringList(std::size(ids), QStringLiteral("502 3 07:00-22:00 011")));
}

TEST_F(Readout2430, OldCommandSetStoresToTheCurrentPatient)
{
    Settings(QStringLiteral("2430OldCommandSet"), true);
    ThreeReadings();
    sim.SetReadoutHead("30PC");
    TSimPlan2430 plan = sim.Plan();
    plan.ID = 0x42; // the old recorder's byte is no patient
    sim.SetPlan(plan);
    AnswerAfterMeas(afYes);
    ASSERT_GT(Transfer2430Data(nullptr), 0);
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(Periods(), QStringList{"501 3 07:00-22:00 011"});
    // Cleared, and the plan programmed again with the old command set.
    EXPECT_EQ(Commands(), (QList<int>{11, 10, 12, 30}));
    EXPECT_TRUE(sim.MemoryCleared());
    EXPECT_EQ(sim.Plan().ID, 0);
}

// Without a current patient the old command set stores nothing: the user is told, the
// recorder keeps its readings.
TEST_F(Readout2430, NothingStoredIsToldAndTheRecorderIsKept)
{
    ThreeReadings();
    // A store failure (reported by the store) and the old command set without a patient.
    for (int round = 0; round < 2; ++round) {
        if (round == 0) {
            FailWrites(QStringLiteral("single_measures"));
        } else {
            Exec("drop trigger single_measures_no_write");
            Settings(QStringLiteral("2430OldCommandSet"), true);
            sim.SetReadoutHead("30PC");
            Dm->QryPatients->SetRowIndex(-1);
        }
        host.Boxes.clear();
        sim.ClearLog();
        AnswerAfterMeas(afYes);
        EXPECT_EQ(Transfer2430Data(nullptr), 0) << round;
        EXPECT_EQ(host.DbErrors, 1) << round;
        EXPECT_EQ(HostBoxes(), QStringList{"RI-2430|The recording was not stored; the data remain in the RI-2430."}) << round;
        EXPECT_FALSE(sim.MemoryCleared()) << round;
        EXPECT_FALSE(Commands().contains(12)) << round;
        EXPECT_EQ(Periods(), QStringList()) << round;
    }
}

// Cancel in the progress window at about a fifth of the readings ends the conversation: the
// reply is refused, nothing is asked, stored or told, the memory is not cleared, and the next
// read-out stores every reading.
TEST_F(Readout2430, CancelInTheProgressWindowStoresNothingAndKeepsTheRecorderUsable)
{
    QList<TSimReading2430> readings;
    for (int i = 0; i < 60; ++i)
        readings.append(Reading(QDateTime(QDate(2024, 5, 6), QTime(8, 0)).addSecs(i * 900).toString("yyyy-MM-dd HH:mm")));
    sim.SetReadings(readings);
    sim.SetByteDelay(1); // 1816 characters of readings: about two seconds
    const TCancelledReadout r = RunCancelledReadout(CancelInProgressWindow(20), [] { return Transfer2430Data(nullptr); });
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(r.Title, "Reading out the RI-2430");
    EXPECT_LT(r.AtPercent, 60);
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(Periods(), QStringList());
    EXPECT_EQ(host.Busy, 0);
    EXPECT_EQ(patientChanges + periodChanges, 0);
    ASSERT_TRUE(sim.WaitUntilIdle());
    EXPECT_EQ(Commands(), (QList<int>{16, 17}));
    EXPECT_EQ(sim.Acceptances(), 1); // the plan
    EXPECT_EQ(sim.Rejections(), 1);  // the readings
    EXPECT_FALSE(sim.MemoryCleared());
    EXPECT_EQ(sim.ReadingCount(), 60);

    // What the recorder went on sending is not taken for the next conversation's replies.
    sim.SetByteDelay(0);
    AnswerAfterMeas(afNo);
    EXPECT_GT(Transfer2430Data(nullptr), 0) << HostBoxes().join(';').toStdString();
    EXPECT_EQ(Value("select count(*) from single_measures").toInt(), 60);
}

TEST_F(Readout2430, TitleBarCloseKeepsTheRecorderStartsEscapeIsNoYesClears)
{
    TSimPlan2430 plan = sim.Plan();
    plan.Times[0] = 6;  // day start
    plan.Times[2] = 23; // night start
    sim.SetPlan(plan);
    const struct
    {
        TAfter Answer;
        bool Cleared;
    } cases[] = {{afClose, false}, {afEscape, false}, {afYes, true}};
    int round = 0;
    for (const auto &c : cases) {
        ThreeReadings(round++);
        sim.ClearLog();
        AnswerAfterMeas(c.Answer);
        ASSERT_GT(Transfer2430Data(nullptr), 0);
        EXPECT_EQ(afterStarts, "06:00/23:00");
        EXPECT_EQ(sim.MemoryCleared(), c.Cleared) << c.Answer;
        EXPECT_EQ(Commands(), c.Cleared ? (QList<int>{16, 17, 12, 32}) : (QList<int>{16, 17})) << c.Answer;
    }
    // The recorder's plan again, without a patient.
    EXPECT_EQ(sim.Plan().ID, 0);
    EXPECT_EQ(sim.Plan().Times[0], 6);
    EXPECT_EQ(Periods(), (QStringList{"501 3 06:00-23:00 001", "501 3 06:00-23:00 001", "501 3 06:00-23:00 001"}));
}

// A sleep-button recording: the period takes the starts the sleep flags give (the night from
// the first sleeping reading, the day from the first awake one after it), and "Yes" programs
// the recorder again with its own plan (sleep mode, starts 0/0), only without the patient.
TEST_F(Readout2430, SleepButtonStoresTheDerivedStartsAndClearingKeepsTheRecordersPlan)
{
    TSimPlan2430 plan;
    plan.ID = PaID;
    plan.Mode = 2; // sleep button
    plan.Sleep = 30;
    plan.Times[0] = 0;  // day start
    plan.Times[1] = 20; // day interval
    plan.Times[2] = 0;  // night start
    plan.Times[3] = 60; // night interval
    sim.SetPlan(plan);
    sim.SetReadings({Reading("2024-05-06 21:40", 140, 90), Reading("2024-05-06 23:10", 120, 75, Event2430Sleep),
                     Reading("2024-05-07 03:10", 110, 70, Event2430Sleep), Reading("2024-05-07 06:50", 135, 85),
                     Reading("2024-05-07 08:10", 138, 88)});
    AnswerAfterMeas(afYes);
    ASSERT_GT(Transfer2430Data(nullptr), 0);
    EXPECT_EQ(afterStarts, "06:50/23:10");
    EXPECT_EQ(Periods(), QStringList{"501 3 06:50-23:10 01100"});
    ASSERT_TRUE(sim.MemoryCleared());
    EXPECT_EQ(Commands(), (QList<int>{16, 17, 12, 32}));
    EXPECT_EQ(sim.Rejections(), 0);
    // The plan the recorder holds now: its own, without the patient.
    const TSimPlan2430 sent = sim.Plan();
    EXPECT_EQ(sent.ID, 0);
    EXPECT_EQ(sent.Mode, 2);
    EXPECT_EQ(sent.Sleep, 30);
    EXPECT_EQ(QList<int>(std::begin(sent.Times), std::begin(sent.Times) + 5), (QList<int>{0, 20, 0, 60, 0}));
}

// The same recording read out again (its memory was kept) is stored again only after "Yes";
// "No" or closing the box stores nothing and leaves the recorder alone. Another patient's copy,
// a manual reading added to the stored one, or a recording that differs ask nothing.
TEST_F(Readout2430, SameRecordingTwiceAsksBeforeStoringAgain)
{
    ThreeReadings();
    AnswerAfterMeas(afNo);
    const int first = Transfer2430Data(nullptr);
    ASSERT_GT(first, 0);
    EXPECT_EQ(HostBoxes(), QStringList());
    // Manual readings of the stored period do not hide it; the other patient's copy is no match.
    Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude, "
                        "ismanually) values (9901, %1, 125, 80, 70, 95, '2024-05-07 12:00', 0, 0, 1)")
             .arg(first));
    Period(95, "3", "07:00", "22:00");
    Exec(QStringLiteral("update periods set pa_id = %1 where pe_id = 95").arg(OtherPaID));
    for (const char *when : {"2024-05-06 09:00", "2024-05-06 22:00", "2024-05-07 03:00"})
        PeriodDialogTest::Reading(9500 + Count("select count(*) from single_measures where pe_id = 95"), 95, when);

    const QString question = "RI-2430|This recording (06.05.2024 09:00 to 07.05.2024 03:00, 3 readings) is already stored "
                             "for this patient. Store it again?";
    for (const int answer : {-2, 0}) {
        SCOPED_TRACE(answer);
        host.Boxes.clear();
        host.BoxAnswer = answer;
        sim.ClearLog();
        // An after-transfer dialog here would be wrong; it is answered rather than waited on.
        bool afterShown = false;
        AnswerModal([&afterShown](QWidget *W) {
            if (auto *f = qobject_cast<TFrm2430AfterMeas *>(W)) {
                afterShown = true;
                f->BntNo->click();
            }
        });
        EXPECT_EQ(Transfer2430Data(nullptr), 0);
        QTest::qWait(800); // the answerer has given up
        EXPECT_FALSE(afterShown);
        ASSERT_EQ(HostBoxes(), QStringList{question});
        EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(Periods().size(), 2);
        EXPECT_EQ(Commands(), (QList<int>{16, 17}));
        EXPECT_FALSE(sim.MemoryCleared());
    }
    // "Yes" stores it again, and the after-transfer dialog follows as always.
    host.Boxes.clear();
    host.BoxAnswer = -1;
    AnswerAfterMeas(afNo);
    const int second = Transfer2430Data(nullptr);
    EXPECT_GT(second, first);
    EXPECT_EQ(HostBoxes(), QStringList{question});
    // A recording with one reading more is another recording.
    sim.SetReadings({Reading("2024-05-06 09:00", 140, 90), Reading("2024-05-06 12:00", 130, 85),
                     Reading("2024-05-06 22:00", 120, 75), Reading("2024-05-07 03:00", 110, 70)});
    host.Boxes.clear();
    AnswerAfterMeas(afNo);
    EXPECT_GT(Transfer2430Data(nullptr), second);
    EXPECT_EQ(HostBoxes(), QStringList());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from periods where pa_id = %1").arg(PaID)), 3);
}

// A recorder that answered but whose readings could not be read whole is never said to be
// empty: the box names the damaged reading (number and time as sent) or the failed reply,
// nothing is stored or asked, the recorder keeps its memory, and a later read-out that comes
// whole stores every reading.
TEST_F(Readout2430, ReadOutThatCannotBeReadWholeStoresNothingAndKeepsTheMemory)
{
    ThreeReadings();
    const struct
    {
        const char *Case;
        std::function<void()> Prepare;
        QString Box;
    } cases[] = {
        {"month 13 in the first reading", [this] { sim.SetFault(TRI2430Simulator::fInvalidDate); },
         "RI-2430|The recording could not be read whole: reading 1 of 3 carries an invalid time (2024-13-06 09:00). Nothing "
         "was stored; the readings remain in the RI-2430. Do not program the device again, or they are lost."},
        {"readings reply refused", [this] { sim.SetReadoutHead("99XX"); },
         "RI-2430|The readings could not be read whole from the RI-2430. Nothing was stored; readings the device holds "
         "remain in it. Please read it out again and do not program the device before."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        sim.SetFault(TRI2430Simulator::fNone);
        sim.SetReadoutHead("50PC");
        sim.ClearLog();
        host.Boxes.clear();
        c.Prepare();
        EXPECT_EQ(Transfer2430Data(nullptr), 0);
        ASSERT_EQ(HostBoxes(), QStringList{c.Box});
        EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONWARNING));
        EXPECT_EQ(Commands(), (QList<int>{16, 17}));
        EXPECT_FALSE(sim.MemoryCleared());
        EXPECT_EQ(sim.ReadingCount(), 3);
        EXPECT_EQ(Periods(), QStringList());
        EXPECT_EQ(patientChanges + periodChanges, 0);
    }
    sim.SetFault(TRI2430Simulator::fNone);
    sim.SetReadoutHead("50PC");
    host.Boxes.clear();
    AnswerAfterMeas(afNo);
    EXPECT_GT(Transfer2430Data(nullptr), 0) << HostBoxes().join(';').toStdString();
    EXPECT_EQ(Periods(), QStringList{"501 3 07:00-22:00 011"});
}

// A recorder's patient whom a search of the patient list hides: the recording is stored for
// him and the lists end on him (the search ended) and on the new period, each handler run
// once. When the list still cannot show him, a box says where the recording went.
TEST_F(Readout2430, PatientHiddenByASearchEndsOnTheStoredPatient)
{
    TSimPlan2430 plan = sim.Plan();
    plan.ID = OtherPaID;
    sim.SetPlan(plan);
    const auto hideOther = [this] {
        Dm->QryPatients->SetSqlFilter(QStringLiteral("(name = 'Huber')"));
        Dm->QryPatients->SetFiltered(true);
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(PaID));
        ASSERT_EQ(Dm->QryPatients->RecordCount(), 1);
        patientChanges = periodChanges = 0;
    };
    for (const bool showable : {true, false}) {
        SCOPED_TRACE(showable);
        ThreeReadings(showable ? 0 : 1);
        hideOther();
        ShowAllPatientsProc = showable ? std::function<void()>() : [] {};
        host.Boxes.clear();
        host.BoxAnswer = -1; // the recorder's patient
        AnswerAfterMeas(afNo);
        const int peId = Transfer2430Data(nullptr);
        ShowAllPatientsProc = nullptr;
        ASSERT_GT(peId, 0);
        EXPECT_EQ(Value(QStringLiteral("select pa_id from periods where pe_id = %1").arg(peId)).toInt(), OtherPaID);
        EXPECT_EQ(patientChanges, 1);
        if (showable) {
            EXPECT_EQ(HostBoxes().size(), 1); // the patient question only
            EXPECT_FALSE(Dm->QryPatients->Filtered());
            EXPECT_EQ(CurrentPa(), OtherPaID);
            EXPECT_EQ(periodChanges, 1);
            EXPECT_EQ(periodAtChange, peId);
        } else {
            ASSERT_EQ(HostBoxes().size(), 2);
            EXPECT_EQ(HostBoxes().at(1), "RI-2430|The recording was stored for patient 78-B <Meier, Max * 01.03.1960>. This "
                                         "patient cannot be shown in the patient list; the window does not show his data.");
            EXPECT_EQ(host.Boxes.at(1).Flags, unsigned(MB_ICONWARNING));
            EXPECT_EQ(CurrentPa(), PaID);
            EXPECT_EQ(periodChanges, 0);
        }
    }
}

TEST_F(Readout2430, FailuresStopWithTheirMessage)
{
    struct TCase
    {
        const char *Name;
        std::function<void()> Prepare;
        QString Box;
    };
    const QString check = "Interface|The device cannot be detected; please ensure that the symbols \"----\" are shown in the "
                          "display of the RI-2430.\n\nIf this is not the case, please check: \n\n1. Is the device switched "
                          "on (ON/OFF switch in the battery compartment in the ON position)\n2. Are batteries charged (the "
                          "\"B\" symbol should not appear)?\n3. Is the cable correctly plugged into the PC and the RI-2430?";
    const QList<TCase> cases = {
        {"no readings", [] {}, "RI-2430|No data available."},
        {"no plan answer", [this] { sim.SetFault(TRI2430Simulator::fSilence); },
         "Interface (" + sim.SlavePath() + ")|No device connected."},
        {"no plan answer, old set",
         [this] {
             sim.SetFault(TRI2430Simulator::fSilence);
             Settings(QStringLiteral("2430OldCommandSet"), true);
         },
         "RI2430|No device connected."},
        {"no port", [this] { Settings(QStringLiteral("2430Port"), QString()); },
         "Interface|No interface is defined. See <Settings...>"},
        {"search finds nothing",
         [this] {
             qputenv("QVU_SERIAL_PORTS", "");
             Settings(QStringLiteral("2430AutoCOM"), true);
         },
         check},
    };
    for (const TCase &c : cases) {
        sim.SetFault(TRI2430Simulator::fNone);
        for (const char *key : {"2430OldCommandSet", "2430AutoCOM"})
            AppRegSettings()->WrBoolean(QStringLiteral("Interface\r") + QLatin1String(key), false);
        Settings(QStringLiteral("2430Port"), sim.SlavePath());
        host.Boxes.clear();
        c.Prepare();
        EXPECT_EQ(Transfer2430Data(nullptr), 0) << c.Name;
        EXPECT_EQ(HostBoxes(), QStringList{c.Box}) << c.Name;
        EXPECT_EQ(host.Busy, 0) << c.Name;
        EXPECT_FALSE(Dev2430->Channel() && Dev2430->Channel()->Connected()) << c.Name;
    }
    EXPECT_EQ(Periods(), QStringList());
}

TEST_F(Readout2430, UsbCableWithoutDriverLibrary)
{
    const QByteArray library = qgetenv("FTD2XX_LIBRARY");
    qputenv("FTD2XX_LIBRARY", TestEnv::NewTempDir("noftdi").toLocal8Bit() + "/libftd2xx.so");
    Settings(QStringLiteral("2430Port"), QStringLiteral("USB (FT2430)"));
    EXPECT_EQ(Transfer2430Data(nullptr), 0);
    qputenv("FTD2XX_LIBRARY", library);
    ASSERT_EQ(HostBoxes(), QStringList{"Interface|Orvana blood pressure monitoring device not responding (USB driver not "
                                       "correctly installed)."});
    EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONWARNING));
    EXPECT_TRUE(sim.Commands().isEmpty());
}

// Through the fake USB-cable driver: the automatic USB search finds the recorder, the read-out
// stores, and the driver library is unloaded afterwards.
TEST_F(Readout2430, UsbSearchReadsThroughTheCable)
{
    ASSERT_TRUE(FakeFtdi::Available());
    FakeFtdi::Reset();
    FakeFtdi::AddDevice("FT2430", sim.SlavePath());
    Settings(QStringLiteral("2430AutoUSB"), true);
    ThreeReadings();
    AnswerAfterMeas(afNo);
    ASSERT_GT(Transfer2430Data(nullptr), 0);
    EXPECT_EQ(Periods(), QStringList{"501 3 07:00-22:00 011"});
    EXPECT_TRUE(FakeFtdi::CallLog().contains("FT_OpenEx(FT2430)"));
    EXPECT_FALSE(FtdiLibLoaded());
    FakeFtdi::Reset();
}

TEST_F(Readout2430, RecorderPatientForTheMainWindow)
{
    struct TCase
    {
        const char *Name;
        std::function<void()> Prepare;
        bool ByDev; // the answer of the by-list-or-device dialog, when it shows
        int Expected;
    };
    QList<TCase> cases = {
        {"by device", [] {}, true, PaID},
        {"by list", [] {}, false, -2},
        {"no port", [this] { Settings(QStringLiteral("2430Port"), QString()); }, true, -1},
        {"no answer", [this] { sim.SetFault(TRI2430Simulator::fSilence); }, true, -1},
    };
    // Identifiers that are no pa_id answer "none" without a question (4294967797 cut to 32 bits
    // is the current patient).
    for (const qint64 id : {qint64(0), qint64(4294967797), qint64(2147483648), qint64(0xFFFFFFFFFF), qint64(4711)})
        cases.append({"no patient of the database",
                      [this, id] {
                          TSimPlan2430 plan = sim.Plan();
                          plan.ID = id;
                          sim.SetPlan(plan);
                      },
                      true, -1});
    for (const TCase &c : cases) {
        sim.SetFault(TRI2430Simulator::fNone);
        TSimPlan2430 plan = sim.Plan();
        plan.ID = PaID;
        sim.SetPlan(plan);
        Settings(QStringLiteral("2430Port"), sim.SlavePath());
        c.Prepare();
        // The question is answered whenever it shows (a wrong one is not waited on); an
        // answerer of an earlier case that is still looking leaves it alone.
        static int round = 0;
        const int mine = ++round;
        bool asked = false;
        AnswerModal(
            [&asked, &c, mine](QWidget *W) {
                auto *f = qobject_cast<TFrmPatientByListOrDev *>(W);
                if (!f || mine != round)
                    return;
                asked = true;
                (c.ByDev ? f->BtnByDev : f->BtnByList)->click();
            },
            100);
        EXPECT_EQ(Select2430Patient(nullptr), c.Expected) << c.Name << " " << sim.Plan().ID;
        EXPECT_EQ(asked, c.Expected != -1) << c.Name << " " << sim.Plan().ID;
    }
    QTest::qWait(1500); // the last answerer gives up before the case's variables go
    EXPECT_TRUE(HostBoxes().isEmpty());
}

// ---- the recorder's commands in the recording frame ----

namespace {

// The recording frame and its pages as the 24-hour adapter makes and hooks them; every run of
// the period and patient handlers is logged in order ("period <pe_id>", "patient <pa_id>").
class Readout2430Frame : public Readout2430
{
protected:
    void SetUp() override
    {
        Readout2430::SetUp();
        if (HasFatalFailure())
            return;
        Window = std::make_unique<QWidget>();
        Window->resize(1300, 760);
        auto *sysDia = new TFra2430ProfileSysDia(Window.get());
        auto *map = new TFra2430ProfileMap(Window.get());
        auto *pp = new TFra2430ProfilePP(Window.get());
        auto *statistics = new TFra2430Statistics(Window.get());
        Edit = new TFra2430Edit(Window.get());
        Edit->SetViews(sysDia, map, pp, statistics);
        Edit->setGeometry(0, 0, 1300, 760);
        Fra2430EditHandle = Edit;
        Window->show();
        QPointer<TFra2430Edit> frame = Edit;
        Dm->Src2430Periods->SetOnDataChange([this, frame](TFBDataSource *) {
            Runs << QStringLiteral("period %1").arg(Dm->Qry2430Periods->HasRow() ? Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger() : 0);
            if (frame)
                frame->PeriodsDataChange();
        });
        Dm->SrcPatients->SetOnDataChange(
            [this](TFBDataSource *) { Runs << QStringLiteral("patient %1").arg(Dm->QryPatients->FieldByName("PA_ID").AsInteger()); });
        Dm->Src2430Measures->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                frame->MeasuresDataChange();
        });
        Edit->PeriodsDataChange();
    }
    void TearDown() override
    {
        if (Dm)
            Dm->Src2430Measures->SetOnDataChange({});
        Fra2430EditHandle = nullptr;
        Window.reset();
        Readout2430::TearDown();
    }

    // The patient's period the read-out stored (the seeded ones are of March).
    int NewPeriod(int PaId)
    {
        return Value(QStringLiteral("select max(pe_id) from periods where pa_id = %1 and start_date > '2024-05-01'").arg(PaId)).toInt();
    }

    std::unique_ptr<QWidget> Window;
    TFra2430Edit *Edit = nullptr;
    QStringList Runs;
};

} // namespace

// The read-out from the frame moves it onto the new period with one refresh and no redraw in
// between, for the current patient and for the other patient the recorder names.
TEST_F(Readout2430Frame, ReadoutMovesTheFrameOntoTheNewPeriodWithOneRefresh)
{
    // An older period of the current patient is shown first.
    Period(90, "3", "06:00", "23:00");
    PeriodDialogTest::Reading(9001, 90, "2024-03-04 09:00");
    Dm->Qry2430Periods->Refresh();
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(90));
    Edit->PeriodsDataChange();
    ASSERT_EQ(Edit->LblDayStart->text(), "06:00");
    ASSERT_EQ(Edit->SerPuls()->count(), 1);

    host.BoxAnswer = -1; // "OK" to the other patient
    for (const int paId : {int(PaID), OtherPaID}) {
        TSimPlan2430 plan = sim.Plan();
        plan.ID = paId;
        plan.Times[0] = 8; // day start
        sim.SetPlan(plan);
        ThreeReadings();
        Runs.clear();
        host.Boxes.clear();
        AnswerAfterMeas(afNo);
        Edit->ActTransferData->trigger();
        const int peId = NewPeriod(paId);
        EXPECT_EQ(Runs, (QStringList{QStringLiteral("period %1").arg(peId), QStringLiteral("patient %1").arg(paId)})) << paId;
        EXPECT_EQ(host.Boxes.size(), paId == PaID ? 0 : 1) << paId;
        EXPECT_EQ(CurrentPa(), paId);
        EXPECT_EQ(Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger(), peId);
        // The frame shows the new period: its starts and its three readings in the charts.
        EXPECT_EQ(Edit->LblDayStart->text(), "08:00") << paId;
        EXPECT_EQ(Edit->LblNightStart->text(), "22:00") << paId;
        ASSERT_TRUE(Edit->SerPuls());
        EXPECT_EQ(Edit->SerPuls()->count(), 3) << paId;
        EXPECT_TRUE(Edit->ActDeletePeriod->isEnabled());
    }
    Screenshot(Edit, QStringLiteral("Fra2430EditAfterReadout"));
    EXPECT_EQ(Periods(), (QStringList{"501 3 08:00-22:00 011", "502 3 08:00-22:00 011", "501 3 06:00-23:00 0"}));

    // The stored period as isql-fb reads the database file; the output stays in
    // build/artifacts/abpm/ for a look.
    const int peId = NewPeriod(OtherPaID);
    Window.reset();
    Dm->Connection().Disconnect(); // isql-fb opens the file itself
    const QString out = ProductDb::Isql(
        FPath, QStringLiteral("set list on;\nselect pe_id, pa_id, device, start_date, end_date, daystart, nightstart from periods "
                              "where pe_id = %1;\nselect date_time, sys, dia, pulse, nightflag, exclude from single_measures "
                              "where pe_id = %1 order by date_time;\n")
                   .arg(peId));
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/abpm");
    QDir().mkpath(artifacts);
    QFile file(artifacts + QStringLiteral("/ri2430-readout-period.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(out.toUtf8());
    file.close();
    const QString flat = out.simplified();
    EXPECT_TRUE(flat.contains(QStringLiteral("PA_ID %1 DEVICE 3").arg(OtherPaID))) << out.toStdString();
    EXPECT_TRUE(flat.contains("START_DATE 2024-05-06 09:00:00")) << out.toStdString();
    EXPECT_TRUE(flat.contains("END_DATE 2024-05-07 03:00:00")) << out.toStdString();
    EXPECT_TRUE(flat.contains(QRegularExpression("DAYSTART \\S+ 08:00:00"))) << out.toStdString();
    EXPECT_EQ(out.count("NIGHTFLAG"), 3);
    EXPECT_TRUE(flat.contains("DATE_TIME 2024-05-07 03:00:00.0000 SYS 110 DIA 70 PULSE 70 NIGHTFLAG 1")) << out.toStdString();
}

// Right after a read-out, in the German program, the period list and the readings show every
// date and time whole, and the readings' remark column takes the grid's free width.
TEST_F(Readout2430Frame, ListsShowTheReadOutsDatesWhole)
{
    SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
    struct TGerman
    {
        TDMMain *Dm;
        TGerman(TDMMain *D) : Dm(D) { Language(1); }
        ~TGerman() { Language(2); }
        void Language(int L)
        {
            Dm->siLangDispatcher()->SetActiveLanguage(L);
            Dm->UpdateStrings();
        }
    } german(Dm);
    Dm->OpenQueries(); // the lists' titles in German
    ThreeReadings();
    AnswerAfterMeas(afNo);
    Edit->ActTransferData->trigger();
    ASSERT_EQ(Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger(), NewPeriod(PaID));
    QApplication::processEvents();
    EXPECT_EQ(CutCells(Edit->GrdPeriods), QStringList());
    EXPECT_EQ(CutCells(Edit->Grd2430Measures), QStringList());
    QHeaderView *readings = Edit->Grd2430Measures->horizontalHeader();
    EXPECT_TRUE(readings->stretchLastSection());
    EXPECT_EQ(readings->length(), Edit->Grd2430Measures->viewport()->width());
    // The list as wide as its columns need, and still inside the frame with its buttons.
    EXPECT_TRUE(InsideOf(Edit->GrdPeriods, Edit));
    EXPECT_TRUE(InsideOf(Edit->BtnTransferData, Edit));
    Screenshot(Edit, QStringLiteral("Fra2430EditAfterReadout_de"));
}

// Both recorder commands are enabled without a period; programming opens the dialog (or says
// the cable's driver is missing) and a whole run is logged.
TEST_F(Readout2430Frame, ProgrammingFromTheFrame)
{
    EXPECT_FALSE(Edit->ActDeletePeriod->isEnabled());
    EXPECT_TRUE(Edit->ActInit->isEnabled());
    EXPECT_TRUE(Edit->ActTransferData->isEnabled());
    EXPECT_TRUE(Edit->BtnInit->isEnabled());
    EXPECT_TRUE(Edit->BtnTransferData->isEnabled());

    // The USB cable without its driver library: the message, nothing sent.
    const QByteArray library = qgetenv("FTD2XX_LIBRARY");
    qputenv("FTD2XX_LIBRARY", TestEnv::NewTempDir("noftdi").toLocal8Bit() + "/libftd2xx.so");
    Settings(QStringLiteral("2430Port"), QStringLiteral("USB (FT2430)"));
    Edit->ActInit->trigger();
    qputenv("FTD2XX_LIBRARY", library);
    EXPECT_EQ(HostBoxes(), QStringList{"Interface|Orvana blood pressure monitoring device not responding (USB driver not "
                                       "correctly installed)."});
    EXPECT_TRUE(sim.Commands().isEmpty());

    // Over the serial port: the dialog for the current patient, programmed with OK.
    Settings(QStringLiteral("2430Port"), sim.SlavePath());
    host.Boxes.clear();
    sim.ClearLog();
    QString patient;
    AnswerSettings([&patient](TFrmRI2430Settings *f) {
        patient = f->LblPatName->text();
        f->RbtMode[0]->click();
        f->EdtInflation->SetAsInteger(180);
        f->BtnOK->click();
        if (f->isVisible())
            f->reject();
    });
    Edit->ActInit->trigger();
    EXPECT_EQ(patient, "Huber, Anna");
    EXPECT_EQ(HostBoxes(), QStringList{"Initialization RI2430|Attention: All data in device will be cleared."});
    EXPECT_EQ(sim.Plan().ID, PaID);
    EXPECT_TRUE(sim.MemoryCleared());
    EXPECT_EQ(sim.MaxInflation(), 180);
    EXPECT_FALSE(FtdiLibLoaded());
    EXPECT_FALSE(Dev2430->Channel() && Dev2430->Channel()->Connected());

    // The whole conversation stays in build/artifacts/abpm/ for a look.
    const QStringList traffic = sim.Traffic();
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/abpm");
    QDir().mkpath(artifacts);
    QFile file(artifacts + QStringLiteral("/ri2430-programming-traffic.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((traffic.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    // Every command answered or followed by its data, the data frames accepted.
    EXPECT_EQ(sim.BadFrames(), 0);
    EXPECT_EQ(sim.Rejections(), 0);
    ASSERT_FALSE(traffic.isEmpty());
    EXPECT_TRUE(traffic.first().startsWith("PC> <STX>CPC13")) << traffic.first().toStdString();
    EXPECT_EQ(Commands().mid(Commands().indexOf(32)), (QList<int>{32, 31, 12, 34, 33}));
}
