// The three self-measurement profile pages on the frame host: the stored choices they start
// from, one message per choice of the user and none for what the editor writes, the lower
// chart through the main window's relay, the height prompt of the BMI chart, the pointer
// read-out and the print output.

#include "TonaraFixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/reports/UntReportOutput.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>

using namespace Tonara;
using namespace VitalogTest;

namespace {

// Puts three profile frames into one shared window and compares the message numbers that reach the
// recorders of the editor and the main window. A test first writes the stored choices or patient
// data it needs, then calls CreateFrames, which builds the frames and delivers their first
// messages. After that it imitates a choice, usually with Choose, and calls Deliver before it
// looks at the records. The records grow from step to step, so they are cleared where a step
// counts its own messages.
class TonProfileFrames : public TonaraTest
{
protected:
    void SetUp() override
    {
        TonaraTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // window would be built on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        Window = std::make_unique<QWidget>();
        Window->resize(1250, 700);
    }
    void TearDown() override
    {
        // The window is the parent of the frames and deletes them with it, so SysDia, Map and PP
        // own nothing. It goes before the base teardown, which then runs with no frame left.
        Window.reset();
        TonaraTest::TearDown();
    }
    void CreateFrames()
    {
        SysDia = new TFraTonProfileSysDia(Window.get());
        Map = new TFraTonProfileMap(Window.get());
        PP = new TFraTonProfilePP(Window.get());
        for (TFraTonProfile *f : Frames())
            f->setGeometry(0, 0, 1250, 700);
        SetProfileFrames({SysDia, Map, PP}, FrameHost::TonaraRelay());
        Window->show();
        // Posted messages wait in the queue until Deliver at the end runs them, so a test starts
        // with the frames already past this first round.
        for (TFraTonProfile *f : Frames())
            PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
        Deliver();
    }
    QList<TFraTonProfile *> Frames() const { return {SysDia, Map, PP}; }
    // The change handler is called by hand because setting the index in code does not stand for a
    // choice of the user. The tests expect exactly one message for the two calls together.
    static void Choose(TFraTonProfile *F, int Kind)
    {
        F->CmbAdditional->setCurrentIndex(F->CmbAdditional->findData(Kind));
        F->CmbAdditionalChange();
    }
    // Answers the height prompt: a height and OK, or (Height 0) Cancel; counts the prompts.
    void AnswerHeight(const QString &Height)
    {
        // Has to be armed before the choice that opens the prompt, because a modal dialog blocks
        // the caller until it is answered.
        AnswerModal([this, Height](QWidget *W) {
            auto *d = qobject_cast<TFrmPaSize *>(W);
            // A failed assertion leaves only this lambda, so a wrong dialog is not counted and
            // also shows up in the test's check of Prompts.
            ASSERT_TRUE(d);
            ++Prompts;
            // An empty text selects Cancel; the return keeps OK from being clicked as well.
            if (Height.isEmpty()) {
                d->BtnCancel->click();
                return;
            }
            d->EdtSize->setText(Height);
            d->BtnOK->click();
        });
    }

    std::unique_ptr<QWidget> Window;
    TFraTonProfileSysDia *SysDia = nullptr;
    TFraTonProfileMap *Map = nullptr;
    TFraTonProfilePP *PP = nullptr;
    int Prompts = 0;
};

} // namespace

TEST_F(TonProfileFrames, StoredChoicesAndOneMessagePerChoice)
{
    // Written before CreateFrames so that the frames find them when they are built: "QT" must come
    // back as "Quarter" and "WEI" as the weight entry.
    AppRegSettings()->WrInteger("Misc\rTonPeriodsFilter", 2);
    AppRegSettings()->WrString("Misc\rTimeScope", "QT");
    AppRegSettings()->WrString("Misc\rAdditionalSeries", "WEI");
    CreateFrames();
    for (TFraTonProfile *f : Frames()) {
        EXPECT_EQ(f->FilterIndex(), 2);
        EXPECT_EQ(f->CmbTimeScope->currentText(), "Quarter");
        EXPECT_EQ(f->CmbTimeScope->count(), 6);
        EXPECT_EQ(f->CmbAdditional->currentData().toInt(), asWeight);
        EXPECT_EQ(f->CmbAdditional->count(), 4);
        EXPECT_FALSE(f->DtpFrom->isEnabled());
        EXPECT_FALSE(f->ChbPartial->isChecked());
        // True although weight is chosen: it tells that the lower chart is shown, not that it
        // holds the pulse. Only asNone turns it off further down.
        EXPECT_TRUE(f->ShowPulse());
        // The units begin with a space because they follow the number, while BMI stands in front
        // of it: "80 kg", but "BMI 80".
        EXPECT_EQ(f->AddCaptions(), (std::array<QString, 4>{" P/min", " kg", "BMI", ""}));
        EXPECT_EQ(f->LowerChart()->axes(Qt::Vertical).first()->titleText(), "Pulse [1/min]");
        EXPECT_TRUE(f->CrtUpper->toolTip().isEmpty());
    }
    EXPECT_EQ(SysDia->UpperChart()->title(), "SYS/DIA");
    EXPECT_EQ(PP->UpperChart()->axes(Qt::Vertical).first()->titleText(), "PP [mmHg]");
    EXPECT_EQ(static_cast<QValueAxis *>(Map->UpperChart()->axes(Qt::Vertical).first())->max(), 200);
    EXPECT_EQ(static_cast<QValueAxis *>(SysDia->UpperChart()->axes(Qt::Vertical).first())->min(), 0);
    EXPECT_EQ(Map->findChild<QChartView *>("CrtMap"), Map->CrtMap);
    EXPECT_EQ(SysDia->findChild<QRadioButton *>("RbAfternoon")->text(), "Afternoon");
    EXPECT_TRUE(Editor.Requests().isEmpty()) << "construction posts nothing";

    // Each choice of the user: exactly one message to the editor, the frame as lParam.
    Map->findChild<QRadioButton *>("RbMorning")->click();
    PP->CmbTimeScope->setCurrentIndex(2);
    PP->CmbTimeScopeChange();
    SysDia->ChbPartial->click();
    // No handler call is needed here, since a date edit whose signals are not blocked reports the
    // change itself.
    Map->DtpFrom->setDate(QDate(2025, 3, 1));
    Deliver();
    ASSERT_EQ(Editor.Requests(), QList<int>({0x06, 0x0E, 0x11, 0x12}));
    EXPECT_EQ(Editor.Last(0x06).WParam, 1);
    EXPECT_EQ(Editor.Last(0x06).LParam, qintptr(Map));
    EXPECT_EQ(Editor.Last(0x0E).WParam, 2);
    EXPECT_EQ(Editor.Last(0x11).WParam, 1);
    EXPECT_EQ(Editor.Last(0x11).LParam, qintptr(SysDia));
    EXPECT_EQ(Editor.Last(0x12).WParam, 0);
    // The dates do not travel in the message, whose WParam is 0. They are found in PartialStart
    // and PartialEnd, the end coming from the untouched DtpTo.
    EXPECT_EQ(PartialStart, EncodeDate(2025, 3, 1));
    EXPECT_EQ(PartialEnd, QDateToDateTime(Map->DtpTo->date()));

    // What the editor writes into the other frames, with their handlers detached, posts nothing.
    Editor.Messages.clear();
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (TFraTonProfile *f : {static_cast<TFraTonProfile *>(SysDia), static_cast<TFraTonProfile *>(PP)}) {
        const QSignalBlocker a(f->DtpFrom), b(f->DtpTo), c(f->CmbTimeScope), d(f->CmbAdditional), e(f->ChbPartial);
        f->DtpFrom->setDate(QDate(2025, 3, 1));
        f->DtpTo->setDate(QDate(2025, 3, 31));
        f->CmbTimeScope->setCurrentIndex(2);
        f->CmbAdditional->setCurrentIndex(2);
        f->ChbPartial->setChecked(true);
        // No blocker covers the radio buttons, so SetFilterIndex itself has to keep quiet.
        f->SetFilterIndex(1);
    }
    Deliver();
    EXPECT_TRUE(Editor.Requests().isEmpty());
    EXPECT_TRUE(Main.Numbers().isEmpty());

    // "Hidden" in the PP page: the main window stores "NON" and all three collapse.
    Choose(PP, asNone);
    Deliver();
    // The choice goes to the main window as 0x10 with the kind as WParam, and from there to the
    // editor as 0x1B with the same kind.
    EXPECT_EQ(Main.Numbers(), QList<int>({0x10}));
    EXPECT_EQ(Main.Messages[0].WParam, asNone);
    EXPECT_EQ(Editor.Requests(), QList<int>({0x1B}));
    EXPECT_EQ(Editor.Last(0x1B).WParam, asNone);
    EXPECT_EQ(AppRegSettings()->RdString("Misc\rAdditionalSeries\rPUL"), "NON");
    for (TFraTonProfile *f : Frames()) {
        EXPECT_FALSE(f->ShowPulse());
        EXPECT_EQ(f->PnlUpper->height(), f->PnlClient->height());
    }
    QApplication::processEvents();
    SysDia->grab().save(Screenshots() + "selfmeasure_profile_sysdia_hidden.png");
}

TEST_F(TonProfileFrames, BmiAsksForAMissingHeightOnce)
{
    Exec("update patients set pa_size = null where pa_id = 610");
    Select();
    CreateFrames();
    // Sys/Dia: the prompt once; after OK the editor is asked again for the BMI series.
    AnswerHeight("181");
    Choose(SysDia, asBMI);
    Deliver();
    EXPECT_EQ(Prompts, 1);
    // The first 0x1B comes through the main window, the second follows the OK of the prompt. The
    // main window still has a single 0x10, so the repeat does not pass through it.
    EXPECT_EQ(Editor.Requests(), QList<int>({0x1B, 0x1B}));
    EXPECT_EQ(Main.Numbers(), QList<int>({0x10}));
    EXPECT_DOUBLE_EQ(Dm->QryPatients->FieldByName("PA_SIZE").AsDouble(), 181);
    // With the height: no prompt.
    Editor.Messages.clear();
    Choose(Map, asBMI);
    Deliver();
    EXPECT_EQ(Prompts, 1);
    EXPECT_EQ(Editor.Requests(), QList<int>({0x1B}));

    // MAP and PP: the prompt, but no second message after OK; a cancelled prompt: none either.
    const struct
    {
        TFraTonProfile *Frame;
        const char *Height;
    } cases[] = {{Map, "175"}, {PP, "175"}, {SysDia, ""}};
    for (const auto &c : cases) {
        // A height of 9 brings up the prompt just as null does. It is written again in each round
        // because the OK of the round before has stored 175.
        Exec("update patients set pa_size = 9 where pa_id = 610");
        Dm->QryPatients->RefreshCurrentRow();
        Editor.Messages.clear();
        Prompts = 0;
        AnswerHeight(c.Height);
        // Map already stands on BMI from the step above, so setting the index changes nothing and
        // the handler call in Choose is what asks again.
        Choose(c.Frame, asBMI);
        Deliver();
        EXPECT_EQ(Prompts, 1) << c.Frame->objectName().toStdString();
        EXPECT_EQ(Editor.Requests(), QList<int>({0x1B}));
    }
    // Weight for a patient without height asks nothing.
    Prompts = 0;
    // The cancelled round has left the height at 9, so this shows that the BMI choice brings up
    // the prompt and not the height alone.
    Choose(SysDia, asWeight);
    Deliver();
    EXPECT_EQ(Prompts, 0);
}

TEST_F(TonProfileFrames, PointerReadoutOfTheLowerChart)
{
    CreateFrames();
    const TDateTime from = EncodeDateTime(2025, 3, 1, 0, 0, 0), to = EncodeDateTime(2025, 3, 31, 0, 0, 0);
    for (QChart *chart : {Map->UpperChart(), Map->LowerChart()}) {
        // The chart takes ownership in addSeries, which must come before attachAxis because only a
        // series of the chart can be attached to its axes.
        auto *s = new QLineSeries;
        s->append(TimeAxisX(from), 60);
        s->append(TimeAxisX(to), 90);
        chart->addSeries(s);
        for (QAbstractAxis *a : chart->axes())
            s->attachAxis(a);
        SetTimeAxisRange(ChartTimeAxis(chart), TimeAxisX(from), TimeAxisX(to));
    }
    QApplication::processEvents();
    QChart *lower = Map->LowerChart();
    // Goes from value to chart, scene and viewport position; from + 10 is ten days on, 11 March.
    // The result is a whole pixel, so the value read back may lie slightly beside 80 and the label
    // has to round it.
    const QPoint at = Map->CrtPuls->mapFromScene(lower->mapToScene(lower->mapToPosition(QPointF(TimeAxisX(from + 10), 80))));
    QMouseEvent move(QEvent::MouseMove, at, Map->CrtPuls->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const struct
    {
        int Kind;
        const char *Label;
    } cases[] = {{asPuls, "80 P/min"}, {asWeight, "80 kg"}, {asBMI, "BMI 80"}, {asNone, "80"}};
    for (const auto &c : cases) {
        // Only the index is set, without the handler or Deliver: the same pointer event must give
        // the new caption straight from the combo box.
        Map->CmbAdditional->setCurrentIndex(Map->CmbAdditional->findData(c.Kind));
        QApplication::sendEvent(Map->CrtPuls->viewport(), &move);
        EXPECT_EQ(Map->LblPulsYPos->text(), c.Label);
    }
    QChart *upper = Map->UpperChart();
    const QPoint up = Map->CrtUpper->mapFromScene(upper->mapToScene(upper->mapToPosition(QPointF(TimeAxisX(from + 10), 100))));
    QMouseEvent moveUp(QEvent::MouseMove, up, Map->CrtUpper->viewport()->mapToGlobal(up), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Map->CrtUpper->viewport(), &moveUp);
    EXPECT_EQ(Map->LblUpperYPos->text(), "100 mmHg");
    Map->raise();
    Map->grab().save(Screenshots() + "selfmeasure_profile_map.png");
}

TEST_F(TonProfileFrames, PrintOutput)
{
    AddFixture();
    Select(50);
    CreateFrames();
    const QString pdfDir = TestEnv::NewTempDir("pdf");
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'no');"
         "insert into settings (name, content) values ('DEST_PDF', 'Yes');"
         "insert into settings (name, content) values ('PDFPATH', '" + pdfDir + "');");
    int dialogs = 0;
    // Both hooks only count, so neither a print dialog nor a preview can open and stop the test.
    // With output to PDF alone the count must stay 0.
    PrintHooks().PrintDialog = [&dialogs](TPrintout &, QWidget *) { return ++dialogs, false; };
    PrintHooks().Preview = [&dialogs](TPrintout &, QWidget *) { ++dialogs; };
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
        static_cast<QDialog *>(W)->accept();
    });
    PP->BtnPrint->click();
    // Put back right after the click, because the hooks are shared and hold a reference to the
    // local counter, which ends with this test.
    PrintHooks() = DefaultPrintHooks();
    EXPECT_EQ(dialogs, 0);
    // Compares the whole folder, so a second file or another name fails too.
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files), QStringList{"tona_TON-1_20250301_000000_pp.pdf"});
    EXPECT_GT(QFileInfo(pdfDir + "/tona_TON-1_20250301_000000_pp.pdf").size(), 1000);
    EXPECT_TRUE(Boxes().isEmpty());
}
