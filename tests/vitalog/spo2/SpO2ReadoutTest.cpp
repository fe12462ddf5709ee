// Programming and read-out of the SpO2 recorder from the events page, through the CMS50F
// simulator on two pseudo-terminals (the second holds the recorder), the real data module and
// the recording device host (what the user would have seen).

#include "SpO2PagesFixture.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/CMS50FSimulator.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/FrmSelectPatient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/devices/ReadoutCancel.h"
#include "vitalog/devices/RecordingDeviceHost.h"
#include "vitalog/spo2/UntSpO2Readout.h"

#include <QApplication>
#include <QTest>

using namespace SpO2;

namespace {

class SpO2Readout : public SpO2PagesTest
{
protected:
    void SetUp() override
    {
        SpO2PagesTest::SetUp();
        if (HasFatalFailure())
            return;
        Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (42, 'P-42', 'Kurz', 'Karl');\n"
                            "insert into patients (pa_id, pa_no, name) values (10000000, 'P-BIG', 'Gross');"));
        TCMS50FTiming t;
        t.SilenceEnd = 200;
        SetSpO2RecorderTiming(t);
        other.SetIdentity("OTHER", "PC60");
        other.Start();
        sim.SetUser("     42");
        sim.SetRecording(QDateTime(QDate(2024, 5, 6), QTime(22, 0, 0)), Samples(600));
        sim.Start();
        // No port set: the search finds the recorder on the second port.
        qputenv("QVU_SERIAL_PORTS", (other.SlavePath() + QLatin1Char(':') + sim.SlavePath()).toLocal8Bit());
        AppRegSettings()->WrString(QStringLiteral("Interface\rO2Port"), QString());
        host.Default = &Dm->Transaction();
        host.RefreshPeriods = true;
        CreateFrames();
        Select(0, 42);
        host.Boxes.clear();
    }
    void TearDown() override
    {
        sim.Stop();
        other.Stop();
        qunsetenv("QVU_SERIAL_PORTS");
        ImportPaID = 0;
        ImportPatient = TImportPatient();
        SetSpO2RecorderTiming(TCMS50FTiming());
        SpO2PagesTest::TearDown();
    }

    static QList<TCMS50FSimulator::TSample> Samples(int N)
    {
        QList<TCMS50FSimulator::TSample> s;
        for (int i = 0; i < N; ++i)
            s.append({quint8(i % 60 < 20 ? 85 : 96), 70});
        return s;
    }
    // "heading|detail" of each box.
    QStringList Boxes() const
    {
        QStringList r;
        for (const auto &b : host.Boxes)
            r.append(b.Text2.isEmpty() ? b.Text : b.Text + QLatin1Char('|') + b.Text2);
        return r;
    }
    // "pa_id samples" of each stored SpO2 period.
    QStringList Periods()
    {
        QStringList r;
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select pa_id, octet_length(o2rawdata) / 2 from periods where device = 'O' "
                                           "order by pe_id"));
        st.Open();
        while (st.Next())
            r.append(QStringLiteral("%1 %2").arg(st.Fields(0).AsInteger()).arg(st.Fields(1).AsInteger()));
        return r;
    }
    int CurrentPa() { return Dm->QryPatients->FieldByName("PA_ID").AsInteger(); }
    int CurrentPe() { return Dm->QrySpO2Periods->HasRow() ? Dm->QrySpO2Periods->FieldByName("PE_ID").AsInteger() : 0; }

    TCMS50FSimulator other;
    TCMS50FSimulator sim;
    TRecordingDeviceHost host;
};

} // namespace

TEST_F(SpO2Readout, ProgrammingWritesClockAndPaddedPatientOnTheFoundPort)
{
    host.BoxAnswer = -1;
    Edit->ActInit->trigger();
    EXPECT_EQ(sim.User(), QByteArray("     42"));
    EXPECT_TRUE(sim.Deleted());
    EXPECT_LT(qAbs(sim.Clock().secsTo(QDateTime::currentDateTime())), 120);
    ASSERT_EQ(host.Boxes.size(), 2);
    EXPECT_EQ(host.Boxes[0].Text, "Programming QX71 device");
    EXPECT_TRUE(host.Boxes[0].Text2.startsWith("Time: "));
    EXPECT_TRUE(host.Boxes[0].Text2.endsWith("\nPatient: Kurz, Karl (P-42)")) << host.Boxes[0].Text2.toStdString();
    EXPECT_EQ(host.Boxes[0].Flags, unsigned(MB_ICONINFORMATION | MB_DEFBUTTON2));
    EXPECT_EQ(host.Boxes[1].Text, "Device QX71 has been initialized.");
    EXPECT_EQ(host.Busy, 0);
    EXPECT_FALSE(other.Deleted());
    EXPECT_EQ(AppRegSettings()->RdString(QStringLiteral("Interface\rO2Port\r")), QString());

    // The read-out of the next recording takes the patient back: stored to 42 without a
    // question, and selected.
    sim.SetRecording(QDateTime(QDate(2024, 5, 6), QTime(22, 0, 0)), Samples(600));
    host.Boxes.clear();
    ImportPaID = 700;
    const int peId = TransferSpO2Data(nullptr);
    ASSERT_GT(peId, 0) << Boxes().join(';').toStdString();
    EXPECT_EQ(Boxes(), QStringList());
    EXPECT_EQ(Periods(), QStringList{"42 600"});
    EXPECT_EQ(CurrentPe(), peId);
    EXPECT_EQ(ImportPatient.LastPEID, 0); // not the import patient
    EXPECT_EQ(host.Busy, 0);
    EXPECT_EQ(FrmProgress_NX(), nullptr);
}

// Cancel leaves the recorder untouched; an identifier over seven digits is refused before the
// recorder is touched; a configured port that holds another device is named.
TEST_F(SpO2Readout, ProgrammingRefusals)
{
    host.BoxAnswer = -2;
    Edit->ActInit->trigger();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(sim.User(), QByteArray("     42"));
    EXPECT_FALSE(sim.Deleted());
    EXPECT_FALSE(sim.Clock().isValid());

    host.Boxes.clear();
    host.BoxAnswer = -1;
    const int framesBefore = int(sim.Frames().size());
    Select(0, 10000000);
    Edit->ActInit->trigger();
    EXPECT_EQ(Boxes(), QStringList{"Programming QX71 device|The patient's identifier has more than 7 digits and does not fit "
                                   "into the QX71 device."});
    EXPECT_EQ(int(sim.Frames().size()), framesBefore);
    EXPECT_FALSE(sim.Deleted());

    host.Boxes.clear();
    AppRegSettings()->WrString(QStringLiteral("Interface\rO2Port"), other.SlavePath());
    Select(0, 42);
    Edit->ActInit->trigger();
    EXPECT_EQ(Boxes(), QStringList{"Programming Orvana QX71|There is no Orvana QX71 connected to " + other.SlavePath() + "."});
    host.Boxes.clear();
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList{"Data transmission Orvana QX71|There is no Orvana QX71 connected to " + other.SlavePath() + "."});

    // No port set and none answers.
    host.Boxes.clear();
    AppRegSettings()->WrString(QStringLiteral("Interface\rO2Port"), QString());
    qputenv("QVU_SERIAL_PORTS", other.SlavePath().toLocal8Bit());
    Edit->ActInit->trigger();
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    const QString noPort = "There is no interface defined for QX71 device. Please select COM port. See Settings->Interface.";
    EXPECT_EQ(Boxes(), (QStringList{"Programming|" + noPort, "Reading data|" + noPort}));
    EXPECT_FALSE(sim.Deleted());
    EXPECT_EQ(Periods(), QStringList());
}

// A recorder of another known patient asks; OK stores there and selects that patient (the
// import patient's last period is set); Cancel stores nothing.
TEST_F(SpO2Readout, OtherPatientAsksAndOkStoresThere)
{
    sim.SetUser("    700");
    ImportPaID = 700;
    host.BoxAnswer = -3;
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList{"Attention: Patient has changed|Data will be assigned to patient O2-7 <Luft, Lena>"});
    EXPECT_EQ(Periods(), QStringList());

    host.Boxes.clear();
    host.BoxAnswer = -1;
    const int peId = TransferSpO2Data(nullptr);
    ASSERT_GT(peId, 0) << Boxes().join(';').toStdString();
    EXPECT_EQ(Periods(), QStringList{"700 600"});
    EXPECT_EQ(CurrentPa(), 700);
    EXPECT_EQ(CurrentPe(), peId);
    EXPECT_EQ(ImportPatient.LastPEID, peId);
    // The page shows the new period.
    EXPECT_NE(Profile->CrtSpO2->chart()->title(), "-");
    // The period list at the frame's default width: the start with its time, every date whole,
    // no column scrolled away.
    QApplication::processEvents();
    const TFormatSettings &fs = FormatSettings();
    const QString start = FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.ShortTimeFormat, EncodeDateTime(2024, 5, 6, 22, 0, 0));
    QAbstractItemModel *periods = Edit->GrdSpO2Periods->model();
    ASSERT_EQ(periods->rowCount(), 1);
    QStringList row;
    for (int c = 0; c < periods->columnCount(); ++c)
        row << periods->index(0, c).data().toString();
    EXPECT_TRUE(row.contains(start + QStringLiteral(" -"))) << row.join('|').toStdString();
    EXPECT_EQ(CutCells(Edit->GrdSpO2Periods), QStringList());
    EXPECT_LE(Edit->GrdSpO2Periods->horizontalHeader()->length(), Edit->GrdSpO2Periods->viewport()->width());
}

// A never-programmed recorder (and "Other patient") opens the patient list on its identifier;
// the chosen patient gets the recording (another night each time), no choice stores nothing.
TEST_F(SpO2Readout, PatientListChoosesThePatient)
{
    const struct
    {
        const char *User;
        int Answer;
        int Preselected;
        bool Choose;
        const char *Stored;
    } cases[] = {
        {"", 0, 0, true, "701 600"},
        {"    700", -2, 700, true, "701 600"},
        {"abc", 0, 0, false, nullptr},
    };
    QStringList expected;
    int night = 0;
    for (const auto &c : cases) {
        sim.SetUser(c.User);
        sim.SetRecording(QDateTime(QDate(2024, 5, 6 + night++), QTime(22, 0, 0)), Samples(600));
        host.BoxAnswer = c.Answer;
        int preselected = -1;
        AnswerModal([&](QWidget *W) {
            auto *f = qobject_cast<TFrmSelectPatient *>(W);
            ASSERT_NE(f, nullptr);
            preselected = f->PaID();
            if (c.Choose) {
                ASSERT_TRUE(f->QryPa->LocateKey(701));
                f->BtnOKClick();
            } else {
                f->reject();
            }
        });
        const int peId = TransferSpO2Data(nullptr);
        EXPECT_EQ(preselected, c.Preselected) << c.User;
        EXPECT_EQ(peId > 0, c.Choose) << c.User;
        if (c.Stored)
            expected.append(QLatin1String(c.Stored));
        EXPECT_EQ(Periods(), expected);
    }
}

// The patient list opened for a recorder that names no known patient takes no patient until
// the user chooses one: with the grid's cursor on its first row, Enter and OK store nothing.
TEST_F(SpO2Readout, PatientListWithoutAChoiceStoresNothing)
{
    sim.SetUser("abc");
    bool okEnabled = true;
    bool stillOpen = false;
    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmSelectPatient *>(W);
        ASSERT_NE(f, nullptr);
        f->activateWindow();
        f->GrdPatients->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        okEnabled = f->BtnOK->isEnabled();
        QTest::keyClick(f->GrdPatients, Qt::Key_Return);
        f->BtnOK->click();
        stillOpen = f->isVisible();
        f->reject();
    });
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Periods(), QStringList());
}

// The question for another patient names number, name and date of birth, so that namesakes are
// told apart; a date of birth before 10 April 1900 is no real one and left out.
TEST_F(SpO2Readout, PatientQuestionNamesTheDateOfBirth)
{
    const TestEnv::TFormatLanguage german(QStringLiteral("de-DE")); // the dates below
    sim.SetUser("    700");
    host.BoxAnswer = -3;
    const struct
    {
        const char *Birth;
        const char *Shown;
    } cases[] = {{"'1974-09-02'", "O2-7 <Luft, Lena * 02.09.1974>"}, {"'1900-04-09'", "O2-7 <Luft, Lena>"}};
    for (const auto &c : cases) {
        Seed(QStringLiteral("update patients set date_of_birth = %1 where pa_id = 700").arg(QLatin1String(c.Birth)));
        host.Boxes.clear();
        EXPECT_EQ(TransferSpO2Data(nullptr), 0);
        EXPECT_EQ(Boxes(), QStringList{"Attention: Patient has changed|Data will be assigned to patient " + QLatin1String(c.Shown)});
    }
    EXPECT_EQ(Periods(), QStringList());
}

// The same recording read out again (the recorder keeps it until it is programmed) asks before
// it is stored a second time, "No" the default: "No" or closing the box stores nothing, "Yes"
// stores it. Another patient's copy, or a recording of another length, asks nothing.
TEST_F(SpO2Readout, SameRecordingTwiceAsksBeforeStoringAgain)
{
    const TestEnv::TFormatLanguage german(QStringLiteral("de-DE")); // the times below
    ASSERT_GT(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList());
    const QString question = "Data transmission Orvana QX71|This recording (06.05.2024 22:00:00 to 06.05.2024 22:09:59, 600 "
                             "samples) is already stored for this patient. Store it again?";
    for (const int answer : {-2, 0}) {
        SCOPED_TRACE(answer);
        host.Boxes.clear();
        host.BoxAnswer = answer;
        EXPECT_EQ(TransferSpO2Data(nullptr), 0);
        ASSERT_EQ(Boxes(), QStringList{question});
        EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(Periods(), QStringList{"42 600"});
        EXPECT_EQ(FrmProgress_NX(), nullptr);
        EXPECT_EQ(host.Busy, 0);
    }
    host.Boxes.clear();
    host.BoxAnswer = -1;
    ASSERT_GT(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList{question});
    EXPECT_EQ(Periods(), (QStringList{"42 600", "42 600"}));

    // Patient 700's first copy: only the patient question.
    sim.SetUser("    700");
    host.Boxes.clear();
    ASSERT_GT(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList{"Attention: Patient has changed|Data will be assigned to patient O2-7 <Luft, Lena>"});
    // A longer one is another recording.
    sim.SetUser("     42");
    ASSERT_TRUE(Dm->QryPatients->LocateKey(42));
    sim.SetRecording(QDateTime(QDate(2024, 5, 6), QTime(22, 0, 0)), Samples(630));
    host.Boxes.clear();
    ASSERT_GT(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList());
    EXPECT_EQ(Periods(), (QStringList{"42 600", "42 600", "700 600", "42 630"}));
    EXPECT_FALSE(sim.Deleted());
}

// A recorder's patient whom a search of the patient list hides: the night is stored for him and
// the lists end on him (the search ended) and on the new night. When the list still cannot
// show him, a box says where the recording went.
TEST_F(SpO2Readout, PatientHiddenByASearchEndsOnTheStoredPatient)
{
    sim.SetUser("    700");
    host.BoxAnswer = -1; // the recorder's patient
    QStringList stored;
    for (const bool showable : {true, false}) {
        SCOPED_TRACE(showable);
        sim.SetRecording(QDateTime(QDate(2024, 5, showable ? 6 : 7), QTime(22, 0, 0)), Samples(600));
        Dm->QryPatients->SetSqlFilter(QStringLiteral("(name = 'Kurz')"));
        Dm->QryPatients->SetFiltered(true);
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(42));
        ShowAllPatientsProc = showable ? std::function<void()>() : [] {};
        host.Boxes.clear();
        const int peId = TransferSpO2Data(nullptr);
        ShowAllPatientsProc = nullptr;
        ASSERT_GT(peId, 0);
        stored.append(QStringLiteral("700 600"));
        EXPECT_EQ(Periods(), stored);
        if (showable) {
            EXPECT_EQ(Boxes().size(), 1); // the patient question only
            EXPECT_FALSE(Dm->QryPatients->Filtered());
            EXPECT_EQ(CurrentPa(), 700);
            EXPECT_EQ(CurrentPe(), peId);
            EXPECT_NE(Profile->CrtSpO2->chart()->title(), "-");
        } else {
            ASSERT_EQ(Boxes().size(), 2);
            EXPECT_EQ(Boxes().at(1), "Data transmission Orvana QX71|The recording was stored for patient O2-7 <Luft, Lena>. This "
                                     "patient cannot be shown in the patient list; the window does not show his data.");
            EXPECT_EQ(host.Boxes.at(1).Flags, unsigned(MB_ICONWARNING));
            EXPECT_EQ(CurrentPa(), 42);
        }
    }
    Dm->QryPatients->SetFiltered(false);
}

// Cancel in the progress window at about a fifth of the recording ends the storage read: the
// recorder is told to stop sending, nothing is stored or told, the recording stays in the
// recorder, and the next read-out stores it whole.
TEST_F(SpO2Readout, CancelInTheProgressWindowStoresNothingAndKeepsTheRecorderUsable)
{
    sim.SetByteDelay(1); // 1600 bytes: about two seconds
    const TCancelledReadout r = RunCancelledReadout(CancelInProgressWindow(20), [] { return TransferSpO2Data(nullptr); });
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(r.Title, "Data transmission Orvana QX71");
    EXPECT_LT(r.AtPercent, 60);
    EXPECT_EQ(Boxes(), QStringList());
    EXPECT_EQ(Periods(), QStringList());
    EXPECT_EQ(host.Busy, 0);
    ASSERT_TRUE(sim.WaitUntilIdle());
    const QList<TCMS50FSimulator::TFrame> frames = sim.Frames();
    ASSERT_GE(frames.size(), 2);
    EXPECT_EQ(frames[frames.size() - 2].Values[0], 0xA6);
    EXPECT_EQ(frames.last().Values[0], 0xA7); // stop sending
    EXPECT_FALSE(sim.Deleted());

    sim.SetByteDelay(0);
    EXPECT_GT(TransferSpO2Data(nullptr), 0) << Boxes().join(';').toStdString();
    EXPECT_EQ(Periods(), QStringList{"42 600"});
}

TEST_F(SpO2Readout, ReadOutFailuresStoreNothing)
{
    sim.SetMonth13(true);
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    sim.SetMonth13(false);
    sim.SetNoData(true);
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), (QStringList{"QX71 data transmission|No device communication possible. Device doesn't reply or no data "
                                    "available.",
                                    "Reading data|No data could be transmitted. Please disable recording on QX71 and retry."}));
    EXPECT_EQ(Periods(), QStringList());
    EXPECT_EQ(host.Busy, 0);
    EXPECT_EQ(FrmProgress_NX(), nullptr);

    // A port that vanished: the error is shown, nothing is left open.
    host.Boxes.clear();
    AppRegSettings()->WrString(QStringLiteral("Interface\rO2Port"), QStringLiteral("/dev/no-such-port"));
    EXPECT_EQ(TransferSpO2Data(nullptr), 0);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes[0].Flags, unsigned(MB_ICONERROR));
    EXPECT_EQ(host.Busy, 0);
}

TEST_F(SpO2Readout, MoreThanADayKeepsTheFirst24Hours)
{
    sim.SetRecording(QDateTime(QDate(2024, 5, 6), QTime(8, 0, 0)), Samples(86400 + 300));
    TCMS50FTiming t;
    t.SilenceEnd = 500;
    SetSpO2RecorderTiming(t);
    ASSERT_GT(TransferSpO2Data(nullptr), 0);
    EXPECT_EQ(Boxes(), QStringList{"Reading data|Measuring seems to have lasted longer than 24h. Data only from the first 24 "
                                   "hours will be recorded."});
    EXPECT_EQ(Periods(), QStringList{"42 86400"});
}
