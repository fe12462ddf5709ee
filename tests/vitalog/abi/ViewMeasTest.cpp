// The live ABI/PWV view through the fake four-cuff device, on a data module started on a copy
// of the shipped database: measurements with and without the PWV phase, the device's cancel and
// errors, the sensor tests, saving, the step popups.

#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuFrmPopupMsg.h"
#include "qvu/ui/QvuTickCount.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/FakeAbiDevice.h"
#include "support/ProductDb.h"
#include "support/UdpListener.h"
#include "support/VitalogStart.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/abi/UntAbiBody.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QChartView>
#include <QLabel>
#include <QPushButton>

#include <functional>

using namespace VitalogTest;
using F = TFakeAbiDevice;

namespace {

// The clock of all tests here, in milliseconds. It lies at namespace scope because the tick source
// is a lambda without captures. It moves only when a test or Tick() adds to it, so durations are
// exact and do not depend on the speed of the machine.
quint64 Ticks = 0;

// Stands in for the main window: keeps the numbers (n of WM_USER + n) and wParams it got.
class TMainRecorder : public QWidget
{
public:
    // In order of arrival: first the message number less WM_USER_BASE, second the wParam. Tests
    // that run the view more than once clear the list in between.
    QList<QPair<int, qintptr>> Messages;
    QList<int> Numbers() const
    {
        QList<int> n;
        for (const auto &m : Messages)
            n << m.first;
        return n;
    }

protected:
    // Takes every event of the user range and casts it unchecked, so nothing but a TWindowMessage
    // may be posted to this widget with such a type. Other events go on to QWidget, which needs
    // them.
    bool event(QEvent *E) override
    {
        if (E->type() >= QEvent::User && E->type() < QEvent::MaxUser) {
            const auto *m = static_cast<const TWindowMessage *>(E);
            Messages.append({m->Msg() - WM_USER_BASE, m->WParam()});
            return true;
        }
        return QWidget::event(E);
    }
};

QColor TextColor(const QLabel *L)
{
    return L->palette().color(QPalette::WindowText);
}

QColor LampColor(const QWidget *W)
{
    return W->palette().color(QPalette::Window);
}

// Expected numbers are written with a point and turned into the form the labels use: with a comma
// as separator "0.90" becomes "0,90".
QString Dec(const char *Text)
{
    return QString::fromLatin1(Text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

// A finished cuff: inflation, three oscillation samples, the result sys/dia (pulse 70, MAP 93).
F::TScript Cuff(F::TCuff C, int Sys, int Dia = 80)
{
    // The result message carries the pulse pressure, not the systolic value: Cuff(C, 130) sends 50
    // and 80. Pulse and MAP stay 70 and 93 whatever Sys and Dia are.
    return {{C, F::Pressure(C, 60)},       {C, F::Sample(C, 180, 20, 40)}, {C, F::Sample(C, 150, 60, 40)},
            {C, F::Sample(C, 120, 30, 40)}, {C, F::Result(C, Sys - Dia, Dia, 70, 93)}};
}

// The parameters run left arm, right arm, left leg, right leg, but the cuffs are played right arm,
// left arm, right leg, left leg, one after the other. A 0 leaves the cuff out. Measure(130, 120,
// 117, 143) plays right arm 120, left arm 130, right leg 143, left leg 117.
F::TScript Measure(int LeftArm, int RightArm, int LeftLeg, int RightLeg)
{
    F::TScript s;
    for (auto [c, sys] : {std::pair{F::RightArm, RightArm}, std::pair{F::LeftArm, LeftArm},
                          std::pair{F::RightLeg, RightLeg}, std::pair{F::LeftLeg, LeftLeg}})
        if (sys > 0)
            s += Cuff(c, sys);
    return s;
}

// Runs the view against the fake device with everything that moves by itself under the test's
// control: the clock is Ticks, the view's timer is called by hand, and main collects what the view
// posts to the main window. SetUp leaves a view that has not started a run; a test sets the fake's
// scripts first and then calls SetControls with the mode.
class ViewMeas : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        SetUdpTracePortOverride(udp.Port());
        UseEnglish();
        Dm = StartOnShippedCopy(QStringLiteral("viewmeas"));
        // A failure ends only SetUp; the test body is then skipped, but TearDown still runs and
        // must cope with host being null.
        ASSERT_TRUE(Dm);
        // Inserted before the queries are opened, so that Locate below finds the row. The height
        // of 170 cm is the 1.70 m from which the PWV tests compute their path length.
        Dm->Connection().ExecuteImmediate(
            QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (500, '500', 'Muster', 170)"));
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 500));
        // A program-wide value, fixed here because the colour checks depend on it: an ABI of
        // exactly 0.90 must count as not above it.
        AbiLimit = 0.9;
        Ticks = 100000;
        SetTickSource([] { return Ticks; });
        // The transport has to be in place before NewView(), because the view opens its device and
        // reads the product string when it is made.
        SetHidTransport(&fake);
        MainFormHandle = &main;
        host = new QWidget;
        host->resize(1100, 720);
        view = NewView();
        host->show();
    }
    // Also called by tests that need a view with a freshly opened device; they delete the old view
    // first. The interval of 24 hours keeps the real timer from firing, while isActive() still
    // tells whether the view wants ticks.
    TFraViewMeas *NewView()
    {
        auto *v = new TFraViewMeas(host);
        v->setGeometry(0, 0, 1100, 720);
        v->Timer->setInterval(24 * 3600 * 1000);
        return v;
    }
    void TearDown() override
    {
        // Takes the view along as its child, whichever one a test left there, while the fake
        // device and the tick source are still installed. After an early end of SetUp host is null
        // and the delete does nothing.
        delete host;
        MainFormHandle = nullptr;
        SetHidTransport(nullptr);
        SetTickSource(nullptr);
        ClearPopupMsgs();
        SetUdpTracePortOverride(0);
        VitalogStart::TearDown();
    }

    // Lets the reports the device sent reach the view.
    void Settle()
    {
        // Fetched anew on each call, since tests unplug the device or replace the view; without a
        // device there is nothing to wait for.
        THidDevice *d = view->Link().Device();
        ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] {
            // All reports sent must have been read. They must also have been handed on, but only
            // if a data handler is attached: without one they stay in the queue, and waiting for
            // it to empty would run into the timeout.
            return !d || (d->ReportsRead() == fake.ReportsSentToOpeners() && (!d->HasDataHandler() || d->ReportsWaiting() == 0));
        }));
        QCoreApplication::processEvents();
    }
    // Runs the view's tick Count times, 10 ms apart, while its timer is on (the tests hold the
    // timer's own interval far out and tick by hand).
    void Tick(int Count = 1)
    {
        // Reports are delivered before the clock moves, so each tick works on all the device has
        // said so far. The clock goes on even when the view has stopped its timer, but the view is
        // then no longer ticked. The last Settle() brings in what the device answered to the last
        // tick.
        for (int i = 0; i < Count; ++i) {
            Settle();
            Ticks += 10;
            if (view->Timer->isActive())
                view->TimerTimer();
        }
        Settle();
    }
    // Ticks until Done holds (at most 20 s of ticks).
    bool TickUntil(const std::function<bool()> &Done)
    {
        // Done is asked before each tick, so a condition that already holds costs no time. The
        // limit is 2000 ticks of 10 ms; the return value asks once more, after the last tick.
        for (int i = 0; i < 2000 && !Done(); ++i)
            Tick();
        return Done();
    }
    bool Stopped() { return !view->Timer->isActive(); }
    // Ticks until the device has told everything and has nothing unanswered.
    void Drain()
    {
        // Three places can still hold something: messages queued in the fake, one sent that lacks
        // its acknowledgement, and reports the view has not worked off. Tests call this before
        // ClearCommands() so that late acknowledgements do not turn up among the commands they
        // check.
        ASSERT_TRUE(TickUntil([&] { return fake.Pending() == 0 && !fake.Waiting() && view->ReportsWaiting() == 0; }));
    }
    // The messages posted to the main window so far.
    QList<int> Posted()
    {
        // Posted messages reach the recorder only through the event loop, so it has to run before
        // the list is read.
        QCoreApplication::processEvents();
        return main.Numbers();
    }
    int Count(const QString &Sql) { return Dm->SelectOneInt(Sql); }
    void Screenshot(const QString &Name)
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(view->grab().save(dir + QLatin1Char('/') + Name));
    }

    TDMMain *Dm = nullptr;
    TUdpListener udp;
    TFakeAbiDevice fake;
    TMainRecorder main;
    QWidget *host = nullptr;
    TFraViewMeas *view = nullptr;
};

} // namespace

TEST(ViewMeasRules, PwvPressuresLayoutAndCommand)
{
    // The first argument is the pulse pressure, the second the diastolic one; the cuff pressure is
    // Dia + PP / 3, rounded. 31 and 40 give 50.33, so 50; 45 and 85 give exactly 100. A value
    // below 50 is replaced by 80, which also covers a cuff without values (0, 0).
    EXPECT_EQ(PwvCuffPressure(30, 35), 80);  // 45 is below 50
    EXPECT_EQ(PwvCuffPressure(31, 40), 50);  // 50.33
    EXPECT_EQ(PwvCuffPressure(45, 85), 100);
    EXPECT_EQ(PwvCuffPressure(154, 0), 51); // 51.33
    EXPECT_EQ(PwvCuffPressure(155, 0), 52); // 51.67
    EXPECT_EQ(PwvCuffPressure(0, 0), 80);
    // Each pressure is written as upper-case hex without separators, with at least two digits, and
    // a 0x03 byte closes the command: 80, 50, 255 and 300 become 50, 32, FF and 12C. A value above
    // 255 is neither cut nor limited here.
    EXPECT_EQ(PwvCommand({80, 50, 255, 300}), QByteArray("PWV5032FF12C\x03"));

    // The picture panel between the corners; the figure keeps 247:563.
    const TViewMeasLayout l = ViewMeasLayout(1000, 700, 260, 190, 150);
    // 411 is 260 + 150 + 1 and 191 is 190 + 1, with the same space kept on the other side: 1000 -
    // 2 * 411 leaves a width of 178.
    EXPECT_EQ(l.Panel10, QRect(411, 191, 178, 317));
    // The height of 317 gives a width of 317 * 247 / 563 = 139; the remaining 39 pixels are halved
    // to a left margin of 19.
    EXPECT_EQ(l.Picture, QRect(19, 0, 139, 317));               // wider than the figure: full height
    // The width of 100 gives a height of 100 * 563 / 247 = 228, and (563 - 228) / 2 puts the top
    // at 167.
    EXPECT_EQ(AbiBodyRect(100, 563), QRect(0, 167, 100, 228)); // narrower: full width
    EXPECT_EQ(AbiBodyRect(247, 563), QRect(0, 0, 247, 563));
    // The two sides alone need 822 of the 500 pixels; the size must come out as 0 and not
    // negative.
    EXPECT_EQ(ViewMeasLayout(500, 300, 260, 190, 150).Panel10.size(), QSize(0, 0)); // no room
}

// The full course of an ABI run: all four cuffs deliver, the view stops its timer by itself, shows
// both indices with their colours and enables saving.
TEST_F(ViewMeas, APlainMeasurementEndsWithBothAbiAndSavingOffered)
{
    fake.SetAbiScript(Measure(130, 120, 117, 143));
    view->SetControls(rmBeforeRun);
    view->show();
    EXPECT_EQ(view->RunMode(), rmRunning);
    // The device is cleared before it is started. STR belongs to a start from the program; a run
    // started at the device must go without it.
    EXPECT_EQ(fake.Commands().mid(0, 2), QStringList({QStringLiteral("CLR"), QStringLiteral("STR")}));
    EXPECT_EQ(Posted(), QList<int>{0x03});
    ASSERT_TRUE(TickUntil([&] { return view->Profile(poTopLeft).Finished(); }));
    Screenshot(QStringLiteral("abi_live.png")); // two cuffs done, two to go
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));

    EXPECT_EQ(LampColor(view->Shape5), QColor(0, 128, 0));
    EXPECT_TRUE(view->BtnSaveMeas->isEnabled());
    EXPECT_EQ(view->LblABILeft->text(), Dec("0.90"));   // 117 / the greater arm 130
    EXPECT_EQ(view->LblABIRight->text(), Dec("1.10"));  // 143 / 130
    EXPECT_EQ(TextColor(view->LblABILeft), QColor(255, 0, 0)); // not above the limit 0.9
    EXPECT_EQ(TextColor(view->LblABIRight), QColor(0, 128, 0));
    // The difference between the arms, 130 - 120.
    EXPECT_EQ(view->LblDiffSysO->text(), QStringLiteral("10"));
    EXPECT_EQ(view->LblSysLeftTop->text(), QStringLiteral("130"));
    EXPECT_EQ(view->LblArrLeftTop->text(), QStringLiteral("No"));
    // With the result in, the systolic value takes the place of the running cuff pressure.
    EXPECT_TRUE(view->LblSysLeftTop->isVisible());
    EXPECT_FALSE(view->LblCPLeftTop->isVisible());
    EXPECT_EQ(view->LblSysRightBottom->text(), QStringLiteral("143"));
    // One bar for each of the three oscillation samples that Cuff() sends.
    EXPECT_EQ(view->Profile(poTopLeft).Bars->Count(), 3);
    EXPECT_EQ(view->ChartView(poTopLeft)->chart()->title(), QStringLiteral("left arm"));
    // Every cuff message was acknowledged once: four acks per cuff for its 5 messages.
    EXPECT_EQ(fake.Commands().count(QStringLiteral("CAL")), 5);
    EXPECT_EQ(fake.Commands().count(QStringLiteral("CBR")), 5);
    EXPECT_FALSE(fake.Waiting());
}

TEST_F(ViewMeas, WithTheLeftSideOnlyTheRightAbiStaysEmpty)
{
    fake.SetAbiScript(Measure(130, 0, 117, 0));
    view->SetControls(rmBeforeRun);
    // Waiting for Stopped() would fail here: two cuffs never report, so the view keeps its timer
    // running.
    ASSERT_TRUE(TickUntil([&] { return view->Profile(poBottomLeft).Finished() && fake.Pending() == 0 && !fake.Waiting(); }));
    Tick();
    EXPECT_EQ(view->LblABILeft->text(), Dec("0.90"));
    EXPECT_EQ(view->LblABIRight->text(), QStringLiteral("-"));
    EXPECT_TRUE(view->Timer->isActive()); // the right side is still awaited
    EXPECT_TRUE(view->BtnSaveMeas->isEnabled());
}

// First the save is refused with No, which must leave the run going; then the remaining cuffs come
// in and the same run is saved without a question.
TEST_F(ViewMeas, SavingAnIncompleteMeasureAsksFirstAndStoresTheWholeMeasureOnce)
{
    fake.SetAbiScript(Measure(130, 0, 0, 0));
    view->SetControls(rmBeforeRun);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return view->Profile(poTopLeft).Finished(); }));
    // Has to be laid ready before the click, because the question is answered from this list while
    // BtnSaveMeasClick is running.
    Answers() << IDNO;
    view->BtnSaveMeasClick();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().at(0).Text, QStringLiteral("Measurement not complete, save anyhow?"));
    EXPECT_EQ(Boxes().at(0).Flags, 36u);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 0);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->Timer->isActive());

    // The rest of the measure, then saving for the patient of the last GDT request.
    for (F::TCuff c : {F::RightArm, F::RightLeg, F::LeftLeg})
        for (const auto &m : Cuff(c, c == F::RightArm ? 120 : 140))
            fake.Queue(m.first, m.second);
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    // The measure must be stored under this number; the check of pa_id below looks for it.
    ImportPaID = 500;
    int changes = 0;
    // Attached just before saving, so that only the notifications of the save are counted.
    Dm->SrcMeasures->SetOnDataChange([&](TFBDataSource *) { ++changes; });
    Boxes().clear();
    view->BtnSaveMeasClick();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 1);
    // Four cuffs with three samples each.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles")), 12);
    EXPECT_EQ(Count(QStringLiteral("select pa_id from measures")), 500);
    EXPECT_EQ(Count(QStringLiteral("select me_id from measures")), view->MeID());
    EXPECT_EQ(ImportPatient.LastMEID, view->MeID());
    EXPECT_EQ(Dm->QryMeasures->FieldByName(QStringLiteral("ME_ID")).AsInteger(), view->MeID());
    EXPECT_EQ(changes, 1); // once, after the list was read again
    // The measures' list beside the picture shows the stored measure's date and time whole.
    ASSERT_EQ(view->GrdMeasures->model()->rowCount(), 1);
    EXPECT_EQ(CutCells(view->GrdMeasures), QStringList());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04}));
}

// The database refuses the over-long text, and the whole measure must be undone: neither a row in
// measures nor single profiles may remain. The view stays open with its data, so no end is posted
// to the main window.
TEST_F(ViewMeas, AFailedSaveStoresNothingAndKeepsSavingOffered)
{
    fake.SetAbiScript(Measure(130, 120, 117, 143));
    view->SetControls(rmBeforeRun);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    view->Profile(poBottomLeft).SetErrStr(QString(101, QLatin1Char('x'))); // longer than its column
    view->BtnSaveMeasClick();
    ASSERT_EQ(Boxes().size(), 1); // the data module's message of the database error
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles")), 0);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->BtnSaveMeas->isEnabled());
    EXPECT_EQ(Posted(), QList<int>{0x03}); // still running
}

// The same code 0xC0 ends a measurement and a sensor test, but with different commands: CLR after
// a measurement, TEST OFF after a test. A finished test also posts 0x01 after the end message
// 0x04.
TEST_F(ViewMeas, TheDeviceCancelsAMeasurementOrATest)
{
    // The cuff is left inflating without a result, so the cancel arrives in the middle of a
    // measurement.
    fake.SetAbiScript({{F::LeftArm, F::Pressure(F::LeftArm, 80)}});
    view->SetControls(rmBeforeRun);
    view->show();
    Drain();
    fake.ClearCommands();
    fake.Queue(F::LeftArm, F::Code(F::LeftArm, 0xC0));
    Tick();
    // Unlike a cancel by the user, which ends with STP, a cancel made at the device is answered
    // with CLR alone.
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("CLR")});
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(view->RunMode(), rmCancelByDevice);
    // The view takes the time from the tick source, and the clock has not moved since the tick
    // that handled the cancel.
    EXPECT_EQ(AbiStopTicks, qint64(Ticks));
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04}));

    main.Messages.clear();
    view->SetControls(rmTestA);
    view->show();
    EXPECT_EQ(Posted(), QList<int>{0x03});
    EXPECT_EQ(view->BtnStart->text(), QStringLiteral("Finish test"));
    Drain();
    fake.ClearCommands();
    fake.Queue(F::LeftArm, F::Code(F::LeftArm, 0xC0));
    ASSERT_TRUE(TickUntil([&] { return !view->isVisible(); }));
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("TEST OFF")});
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04, 0x01}));
}

TEST_F(ViewMeas, MaximumMeasurementTimeStopsTheDeviceAndWarnsThroughTheMainWindow)
{
    fake.SetAbiScript({{F::RightLeg, F::Pressure(F::RightLeg, 80)}, {F::RightLeg, F::Code(F::RightLeg, 0xF2)}});
    view->SetControls(rmBeforeRun);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return !view->isVisible(); }));
    EXPECT_EQ(fake.Commands().mid(fake.Commands().size() - 2), QStringList({QStringLiteral("CLR"), QStringLiteral("STP")}));
    EXPECT_EQ(view->LblErrLegRight->text(), AbiErrorText(0xF2));
    // Here the recorder is read directly instead of through Posted(), because the wParam counts as
    // well.
    QCoreApplication::processEvents();
    ASSERT_EQ(main.Messages.size(), 3);
    EXPECT_EQ(main.Messages.at(0).first, 0x03);
    EXPECT_EQ(main.Messages.at(1).first, 0x04);
    EXPECT_EQ(main.Messages.at(2), (QPair<int, qintptr>(0x15, 3))); // the right leg
}

// Goes through the whole PWV run: the cuffs, the countdown by the clock, the pressures sent, the
// transit times and the end by code 0x69. The end code is queued by hand, so that the state during
// the phase can be checked before it.
TEST_F(ViewMeas, ThePwvPhaseCountsDownSendsThePressuresAndShowsTheVelocities)
{
    // Right arm PP 31 / Dia 40 (50.33: 50), left arm PP 30 / Dia 35 (45: 80), legs 140 / 80.
    F::TScript s;
    s += Cuff(F::RightArm, 71, 40);
    s += Cuff(F::LeftArm, 65, 35);
    s += Cuff(F::RightLeg, 140);
    s += Cuff(F::LeftLeg, 140);
    fake.SetAbiScript(s);
    F::TScript pwv;
    for (F::TCuff arm : {F::RightArm, F::LeftArm}) {
        pwv.append({arm, F::Pressure(arm, 50)});
        // The 300 ms value must not count: the expected velocity rests on 105 ms, the mean of 100
        // and 110, while all three together would give 170.
        for (int ms : {100, 110, 300})
            pwv.append({arm, F::TransitTime(arm, 1, 2, ms)});
    }
    fake.SetPwvScript(pwv, {F::PwaRecord(F::LeftArm, QList<int>(20, 500))});
    view->SetControls(rmPWV);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return view->MsgCounter() == 20; })); // all four finished
    EXPECT_FALSE(view->BtnSaveMeas->isEnabled());
    // The countdown is measured from here, the moment the fourth cuff has finished.
    const quint64 lastCuff = Ticks;
    // The text of each step: set at 21 and at every even count.
    QStringList texts{view->LblMsg->text()};
    fake.ClearCommands();
    // The second condition only keeps a countdown that hangs from looping for ever.
    while (view->MsgCounter() >= 0 && Ticks - lastCuff < 20000) {
        const int before = view->MsgCounter();
        Tick(); // the device says nothing meanwhile; the countdown goes by the clock
        // A change of the counter means that the tick has just handled the count in before. Even
        // counts set the text with half their value: 20 shows 10 seconds, 2 shows 1 second.
        if (view->MsgCounter() != before && before > 0 && before % 2 == 0)
            texts << view->LblMsg->text();
    }
    // The 10 comes twice: once from the text that stood there at the start, once from count 20.
    QStringList expected{QStringLiteral("PWV measurement starting in 10 seconds…")};
    for (int n = 10; n >= 1; --n)
        expected << QStringLiteral("PWV measurement starting in %1 seconds…").arg(n);
    EXPECT_EQ(texts, expected);
    // From 20 down to -1 the counter takes 21 steps of 500 ms.
    EXPECT_EQ(Ticks - lastCuff, 10500u);
    EXPECT_EQ(view->LblMsg->text(), QString());
    // 32, 50, 64 and 64 are the hex forms of 50, 80, 100 and 100; the legs get 80 + 60 / 3 = 100.
    // The arms have different pressures so that a swap of the two would show.
    EXPECT_EQ(fake.Commands().mid(0, 2),
              QStringList({QStringLiteral("PWV32506464\x03"), QStringLiteral("CLR")})); // right arm 50, left arm 80
    EXPECT_EQ(fake.PwvPressures(), QList<int>({50, 80, 100, 100}));
    EXPECT_TRUE(view->PWVRunning());
    EXPECT_TRUE(view->LblPWVLeft->isVisible());

    ASSERT_TRUE(TickUntil([&] { return view->Profile(poTopLeft).PWACount() == 20; }));
    EXPECT_TRUE(view->LblMsg->text().startsWith(QLatin1String("PWV "))); // the progress mark
    fake.Queue(F::LeftArm, F::Code(F::LeftArm, 0x69));
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    // Path length in metres over 0.105 s, with one decimal, padded on the left to four characters
    // as the labels show it.
    const QString pwv20 = FloatToStrLocale(PwvPathLength(1.70) / 0.105, 1, true).rightJustified(4);
    EXPECT_EQ(view->LblPWVLeft->text(), QStringLiteral("baPWV ") + pwv20);
    EXPECT_EQ(view->LblPWVRight->text(), QStringLiteral("baPWV ") + pwv20);
    const double cf = EstimateCfPwv(PwvPathLength(1.70) / 0.105, PwvPathLength(1.70) / 0.105);
    EXPECT_EQ(view->LblAoPWV->text(), FloatToStrLocale(cf, 1, true).rightJustified(4));
    EXPECT_EQ(TextColor(view->LblAoPWV), CfPwvColor(cf));
    EXPECT_TRUE(view->LblAoPWV->isVisible());
    EXPECT_TRUE(view->BtnSaveMeas->isEnabled());
    EXPECT_EQ(LampColor(view->Shape5), QColor(0, 128, 0));
    EXPECT_TRUE(view->LblSysLeftTop->isVisible()); // the results again
    EXPECT_EQ(view->Profile(poTopLeft).PWACount(), 20);
    Screenshot(QStringLiteral("abi_live_pwv.png"));
}

// PWV is asked for, but the product string of the device does not offer it. The run must then end
// like a plain ABI measurement, without a countdown and without a PWV command.
TEST_F(ViewMeas, WithoutPwvOnTheDeviceTheAbiResultIsOfferedForSaving)
{
    fake.SetProduct(QStringLiteral("Orvana Ankora ABI"));
    delete view; // the view reads the product string of the device it opened
    view = NewView();
    fake.SetAbiScript(Measure(130, 120, 117, 143));
    view->SetControls(rmPWV);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    EXPECT_EQ(view->LblMsg->text(), QStringLiteral("PWV not available."));
    EXPECT_TRUE(view->BtnSaveMeas->isEnabled());
    EXPECT_FALSE(view->PWVMode());
    EXPECT_FALSE(fake.Commands().join(QLatin1Char(' ')).contains(QLatin1String("PWV")));
}

// The indices are 100 / 130 = 0.77 and 110 / 130 = 0.85. The baPWV of the right side is still
// shown, since only the estimate is withheld, and its label keeps the normal text colour.
TEST_F(ViewMeas, BothAbiBelowTheFixedLimitHideTheCfPwvEstimate)
{
    F::TScript s = Measure(130, 120, 100, 110); // 0.77 and 0.85
    fake.SetAbiScript(s);
    F::TScript pwv;
    for (int ms : {100, 110})
        pwv.append({F::RightArm, F::TransitTime(F::RightArm, 1, 2, ms)});
    pwv.append({F::RightArm, F::Code(F::RightArm, 0x69)});
    fake.SetPwvScript(pwv);
    view->SetControls(rmPWV);
    view->show();
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    ASSERT_TRUE(view->PWVRunning());
    EXPECT_EQ(view->LblAoPWV->text(), QStringLiteral("-,-"));
    EXPECT_EQ(TextColor(view->LblAoPWV), QApplication::palette().color(QPalette::WindowText));
    EXPECT_TRUE(view->LblPWVRight->text().startsWith(QLatin1String("baPWV ")));
    EXPECT_NE(view->LblPWVRight->text(), QStringLiteral("baPWV "));
}

// An oscillation sample during the PWV phase is the data error. The finished ABI values are not
// offered for saving either, and the view stays open until the user closes it.
TEST_F(ViewMeas, APwvDataErrorStopsTheDeviceAndLeavesNothingToSave)
{
    fake.SetAbiScript(Measure(130, 120, 117, 143));
    fake.SetPwvScript({{F::LeftArm, F::Sample(F::LeftArm, 60, 10, 8)}});
    view->SetControls(rmPWV);
    view->show();
    // Waited for separately, so that the stop below is known to come from the PWV phase and not
    // from the cuffs before it.
    ASSERT_TRUE(TickUntil([&] { return view->PWVRunning(); }));
    ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
    EXPECT_EQ(view->LblMsg->text(), QStringLiteral("Data error. PWV measurement not possible."));
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("STP"));
    EXPECT_EQ(view->Profile(poTopLeft).PWVError(), 0x50);
    EXPECT_FALSE(view->BtnSaveMeas->isEnabled());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->RunMode(), rmRunning);
    view->BtnStartClick(); // the button closes the view
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("STP"));
}

TEST_F(ViewMeas, SensorTestBWithoutDataEndsAfterTenSecondsWithTheSettings)
{
    fake.SetTestBData(false);
    view->SetControls(rmTestB);
    view->show();
    EXPECT_EQ(fake.Commands(), QStringList({QStringLiteral("CLR"), QStringLiteral("TEST PWV")}));
    Tick(500); // 5 s
    EXPECT_TRUE(view->isVisible());
    // Moves the clock in one jump: with the 5 s before and the 10 ms of the tick it stands at
    // 10.01 s, just past the limit. The time-out therefore goes by the clock and not by the number
    // of ticks.
    Ticks += 5000;
    Tick();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("TEST OFF"));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().at(0).Text, QStringLiteral("Drucksensoren B"));
    EXPECT_EQ(Boxes().at(0).Text2, QStringLiteral("Drucksensoren B bei dieser Version nicht verfügbar."));
    EXPECT_EQ(Boxes().at(0).Flags, 48u);
    // Without data the test ends with 0x19 where an ordinary end has 0x01.
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04, 0x19}));

    // With pressure messages the test runs until "Finish test".
    main.Messages.clear();
    fake.SetTestBData(true);
    view->SetControls(rmTestB);
    view->show();
    Drain();
    // Twice the limit: once a pressure message has come, the time-out must no longer apply.
    Ticks += 20000;
    Tick();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->RunMode(), rmTestB);
    EXPECT_TRUE(view->Timer->isActive());
    EXPECT_EQ(view->LblCPLeftTop->text(), QStringLiteral("30"));
    view->BtnStartClick();
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04, 0x01}));
}

TEST_F(ViewMeas, WithoutADeviceTheViewOnlyOffersToClose)
{
    fake.Unplug();
    // Makes the controller notice the missing device at once; the run must not start before it
    // has.
    view->Link().Controller()->Poll();
    view->SetControls(rmBeforeRun);
    view->show();
    EXPECT_EQ(view->RunMode(), rmAfterRun);
    EXPECT_EQ(view->LblMsg->text(), QStringLiteral("A Orvana Ankora device is not connected."));
    EXPECT_EQ(view->BtnStart->text(), QStringLiteral("Cancel measurement"));
    EXPECT_EQ(LampColor(view->Shape6), QColor(255, 0, 0));
    view->BtnStartClick();
    EXPECT_FALSE(view->isVisible());
    // No start was posted, so no end may be posted either. The sensor test below still posts its
    // 0x01 on closing, because that message does not depend on a start.
    EXPECT_EQ(Posted(), QList<int>()); // nothing talked to the device

    view->SetControls(rmTestA);
    view->show();
    EXPECT_EQ(view->RunMode(), rmTestError);
    view->BtnStartClick();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(Posted(), QList<int>{0x01});
    EXPECT_TRUE(fake.Commands().isEmpty());
}

TEST_F(ViewMeas, TheStepPopupsArePushedAndPopped)
{
    // An empty script keeps the device silent, so that only the clock and the calls of Step() move
    // the popups.
    fake.SetAbiScript({});
    view->SetControls(rmBeforeRun);
    view->show();
    ASSERT_EQ(PopupMsgCount(), 1);
    ASSERT_TRUE(PopupMsgForm());
    EXPECT_EQ(PopupMsgForm()->Text(), QStringLiteral("Calibration..."));
    // The steps go by the tick clock: after 40 ms the first popup still stands, after another 2000
    // ms its text changes, and 1000 ms later it is gone.
    Ticks += 40;
    view->WaitThread()->Step();
    EXPECT_EQ(PopupMsgForm()->Text(), QStringLiteral("Calibration..."));
    Ticks += 2000;
    view->WaitThread()->Step();
    EXPECT_EQ(PopupMsgForm()->Text(), QStringLiteral("Calibration successful."));
    Ticks += 1000;
    view->WaitThread()->Step();
    EXPECT_EQ(PopupMsgCount(), 0);
    EXPECT_TRUE(view->WaitThread()->Finished());

    // A cancel takes the popup away at once.
    view->SetControls(rmBeforeRun);
    ASSERT_EQ(PopupMsgCount(), 1);
    view->BtnStartClick();
    EXPECT_EQ(PopupMsgCount(), 0);
    // A cancel also drops the thread object, so nothing is left that could touch the popup later.
    EXPECT_FALSE(view->WaitThread());
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("STP"));
    EXPECT_EQ(Posted(), QList<int>({0x03, 0x04})); // the restart told nothing twice
}

// Codes from the device during a run: 0xB0 from the right arm starts the whole measurement afresh
// and takes the view out of PWV mode, while 0xB1 from the left leg only throws away what that cuff
// has delivered.
TEST_F(ViewMeas, TheDeviceStartsAMeasurementAndRestartsACuff)
{
    fake.SetAbiScript({});
    view->SetControls(rmPWV);
    view->show();
    Drain();
    fake.ClearCommands();
    fake.Queue(F::RightArm, F::Code(F::RightArm, 0xB0));
    Tick(5);
    // One restart as an ABI measurement: one "CLR", no "STR" (started at the device).
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("CLR")});
    // The flag is program-wide; left on, it would make the next start from the program go without
    // STR.
    EXPECT_FALSE(AbiRemoteStart);
    EXPECT_EQ(view->RunMode(), rmRunning);
    EXPECT_FALSE(view->PWVMode());

    fake.ClearCommands();
    fake.Queue(F::LeftLeg, F::Sample(F::LeftLeg, 150, 30, 8));
    Tick(2);
    ASSERT_EQ(view->Profile(poBottomLeft).Pressures.Count(), 1);
    fake.Queue(F::LeftLeg, F::Code(F::LeftLeg, 0xB1));
    Tick(5);
    EXPECT_EQ(view->Profile(poBottomLeft).Pressures.Count(), 0);
    EXPECT_EQ(view->LblCPLeftBottom->text(), QStringLiteral("0"));
    // The sample and the restart, each acknowledged once.
    EXPECT_EQ(fake.Commands(), QStringList({QStringLiteral("CBL"), QStringLiteral("CBL")}));
}

// The watcher opens the view for a start at the device while what the device told before
// (its start report among it) waits from the last run: the run starts once, in its mode.
TEST_F(ViewMeas, AStartAtTheDeviceIsNotReplayedByTheReportsBeforeIt)
{
    fake.SetAbiScript({});
    view->SetControls(rmBeforeRun);
    view->show();
    Drain();
    view->BtnStartClick(); // the first run, cancelled: the view stops listening
    // Without a handler the device's next reports pile up unread by the view, which is the
    // situation this test needs.
    ASSERT_FALSE(view->Link().Device()->HasDataHandler());

    fake.PressStartKey(true); // the device sends its start and waits for the answer
    THidDevice *d = view->Link().Device();
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return fake.Waiting() && d->ReportsRead() == fake.ReportsSentToOpeners(); }));
    // Without a report in the queue there would be nothing to replay, and the checks below would
    // pass for no reason.
    ASSERT_GT(d->ReportsWaiting(), 0);
    fake.ClearCommands();
    main.Messages.clear();
    // Tells SetControls that the device is already running. It is set for this one call only and
    // taken back at once.
    AbiRemoteStart = true;
    view->SetControls(rmPWV);
    AbiRemoteStart = false;
    Tick(10);
    // A replayed start report would show twice: as a second CLR and, as in the test before, by the
    // loss of the PWV mode.
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("CLR")});
    EXPECT_TRUE(view->PWVMode());
    EXPECT_EQ(view->RunMode(), rmRunning);
    EXPECT_EQ(Posted(), QList<int>{0x03});

    // The measurement the device started runs on to the PWV countdown.
    for (const auto &m : Measure(130, 120, 117, 143))
        fake.Queue(m.first, m.second);
    ASSERT_TRUE(TickUntil([&] { return view->MsgCounter() == 20; }));
    EXPECT_EQ(fake.Commands().count(QStringLiteral("CLR")), 1);
}

// Every way out of a run tells the main window its end once; a start that reached no device
// tells nothing at all.
TEST_F(ViewMeas, EveryWayOutReportsItsEndOnce)
{
    // Out performs the way out of the run and may wait for it; the loop does everything before and
    // after. The lambdas read view when they are called, so they work on the view the loop has
    // just made.
    struct TCase
    {
        const char *Name;
        TRunMode Mode;
        F::TScript Script;
        std::function<void()> Out;
        int Starts; // the number of 0x03 and of 0x04 expected
    };
    const QList<TCase> cases = {
        {"cancelled by the user", rmBeforeRun, {}, [&] { view->BtnStartClick(); }, 1},
        {"cancelled at the device", rmBeforeRun, {}, [&] {
             fake.Queue(F::LeftArm, F::Code(F::LeftArm, 0xC0));
             Tick();
         }, 1},
        {"maximum time", rmBeforeRun, {{F::RightLeg, F::Code(F::RightLeg, 0xF2)}}, [&] { Drain(); }, 1},
        {"saved", rmBeforeRun, Measure(130, 120, 117, 143), [&] {
             ASSERT_TRUE(TickUntil([&] { return Stopped(); }));
             view->BtnSaveMeasClick();
         }, 1},
        {"a PWV data error, then closed", rmPWV, Measure(130, 120, 117, 143), [&] {
             // Set only after the run has started, which is early enough because the PWV phase
             // begins after the countdown.
             fake.SetPwvScript({{F::LeftArm, F::Sample(F::LeftArm, 60, 10, 8)}});
             ASSERT_TRUE(TickUntil([&] { return view->PWVRunning() && Stopped(); }));
             view->BtnStartClick();
         }, 1},
        {"unplugged, then closed", rmBeforeRun, {}, [&] {
             fake.Unplug();
             ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return !view->DevicePresent(); }));
             Tick();
             view->BtnStartClick(); // the view says the device is missing
             // The first click may only bring up the notice about the missing device; then a
             // second one closes the view.
             if (view->isVisible())
                 view->BtnStartClick();
         }, 1},
        {"test A finished", rmTestA, {}, [&] { view->BtnStartClick(); }, 1},
        {"test B without data", rmTestB, {}, [&] {
             // Past the ten seconds after which a test B without data gives up.
             Ticks += 11000;
             Tick();
         }, 1},
        {"no device", rmBeforeRun, {}, [&] { view->BtnStartClick(); }, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // An earlier case may have left the device unplugged; it must be back before the new view
        // opens it.
        fake.Plug();
        // Wrapped in QByteArray to compare the text; two plain char pointers would be compared by
        // address.
        fake.SetTestBData(QByteArray(c.Name) != "test B without data");
        delete view; // a device of its own each time
        view = NewView();
        if (c.Starts == 0) {
            fake.Unplug();
            view->Link().Controller()->Poll();
        }
        fake.SetAbiScript(c.Script);
        main.Messages.clear();
        view->SetControls(c.Mode);
        view->show();
        c.Out();
        EXPECT_FALSE(view->isVisible());
        const QList<int> posted = Posted();
        EXPECT_EQ(posted.count(0x03), c.Starts);
        EXPECT_EQ(posted.count(0x04), c.Starts);
        // Also holds for the case without a device, where both searches give -1. Otherwise the
        // start must come before the end.
        EXPECT_LE(posted.indexOf(0x03), posted.indexOf(0x04));
        // The mark must be off again after the end, or the next run of the same view would not
        // report its start.
        EXPECT_FALSE(view->StartReported());
    }
}
