// The RI-2430 programming dialog against the recorder simulator: what it reads when it opens,
// the mode's fields, the input checks, the recorded programming sequence, the clock labels, a
// channel that does not open, and the activity window's bar on the program's device host.

#include "Recorder2430Fixture.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/abpm/Unt2430Settings.h"
#include "vitalog/abpm/UntActivity.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Opens the programming dialog on the simulated recorder and compares what the user would see with
// the commands, plan and pressures the simulator holds afterwards. Open makes the dialog without a
// modal loop, for tests that work on its controls; Run queues the input first and then blocks in
// Execute until the dialog closes. The simulator's log and the host's boxes accumulate, so they
// are cleared ahead of the step to be judged. Port and command set come from per-user settings,
// which a test changes through the fixture or directly. The activity window's test at the end
// needs neither simulator nor patient.
class Settings2430 : public Recorder2430Test
{
protected:
    // Opens the dialog on the simulator's plan (SetControls) and checks it did.
    std::unique_ptr<TFrmRI2430Settings> Open()
    {
        auto f = std::make_unique<TFrmRI2430Settings>(nullptr, dmNew);
        // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the dialog is handed out even when opening failed.
        EXPECT_TRUE(f->SetControls());
        return f;
    }
    // Runs Execute; Fill sets the controls, then OK is clicked.
    int Run(const std::function<void(TFrmRI2430Settings *)> &Fill)
    {
        AnswerSettings([Fill](TFrmRI2430Settings *f) {
            Fill(f);
            f->BtnOK->click();
            // If OK refuses the input the dialog stays open and Execute would not return.
            // Rejecting it ends the wait, and the caller then sees a result other than IDOK.
            if (f->isVisible())
                f->reject();
        });
        return TFrmRI2430Settings::Execute(nullptr, dmNew);
    }
    // Gives both starts, then both intervals, then "on" if the first start can be edited. An empty
    // interval leaves two blanks in a row.
    static QString Fields(TFrmRI2430Settings *F)
    {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(F->EdtStart1->text(), F->EdtStart2->text(), F->CmbIntvl1->currentText(), F->CmbIntvl2->currentText())
            .arg(F->GrpIntervals->isEnabled() && F->EdtStart1->isEnabled() ? "on" : "off");
    }
};

} // namespace

TEST_F(Settings2430, OpensOnTheRecorderPlanAndModesSetTheirFields)
{
    TSimPlan2430 plan = sim.Plan();
    plan.Mode = 3;
    plan.Display = 0;
    // The plan stores start, interval, start, interval, while Fields lists the starts first: 8,
    // 20, 21, 25 reads as "8 21 20" followed by an empty second interval.
    plan.Times[0] = 8, plan.Times[1] = 20, plan.Times[2] = 21, plan.Times[3] = 25; // 25: no list item
    sim.SetPlan(plan);
    sim.SetMaxInflation(230);
    auto f = Open();
    EXPECT_EQ(Commands(), (QList<int>{13, 16, 19}));
    // The recorder numbers its modes from 1 and the dialog from 0, so plan mode 3 is index 2.
    EXPECT_EQ(f->ModeIndex(), 2);
    EXPECT_EQ(Fields(f.get()), "8 21 20  on");
    EXPECT_EQ(f->CmbIntvl2->currentIndex(), -1);
    EXPECT_FALSE(f->ChbDisplay->isChecked());
    EXPECT_EQ(f->EdtInflation->AsInteger(), 230);
    EXPECT_EQ(f->LblPatName->text(), "Huber, Anna");
    EXPECT_FALSE(f->ChbClearMemory->isVisible());
    EXPECT_TRUE(f->ChbClearMemory->isChecked());
    // The connection is held just for the opening read: by the time the user can edit, the
    // activity window, the channel and the busy count must all be released.
    EXPECT_EQ(FrmActivity, nullptr);
    EXPECT_FALSE(Dev2430->Channel()->Connected());
    EXPECT_EQ(host.Busy, 0);
    const struct
    {
        int Mode;
        // Modes 0 and 1 put in fixed values and lock the fields. Going back to mode 2 must bring
        // back the recorder's own plan, including the interval that has no list item.
        const char *Fields;
    } cases[] = {{0, "7 22 15 30 off"}, {1, "0 0 15 30 off"}, {2, "8 21 20  on"}};
    for (const auto &c : cases) {
        f->RbtMode[c.Mode]->click();
        EXPECT_EQ(Fields(f.get()), c.Fields) << c.Mode;
    }
    f->show();
    Screenshot(f.get(), QStringLiteral("FrmRI2430Settings"));
}

TEST_F(Settings2430, InputChecks)
{
    struct TCase
    {
        int Mode;
        int Inflation;
        int Start1, Start2;
        const char *Interval1, *Interval2;
        bool OldSet;
        const char *Box; // "" valid
        // The object name of the control that must have the focus after a refusal; left empty
        // where the input is valid.
        const char *Focus;
    };
    // The pressure bounds 150 and 300 are both allowed. Starts of 23 and 0 are valid although the
    // period crosses midnight. For the 120-minute interval, 22:00 to 7:00 is 9 hours and no whole
    // number of steps, while 22:00 to 8:00 is 10 hours, exactly five.
    const TCase cases[] = {
        {-1, 180, 7, 22, "15", "30", false, "Invalid Mode|Please select mode", "RbtMode0"},
        {0, 149, 7, 22, "15", "30", false,
         "Invalid Value|Allowed max. inflation pressure: >= 150 mmHg and <= 300 mmHg.", "EdtInflation"},
        {0, 150, 7, 22, "15", "30", false, "", ""},
        {0, 300, 7, 22, "15", "30", false, "", ""},
        {0, 301, 7, 22, "15", "30", false,
         "Invalid Value|Allowed max. inflation pressure: >= 150 mmHg and <= 300 mmHg.", "EdtInflation"},
        {0, 0, 7, 22, "15", "30", true, "", ""}, // the old set sends no pressure
        {2, 180, 24, 22, "15", "30", false, "Invalid Start of Period|Time > 23:00 not permitted", "EdtStart1"},
        {2, 180, 7, 24, "15", "30", false, "Invalid Start of Period|Time > 23:00 not permitted", "EdtStart2"},
        {2, 180, 23, 0, "15", "30", false, "", ""},
        {2, 180, 9, 9, "15", "30", false, "Invalid Interval|Start and end time of interval may not be identical.",
         "EdtStart2"},
        {1, 180, 0, 0, "15", "30", false, "", ""}, // sleep mode: equal starts pass
        {2, 180, 7, 22, "15", "120", false, "Invalid Interval|Interval and start of period do not match", "EdtStart1"},
        {2, 180, 7, 22, "120", "30", false, "Invalid Interval|Interval and start of period do not match", "EdtStart1"},
        {2, 180, 8, 22, "15", "120", false, "", ""},
    };
    for (const TCase &c : cases) {
        AppRegSettings()->WrBoolean(QStringLiteral("Interface\r2430OldCommandSet"), c.OldSet);
        TFrmRI2430Settings f(nullptr, dmNew);
        f.show();
        // The mode is set ahead of the other fields, because choosing one can replace the starts
        // and intervals and would wipe out the values of the case.
        f.SetModeIndex(c.Mode);
        f.EdtInflation->SetAsInteger(c.Inflation);
        f.EdtStart1->SetAsInteger(c.Start1);
        f.EdtStart2->SetAsInteger(c.Start2);
        f.CmbIntvl1->setCurrentText(c.Interval1);
        f.CmbIntvl2->setCurrentText(c.Interval2);
        host.Boxes.clear();
        const QString what = QStringLiteral("%1 %2 %3-%4 %5/%6").arg(c.Mode).arg(c.Inflation).arg(c.Start1).arg(c.Start2)
                                 .arg(QLatin1String(c.Interval1), QLatin1String(c.Interval2));
        EXPECT_EQ(f.CheckControls(), *c.Box == 0) << what.toStdString();
        // An ASSERT, because the lines below take the first box and it has to exist. With no box
        // shown the joined list is empty, which matches a valid case.
        ASSERT_EQ(HostBoxes().join(""), QLatin1String(c.Box)) << what.toStdString();
        if (*c.Box) {
            EXPECT_EQ(host.Boxes.at(0).Flags, unsigned(MB_ICONWARNING));
            ASSERT_TRUE(f.focusWidget()) << what.toStdString();
            EXPECT_EQ(f.focusWidget()->objectName(), QLatin1String(c.Focus)) << what.toStdString();
        }
    }
}

// Programs the recorder once per case and checks both the order of the commands and the state they
// leave behind.
TEST_F(Settings2430, ProgramsPlanClockMemoryAndPressuresInOrder)
{
    struct TCase
    {
        const char *Name;
        bool OldSet;
        int Mode;
        int Inflation;
        QList<int> Commands; // after the opening read
        qint64 Id;
        int Sleep, Start1, Int1, Start2, Int2;
        // The initial pressure follows the maximum but stops at 190: a maximum of 180 gives 180,
        // while 200 and 250 both give 190.
        int Init, Max; // the recorder's pressures after programming (-1: as before)
    };
    // In the sleep case the dialog shows intervals of 15 and 30, and the plan then holds 15 for
    // both with Sleep at 30. The old command set sends neither 34 nor 33, so the pressures stay as
    // they were, and its plan carries no patient number.
    const QList<TCase> cases = {
        {"standard 180", false, 0, 180, {13, 32, 31, 12, 34, 33}, PaID, 0, 7, 15, 22, 30, 180, 180},
        {"standard 250", false, 0, 250, {13, 32, 31, 12, 34, 33}, PaID, 0, 7, 15, 22, 30, 190, 250},
        {"sleep button", false, 1, 200, {13, 32, 31, 12, 34, 33}, PaID, 30, 0, 15, 0, 15, 190, 200},
        {"old command set", true, 0, 0, {13, 30, 31, 12}, 0, 0, 7, 15, 22, 30, -1, -1},
    };
    for (const TCase &c : cases) {
        Settings(QStringLiteral("2430OldCommandSet"), c.OldSet);
        sim.SetMaxInflation(200);
        sim.SetReadoutHead("50PC");
        host.Boxes.clear();
        host.Pauses.clear();
        const int initBefore = sim.InitInflation(), maxBefore = sim.MaxInflation();
        EXPECT_EQ(Run([&](TFrmRI2430Settings *f) {
                      // Cleared from inside the dialog, after the opening read, so that the log
                      // holds the programming commands alone.
                      sim.ClearLog();
                      f->RbtMode[c.Mode]->click();
                      if (!c.OldSet)
                          f->EdtInflation->SetAsInteger(c.Inflation);
                  }),
                  IDOK)
            << c.Name;
        EXPECT_EQ(HostBoxes(), QStringList{"Initialization RI2430|Attention: All data in device will be cleared."}) << c.Name;
        EXPECT_EQ(Commands(), c.Commands) << c.Name;
        const TSimPlan2430 plan = sim.Plan();
        EXPECT_EQ(plan.ID, c.Id) << c.Name;
        EXPECT_EQ(plan.Mode, c.Mode + 1) << c.Name;
        EXPECT_EQ(plan.Sleep, c.Sleep) << c.Name;
        EXPECT_EQ(QList<int>({plan.Times[0], plan.Times[1], plan.Times[2], plan.Times[3]}),
                  QList<int>({c.Start1, c.Int1, c.Start2, c.Int2}))
            << c.Name;
        EXPECT_EQ(sim.InitInflation(), c.Init < 0 ? initBefore : c.Init) << c.Name;
        EXPECT_EQ(sim.MaxInflation(), c.Max < 0 ? maxBefore : c.Max) << c.Name;
        EXPECT_TRUE(sim.MemoryCleared()) << c.Name;
        // SetUp put the clock to May 2024, so a value close to the present shows that it was set.
        // Two minutes leave room for a clock without seconds and for the run itself.
        EXPECT_LT(std::abs(sim.Clock().secsTo(QDateTime::currentDateTime())), 120) << c.Name;
        EXPECT_EQ(host.Busy, 0) << c.Name;
        EXPECT_EQ(FrmActivity, nullptr) << c.Name;
        // The dialog's own waits (opening read and programming) went through the host.
        EXPECT_EQ(host.Pauses.count(250), c.OldSet ? 3 : 6) << c.Name;
        EXPECT_GE(host.PassCalls, host.Pauses.size()) << c.Name;
    }
}

TEST_F(Settings2430, DeviceClockLabelKeepsItsOffset)
{
    const QDateTime now = QDateTime::currentDateTime();
    sim.SetClock(now.addSecs(-3 * 3600));
    auto f = Open();
    const TFormatSettings &fs = FormatSettings();
    const QString format = fs.ShortDateFormat + " " + fs.ShortTimeFormat;
    // The label texts are parsed back with the format they are shown in. The difference of two
    // such values is in days, hence the factor 24 * 60 for minutes.
    const TDateTime sys = StrToDateTimeByMask(format, f->LblSysTime->text());
    const TDateTime dev = StrToDateTimeByMask(format, f->LblDevTime->text());
    // The recorder's clock has minutes only: the offset is three hours less the seconds.
    EXPECT_NEAR((sys - dev) * 24 * 60, 180, 1.5);
    // Called directly instead of waiting for the timer. The channel is closed by now, so the
    // device time has to move on from the offset found at opening.
    f->TimerTimer();
    EXPECT_NEAR((StrToDateTimeByMask(format, f->LblSysTime->text()) - StrToDateTimeByMask(format, f->LblDevTime->text())) * 24 * 60,
                180, 1.5);
}

// The first three failures end Execute with IDABORT before a dialog appears, so no answer is
// queued for them.
TEST_F(Settings2430, FailuresOnOpeningAndProgramming)
{
    // A recorder that does not answer the clock: the dialog does not open.
    sim.SetFault(TRI2430Simulator::fSilence);
    EXPECT_EQ(TFrmRI2430Settings::Execute(nullptr, dmNew), IDABORT);
    EXPECT_EQ(HostBoxes(), QStringList{"Interface (" + sim.SlavePath() + ")|No device connected."});
    sim.SetFault(TRI2430Simulator::fNone);
    // No port configured.
    Settings(QStringLiteral("2430Port"), QString());
    host.Boxes.clear();
    EXPECT_EQ(TFrmRI2430Settings::Execute(nullptr, dmNew), IDABORT);
    EXPECT_EQ(HostBoxes(), QStringList{"Interface|No interface defined. See <Settings...>"});
    // A port that does not open: the check list.
    Settings(QStringLiteral("2430Port"), TestEnv::NewTempDir("noport") + "/tty");
    host.Boxes.clear();
    EXPECT_EQ(TFrmRI2430Settings::Execute(nullptr, dmNew), IDABORT);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_TRUE(host.Boxes.at(0).Text2.startsWith("The device can not be recognized")) << host.Boxes.at(0).Text2.toStdString();
    EXPECT_TRUE(host.Boxes.at(0).Text2.endsWith("\r\n3. the cable is connected correctly with the RI-2430?"));
    // The channel does not open for programming: the user is told, nothing is sent.
    Settings(QStringLiteral("2430Port"), sim.SlavePath());
    auto f = Open();
    f->RbtMode[0]->click();
    f->EdtInflation->SetAsInteger(180);
    // The device object is replaced while the dialog is already open, so the failure hits the
    // programming and not the opening read.
    Settings(QStringLiteral("2430Port"), TestEnv::NewTempDir("gone") + "/tty");
    // The opening read has filled the log; it must be empty here for the check below to show that
    // no command went out.
    sim.ClearLog();
    host.Boxes.clear();
    EXPECT_FALSE(f->ReadControls());
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes.at(0).Text, "The connection to the RI-2430 could not be opened; the recorder was not programmed.");
    EXPECT_TRUE(host.Boxes.at(0).Text2.contains("gone/tty")) << host.Boxes.at(0).Text2.toStdString();
    EXPECT_TRUE(sim.Commands().isEmpty());
    EXPECT_EQ(FrmActivity, nullptr);
    EXPECT_EQ(host.Busy, 0);
}

// The program's host moves the activity window's bar on the passes of a conversation, at most
// once per 50 ms, and during its pauses.
TEST(ActivityWindow, ProgramHostStepsTheBarAtMostEvery50Ms)
{
    TDMDeviceHost program;
    // The host lives on this function's stack, so the global pointer is taken back at the end; it
    // would dangle otherwise.
    SetDeviceHost(&program);
    {
        // The inner block ends the window's life before the last checks, which expect both the
        // form and its bar to be gone.
        TActivityWindow window(nullptr);
        ASSERT_NE(FrmActivity, nullptr);
        EXPECT_TRUE(FrmActivity->isVisible());
        EXPECT_EQ(FrmActivity->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(FrmActivity->LblNote->text(), "Initialisierung RI2430..."); // German without a data module
        TQxcActivityBar *bar = FrmActivity->ActivityBar;
        EXPECT_EQ(bar->size(), QSize(400, 21));
        // At least 400 ms of passes, longer on a loaded machine until the bar moved three times;
        // the bound is judged against the time the passes really took.
        int moves = 0, last = bar->X();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400 || (moves < 3 && t.elapsed() < 5000)) {
            DeviceHost().ConversationPass();
            if (bar->X() != last) {
                ++moves;
                last = bar->X();
            }
        }
        EXPECT_GE(moves, 3);
        // One move per full 50 ms plus one for the move that may come right at the start: 400 ms
        // allow 400 / 50 + 1 = 9.
        EXPECT_LE(moves, t.elapsed() / 50 + 1);
        // A pause moves it too.
        const int before = bar->X();
        // 120 ms is longer than the 50 ms between two steps, so at least one step falls within the
        // pause.
        DevicePause(120);
        EXPECT_NE(bar->X(), before);
    }
    EXPECT_EQ(FrmActivity, nullptr);
    EXPECT_EQ(DeviceActivityBar(), nullptr);
    SetDeviceHost(nullptr);
}
