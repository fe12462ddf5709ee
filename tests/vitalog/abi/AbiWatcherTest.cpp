// The main window's ABI device watcher through the fake four-cuff device: the start key's
// report opens the live view for the selected patient (ABI, or ABI+PWV for "B0" in the right-arm
// block), refusals without patient or height, unplugging and plugging in, re-arming after a
// measurement, the maximum-duration warning.

#include "AbiPagesFixture.h"
#include "qvu/io/QvuAbstract.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abi/UntAbiDeviceWatcher.h"
#include "vitalog/core/FrmPaSize.h"

#include <QPushButton>
#include <QTimer>

#include <cerrno>

using namespace AbiPages;
using namespace VitalogTest;
using F = TFakeAbiDevice;

namespace {

class TWatcherHost : public TAbiWatcherHost
{
public:
    QStringList Pages;
    TFraMeas *Frame = nullptr;
    QWidget *Owner = nullptr;
    void ShowPatientPage() override { Pages << QStringLiteral("patients"); }
    void ShowMeasuresPage() override { Pages << QStringLiteral("measures"); }
    TFraMeas *MeasuresFrame() override { return Frame; }
    QWidget *DialogOwner() override { return Owner; }
};

// Keeps the trace lines of the watcher.
class TLinesLogger : public TLogger
{
public:
    QStringList Lines;

    void WriteLine(const QString &Text, TLogType Type) override { Lines << (Type == ltInfo ? "I " : "E ") + Text; }
};

class AbiWatcher : public AbiPagesTest
{
protected:
    void SetUp() override
    {
        AbiPagesTest::SetUp();
        if (HasFatalFailure())
            return;
        frame = new TFraMeas(window);
        frame->setGeometry(window->rect());
        window->show();
        wh.Frame = frame;
        wh.Owner = window;
        watcher = std::make_unique<TAbiDeviceWatcher>(wh);
        watcher->Timer->setInterval(24 * 3600 * 1000); // ticked by hand
        watcher->CreateHidWatcher(&log);
    }
    void TearDown() override
    {
        watcher.reset();
        AbiPagesTest::TearDown();
    }

    // A report with the status codes of the four blocks (right arm, left arm, right leg, left leg).
    static QByteArray StatusReport(int RightArm, int LeftArm, int RightLeg, int LeftLeg)
    {
        return F::Report(F::Code(F::RightArm, RightArm), F::Code(F::LeftArm, LeftArm), F::Code(F::RightLeg, RightLeg),
                         F::Code(F::LeftLeg, LeftLeg));
    }
    // Sends the report and lets it reach the watcher (again should the device's report
    // without news have come right behind it).
    void Send(const QByteArray &Report)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            fake.SendReport(Report);
            if (TestEnv::ProcessEventsUntil([&] { return watcher->RcvBuf() == Report; }, 2000))
                return;
        }
        FAIL() << "the report did not reach the watcher";
    }
    bool Started() const { return FraViewMeas && FraViewMeas->isVisible(); }
    void StopView()
    {
        if (FraViewMeas) {
            FraViewMeas->Timer->stop();
            FraViewMeas->hide();
        }
    }
    void SetHeight(double Cm)
    {
        Exec(QStringLiteral("update patients set pa_size = %1 where pa_id = 500").arg(Cm));
        Dm->QryPatients->RefreshCurrentRow();
    }

    TWatcherHost wh;
    TLinesLogger log;
    TFraMeas *frame = nullptr;
    std::unique_ptr<TAbiDeviceWatcher> watcher;
};

} // namespace

TEST_F(AbiWatcher, StartRequestsAndWhereTheyCount)
{
    ASSERT_TRUE(watcher->AbiDevicePresent());
    EXPECT_TRUE(watcher->Timer->isActive());
    struct TCase
    {
        const char *Name;
        QByteArray Report;
        bool Starts;
        bool Pwv;
    };
    QByteArray noAr = StatusReport(0xB1, 0, 0, 0);
    noAr.replace(0, 2, "XR");
    const QList<TCase> cases = {
        {"B1 in the left-leg block", StatusReport(0, 0, 0, 0xB1), true, false},
        {"B0 in the right-arm block", StatusReport(0xB0, 0, 0, 0), true, true},
        {"B1 in the right-arm block", StatusReport(0xB1, 0, 0, 0), true, false},
        {"B0 elsewhere", StatusReport(0, 0xB0, 0xB0, 0xB0), false, false},
        {"no start code", StatusReport(0x40, 0x50, 0x40, 0x00), false, false},
        {"no AR in front", noAr, false, false},
    };
    for (const TCase &c : cases) {
        StopView();
        watcher->MeasurementFinished();
        Send(c.Report);
        watcher->TimerTimer();
        EXPECT_EQ(Started(), c.Starts) << c.Name;
        EXPECT_EQ(watcher->Timer->isActive(), !c.Starts) << c.Name;
        if (c.Starts) {
            EXPECT_EQ(FraViewMeas->RunMode(), rmRunning) << c.Name;
            EXPECT_EQ(FraViewMeas->PWVMode(), c.Pwv) << c.Name;
            EXPECT_EQ(wh.Pages.takeLast(), "measures") << c.Name;
            EXPECT_FALSE(AbiRemoteStart);
            EXPECT_TRUE(log.Lines.last().startsWith("I ") && log.Lines.last().endsWith(QString::fromLatin1(c.Report))) << c.Name;
        }
    }
    // The device started itself: the live view does not send STR.
    EXPECT_FALSE(fake.Commands().contains("STR"));
    EXPECT_FALSE(fake.Commands().contains("STP"));
}

TEST_F(AbiWatcher, TheStartingReportNeverStartsAgainAfterTheMeasurement)
{
    Send(StatusReport(0, 0, 0, 0xB1));
    watcher->TimerTimer();
    ASSERT_TRUE(Started());
    StopView();
    // The live view's end (WM_MEASUREMENT_FINISHED): re-armed, but the old report is gone.
    watcher->MeasurementFinished();
    EXPECT_TRUE(watcher->Timer->isActive());
    QCoreApplication::processEvents();
    watcher->TimerTimer();
    EXPECT_FALSE(Started());
    // Reports that came while the watcher was off count, the newest one last.
    watcher->Link().DetachData();
    watcher->Timer->stop();
    fake.SendReport(StatusReport(0, 0, 0, 0xB1));
    fake.SendReport(StatusReport(0, 0, 0, 0));
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return watcher->Link().Device()->ReportsRead() >= 3; }));
    watcher->MeasurementFinished();
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return watcher->RcvBuf() == StatusReport(0, 0, 0, 0); }));
    watcher->TimerTimer();
    EXPECT_FALSE(Started());
}

TEST_F(AbiWatcher, RefusalsWithoutPatientOrHeightStopTheDeviceAndKeepWatching)
{
    // No patient selected.
    Dm->QryPatients->First();
    Dm->QryPatients->Prior();
    ASSERT_FALSE(Dm->QryPatients->HasRow());
    Send(StatusReport(0, 0, 0, 0xB1));
    watcher->TimerTimer();
    EXPECT_FALSE(Started());
    EXPECT_EQ(fake.Commands(), QStringList{"STP"});
    EXPECT_EQ(wh.Pages, QStringList{"patients"});
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Please select patient.");
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONWARNING));
    EXPECT_TRUE(watcher->Timer->isActive());

    // Height 9.9: STP and the height prompt; no measurement.
    ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 500));
    SetHeight(9.9);
    fake.ClearCommands();
    Send(StatusReport(0, 0, 0, 0xB1));
    bool prompted = false;
    AnswerModal([&prompted](QWidget *W) {
        auto *d = qobject_cast<TFrmPaSize *>(W);
        ASSERT_TRUE(d);
        prompted = true;
        d->BtnCancel->click();
    });
    watcher->TimerTimer();
    EXPECT_TRUE(prompted);
    EXPECT_FALSE(Started());
    EXPECT_EQ(fake.Commands(), QStringList{"STP"});
    EXPECT_TRUE(watcher->Timer->isActive());

    // Exactly 10: the measurement starts.
    SetHeight(10);
    fake.ClearCommands();
    Send(StatusReport(0, 0, 0, 0xB1));
    watcher->TimerTimer();
    EXPECT_TRUE(Started());
    EXPECT_FALSE(fake.Commands().contains("STP"));
}

TEST_F(AbiWatcher, UnplugStopsAndReplugRestarts)
{
    ASSERT_TRUE(watcher->Timer->isActive());
    fake.Unplug();
    watcher->Link().Controller()->Poll();
    EXPECT_FALSE(watcher->AbiDevicePresent());
    watcher->TimerTimer();
    EXPECT_FALSE(watcher->Timer->isActive());
    fake.Plug();
    watcher->Link().Controller()->Poll();
    EXPECT_TRUE(watcher->AbiDevicePresent());
    EXPECT_TRUE(watcher->Timer->isActive());
    Send(StatusReport(0, 0, 0, 0xB1));
    watcher->TimerTimer();
    EXPECT_TRUE(Started());
}

// The device's own start key while the live view cannot open the device: the view starts
// nothing, tells the main window nothing, and the watcher goes on watching.
TEST_F(AbiWatcher, AStartTheLiveViewCannotTakeKeepsWatching)
{
    fake.SetOpenError(EACCES); // the watcher has the device open; the view will not get it
    fake.PressStartKey(true);
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return watcher->RcvBuf().mid(2, 2) == "B0"; }));
    watcher->TimerTimer();
    ASSERT_TRUE(FraViewMeas);
    EXPECT_FALSE(FraViewMeas->DevicePresent());
    EXPECT_EQ(FraViewMeas->RunMode(), rmAfterRun);
    QCoreApplication::processEvents();
    EXPECT_FALSE(main.Messages.contains(0x03));
    EXPECT_TRUE(watcher->Timer->isActive());
    EXPECT_TRUE(watcher->Link().Device()->HasDataHandler());
}

TEST_F(AbiWatcher, MaximumDurationWarningAndHeightCheck)
{
    watcher->ShowMaxDurationWarning();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "WARNING: Maximum measurement time was exceeded");
    EXPECT_EQ(Boxes()[0].Text2, "The maximum measurement time was exceeded; please check the correct fit of the "
                                "cuffs; the leg cuffs in particular must be fitted tightly. "
                                "Then disconnect the device from the mains for 5 seconds and repeat the measurement. ");
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONERROR));

    // WM_CHECK_PATIENT_HEIGHT: the prompt below 10 cm, then the frame's PWV labels whatever
    // the prompt's result.
    TMeas m;
    AddMeasure(m, {}, 0);
    frame->SrcMeasDataChange();
    EXPECT_FALSE(frame->LblAoPWV->isVisibleTo(frame));
    SetHeight(0);
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmPaSize *>(W);
        ASSERT_TRUE(d);
        d->BtnCancel->click();
    });
    watcher->CheckPatientHeight();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->LblAoPWV->isVisibleTo(frame));
}
