// The three 24-hour profile pages on the frame host: their lists and messages, the lower chart
// shown and hidden through the main window's relay, the split rule, the reference list, the
// pointer read-out, the filter controls and the print output.

#include "Abpm2430Fixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>

using namespace Abpm;
using namespace VitalogTest;

namespace {

// Builds the three profile pages in one plain window and tests them through the messages they
// post. CreateFrames makes and registers the pages and lets their first messages run. A test then
// sets a control, clicks it or calls its change handler, and calls Deliver so that the posted
// messages are carried out. After that it checks the pages themselves and the messages logged in
// Editor and Main. The page pointers are null until CreateFrames has run, and Window owns the
// pages, so anything a page should find at its start must be stored before that call.
class ProfileFrames : public Abpm2430Test
{
protected:
    void SetUp() override
    {
        Abpm2430Test::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // window would be built on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        Window = std::make_unique<QWidget>();
        Window->resize(1250, 700);
    }
    void TearDown() override
    {
        // The pages go with their parent window, while everything the base fixture set up still
        // exists. The three page pointers dangle from here on.
        Window.reset();
        Abpm2430Test::TearDown();
    }
    // The three pages, created as the main window creates them, shown in the window.
    void CreateFrames()
    {
        SysDia = new TFra2430ProfileSysDia(Window.get());
        Map = new TFra2430ProfileMap(Window.get());
        PP = new TFra2430ProfilePP(Window.get());
        for (TFra2430Profile *f : Frames())
            f->setGeometry(0, 0, 1250, 700);
        // Registers the pages as a group; a choice made in one of them later has to reach all
        // three.
        SetProfileFrames({SysDia, Map, PP});
        Window->show();
        // Only posted here: the lower charts take their stored state when Deliver runs the
        // messages.
        for (TFra2430Profile *f : Frames())
            PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
        Deliver();
    }
    QList<TFra2430Profile *> Frames() const { return {SysDia, Map, PP}; }

    std::unique_ptr<QWidget> Window;
    TFra2430ProfileSysDia *SysDia = nullptr;
    TFra2430ProfileMap *Map = nullptr;
    TFra2430ProfilePP *PP = nullptr;
};

} // namespace

TEST_F(ProfileFrames, ListsMessagesAndTheLowerChart)
{
    // Written before the pages exist, because they pick up the stored choice while they are being
    // set up.
    AppRegSettings()->WrString("Misc\r2430AddSeries", "O2");
    CreateFrames();
    for (TFra2430Profile *f : Frames()) {
        EXPECT_EQ(f->CmbTimeWindow->currentText(), "Auto");
        EXPECT_EQ(f->CmbTimeWindow->currentData().toInt(), 0);
        EXPECT_EQ(f->CmbAdditional->currentData().toInt(), 1); // the stored "O2"
        EXPECT_EQ(f->LblDayStart->text(), "--:--");
        // ShowPulse tells whether the lower chart is shown at all, not which series it holds: it
        // is true here with SpO2 chosen and false only after "Hidden".
        EXPECT_TRUE(f->ShowPulse());
        EXPECT_EQ(f->PnlUpper->height(), f->PnlClient->height() / 2);
    }
    EXPECT_EQ(SysDia->UpperChart()->title(), "SYS/DIA");
    EXPECT_EQ(Map->UpperChart()->title(), "MAP");
    EXPECT_EQ(Map->findChild<QChartView *>("CrtMap"), Map->CrtMap);
    EXPECT_EQ(PP->findChild<QLabel *>("LblPPXPos"), PP->LblUpperXPos);
    EXPECT_TRUE(Editor.Requests().isEmpty()) << "construction posts nothing";

    // Each choice goes to the recording frame with the page as lParam.
    Map->CmbTimeWindow->setCurrentIndex(1);
    // Setting the index in code does not count as a user's choice, so the handler is called by
    // hand. Together the two calls must give a single 0x09 in the exact list below.
    Map->CmbTimeWindowChange();
    PP->BtnModifyPeriod->click();
    // Clicked after the PP page, so that Last(0x13) below finds this page's message and not the
    // other one.
    SysDia->BtnModifyPeriod->click();
    Deliver();
    ASSERT_EQ(Editor.Requests(), QList<int>({0x09, 0x13, 0x13}));
    EXPECT_EQ(Editor.Last(0x09).WParam, 1);
    EXPECT_EQ(Editor.Last(0x09).LParam, qintptr(Map));
    EXPECT_EQ(Editor.Last(0x13).WParam, ptSysDia);
    EXPECT_EQ(Editor.Last(0x13).LParam, qintptr(SysDia));

    // "Hidden" in the PP page: the main window stores "NON" and all three collapse.
    Editor.Messages.clear();
    // Looked up by the item's data, 2 for hidden, so the test does not depend on the row.
    PP->CmbAdditional->setCurrentIndex(PP->CmbAdditional->findData(2));
    PP->CmbAdditionalChange();
    Deliver();
    // The page sends its choice to the main window as 0x1E, and the recording frame then receives
    // 0x1B. Main was never cleared, so this also shows that nothing earlier in the test went to
    // the main window.
    EXPECT_EQ(Main.Numbers(), QList<int>({0x1E}));
    EXPECT_EQ(Main.Messages[0].WParam, 2);
    EXPECT_EQ(Editor.Requests(), QList<int>({0x1B}));
    EXPECT_EQ(AppRegSettings()->RdString("Misc\r2430AddSeries\rPUL"), "NON");
    for (TFra2430Profile *f : Frames()) {
        EXPECT_FALSE(f->ShowPulse());
        EXPECT_FALSE(f->PnlPuls->isVisible());
        EXPECT_EQ(f->PnlUpper->height(), f->PnlClient->height());
    }
    // Lets pending layout and paint events run, so that the picture shows the collapsed state.
    QApplication::processEvents();
    SysDia->grab().save(Screenshots() + "abpm_profile_sysdia_hidden.png");

    // "Pulse" again: half and half; a dragged split returns on the next resize.
    SysDia->CmbAdditional->setCurrentIndex(0);
    SysDia->CmbAdditionalChange();
    Deliver();
    EXPECT_EQ(AppRegSettings()->RdString("Misc\r2430AddSeries\rPUL"), "PUL");
    EXPECT_EQ(Map->PnlUpper->height(), Map->PnlClient->height() / 2);
    // Takes the place of dragging the splitter: 100 pixels for the upper chart, the rest for the
    // lower one. The split must hold until the resize below, which halves the new height again.
    Map->Splitter1->setSizes({100, Map->PnlClient->height() - 100});
    EXPECT_EQ(Map->PnlUpper->height(), 100);
    Map->resize(1250, 650);
    QApplication::processEvents();
    EXPECT_EQ(Map->PnlUpper->height(), Map->PnlClient->height() / 2);
}

TEST_F(ProfileFrames, ReferenceList)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    AddPeriod(61, {{"2024-05-06 08:00"}});
    Select(61);
    CreateFrames();
    // One period: only "<none>".
    SysDia->FillReferencePeriods(61, SysDia->CmbReference);
    // Period 61 is in the database but is the one being compared, so it is not offered as its own
    // reference.
    EXPECT_EQ(SysDia->CmbReference->count(), 1);
    EXPECT_EQ(SysDia->CmbReference->itemText(0), "<none>");
    EXPECT_EQ(SysDia->CmbReference->itemData(0).toInt(), 0);

    // Other periods of the patient, oldest first; ABI or self-measurement periods and other
    // patients' periods are not offered.
    AddPeriod(62, {{"2024-06-01 08:00"}}, "2024-06-01 08:00", "2024-06-02 07:30");
    // Added after 62 although it is older, so the expected list cannot come from the order of
    // insertion.
    AddPeriod(60, {{"2024-04-01 08:00"}}, "2024-04-01 08:00", "2024-04-02 07:30");
    // Each row fails for one reason only: 63 belongs to the right patient but has device C, 64 has
    // device 3 but belongs to another patient.
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (63, 600, 'C', '2024-07-01', '2024-07-02');"
         "insert into patients (pa_id, pa_no, name) values (601, '2430-2', 'Winter');"
         "insert into periods (pe_id, pa_id, device, start_date, end_date) values (64, 601, '3', '2024-07-01', '2024-07-02');");
    Map->FillReferencePeriods(61, Map->CmbReference);
    QStringList items;
    for (int i = 0; i < Map->CmbReference->count(); ++i)
        items << Map->CmbReference->itemText(i) + "=" + Map->CmbReference->itemData(i).toString();
    EXPECT_EQ(items, QStringList({"<none>=0", "4/1/2024 8:00 AM - 4/2/2024 7:30 AM=60", "6/1/2024 8:00 AM - 6/2/2024 7:30 AM=62"}));
    // Row 2 holds period 62. The message must carry that period number, not the row.
    Map->CmbReference->setCurrentIndex(2);
    Map->CmbReferenceChange();
    Deliver();
    EXPECT_EQ(Editor.Last(0x07).WParam, 62);
    EXPECT_EQ(Editor.Last(0x07).LParam, qintptr(Map));

    // The German program says "<keine>".
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    SysDia->FillReferencePeriods(61, SysDia->CmbReference);
    // Switched back before the check: the text was fixed when the list was filled, so the entry
    // stays German.
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    EXPECT_EQ(SysDia->CmbReference->itemText(0), "<keine>");
}

TEST_F(ProfileFrames, PointerReadoutAndAxisMessage)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    CreateFrames();
    // The recording frame's part: a series on the charts and the time range.
    const TDateTime from = EncodeDateTime(2024, 5, 6, 7, 0, 0), to = EncodeDateTime(2024, 5, 6, 19, 0, 0);
    for (QChart *chart : {SysDia->UpperChart(), SysDia->LowerChart()}) {
        auto *s = new QLineSeries;
        s->append(TimeAxisX(from), 120);
        s->append(TimeAxisX(to), 140);
        chart->addSeries(s);
        // mapToPosition is called below without a series and then works through the chart's first
        // one, which must be attached to the axes for values to map to their ranges.
        for (QAbstractAxis *a : chart->axes())
            s->attachAxis(a);
        SetTimeAxisRange(ChartTimeAxis(chart), TimeAxisX(from), TimeAxisX(to));
    }
    // The charts need their final layout before values are turned into pixels.
    QApplication::processEvents();
    QChart *chart = SysDia->UpperChart();
    // 13:00 is the middle of the 07:00 to 19:00 range. The line itself passes through 130 there,
    // halfway between 120 and 140, so a read-out of 150 proves that the pointer's position is
    // shown and not the series' value.
    const QPointF mid = chart->mapToPosition(QPointF(TimeAxisX(EncodeDateTime(2024, 5, 6, 13, 0, 0)), 150));
    // From chart to scene to viewport coordinates, which is why the events go to the viewport.
    // Rounding to whole pixels costs time: 43200 seconds on at most 1250 pixels make over 34
    // seconds each, so the minute may be 12:59 or 1:00.
    const QPoint at = SysDia->CrtUpper->mapFromScene(chart->mapToScene(mid));
    QMouseEvent move(QEvent::MouseMove, at, SysDia->CrtUpper->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(SysDia->CrtUpper->viewport(), &move);
    // The pixel's time, a few seconds off the hour.
    EXPECT_TRUE(QRegularExpression("^5/6/2024 (12:59 PM|1:00 PM)$").match(SysDia->LblUpperXPos->text()).hasMatch())
        << SysDia->LblUpperXPos->text().toStdString();
    EXPECT_EQ(SysDia->LblUpperYPos->text(), "150 mmHg");
    // A point in the chart's margin, outside the plot area, where the read-out must become empty.
    QMouseEvent outside(QEvent::MouseMove, QPoint(1, 1), SysDia->CrtUpper->viewport()->mapToGlobal(QPoint(1, 1)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(SysDia->CrtUpper->viewport(), &outside);
    EXPECT_EQ(SysDia->LblUpperXPos->text(), "");
    // The lower chart: " P/min" for pulse, "%" for SpO2.
    QChart *lower = SysDia->LowerChart();
    // Times count in days, so 0.25 adds six hours and gives 13:00 again.
    const QPoint low = SysDia->CrtPuls->mapFromScene(lower->mapToScene(lower->mapToPosition(QPointF(TimeAxisX(from + 0.25), 80))));
    QMouseEvent moveLow(QEvent::MouseMove, low, SysDia->CrtPuls->viewport()->mapToGlobal(low), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(SysDia->CrtPuls->viewport(), &moveLow);
    EXPECT_EQ(SysDia->LblPulsYPos->text(), "80 P/min");
    SysDia->CmbAdditional->setCurrentIndex(1);
    // The label changes only when the pointer moves, so the same event is sent again to show the
    // unit of the new choice.
    QApplication::sendEvent(SysDia->CrtPuls->viewport(), &moveLow);
    EXPECT_EQ(SysDia->LblPulsYPos->text(), "80%");

    // Each drawing posts the drawn chart to the recording frame.
    Editor.Messages.clear();
    // The three pages lie on top of each other and the last one made covers this one; a covered
    // chart would not be painted and would post nothing.
    SysDia->raise();
    SysDia->CrtUpper->viewport()->repaint();
    Deliver();
    EXPECT_EQ(Editor.Last(0x1C).WParam, qintptr(chart));
    EXPECT_EQ(Editor.Last(0x1C).LParam, qintptr(SysDia));
    SysDia->grab().save(Screenshots() + "abpm_profile_sysdia.png");
}

TEST_F(ProfileFrames, FilterControlsFollowTheSetting)
{
    CreateFrames();
    // isVisibleTo asks only whether the control is hidden within its page, whatever covers the
    // page or the window.
    EXPECT_FALSE(SysDia->CmbFilter->isVisibleTo(SysDia));
    EXPECT_EQ(SysDia->CmbFilter->count(), 5);
    EXPECT_EQ(SysDia->CmbFilter->currentText(), "Without");
    Exec("insert into settings (name, content) values ('2430_ENABLE_FILTER', 'yes')");
    // The setting was changed behind the page's back; this message makes it read the setting
    // again.
    PostWindowMessage(SysDia, WM_2430_FILTER_SWITCHED);
    Deliver();
    EXPECT_TRUE(SysDia->LblFilter->isVisibleTo(SysDia));
    EXPECT_TRUE(SysDia->CmbFilter->isVisibleTo(SysDia));
    EXPECT_TRUE(SysDia->BtnSaveFilter->isVisibleTo(SysDia));
    // Choosing a filter only redraws: the button offers to save it.
    SysDia->CmbFilter->setCurrentIndex(SysDia->CmbFilter->findData(2));
    SysDia->CmbFilterChange();
    Deliver();
    EXPECT_EQ(SysDia->BtnSaveFilter->text(), "Save...");
    EXPECT_EQ(Editor.Last(0x22).WParam, 2);
    SysDia->grab().save(Screenshots() + "abpm_profile_sysdia_filter.png");
    Exec("update settings set content = 'NO' where name = '2430_ENABLE_FILTER'");
    // Called directly, so the change shows at once without a Deliver.
    SysDia->SetFilterControls();
    EXPECT_FALSE(SysDia->BtnSaveFilter->isVisibleTo(SysDia));
}

TEST_F(ProfileFrames, PrintOutput)
{
    AddPeriod(61, RecordingDay());
    Select(61);
    CreateFrames();
    const QString pdfDir = TestEnv::NewTempDir("pdf");
    // The printer is off and the PDF on, so the first print must write its file without any dialog
    // of the printer.
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'no');"
         "insert into settings (name, content) values ('DEST_PDF', 'Yes');"
         "insert into settings (name, content) values ('PDFPATH', '" + pdfDir + "');");
    // Counts previews and print dialogs together, since neither may appear in this test.
    int dialogs = 0;
    PrintHooks().PrintDialog = [&dialogs](TPrintout &, QWidget *) { return ++dialogs, false; };
    PrintHooks().Preview = [&dialogs](TPrintout &, QWidget *) { ++dialogs; };
    // Prepared before the click, because the click does not return while the options dialog is
    // open. Finding ChkDsa confirms that it is that dialog.
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
        static_cast<QDialog *>(W)->accept();
    });
    SysDia->BtnPrint->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files), QStringList{"tm_2430-1_20240506_070000_sys.pdf"});
    EXPECT_TRUE(Boxes().isEmpty());

    // A missing folder: the warning, no preview, no print dialog, no file.
    Exec("update settings set content = 'YES' where name = 'DEST_PRINTER'");
    // With printer and preview both switched on, a count of zero shows that the missing folder
    // stopped them, not the settings.
    Exec("insert into settings (name, content) values ('SHOW_PREVIEW', 'yes')");
    Exec("update settings set content = '" + pdfDir + "/fehlt' where name = 'PDFPATH'");
    Map->BtnPrint->click();
    // The hooks outlive this test but refer to its local counter, so the defaults are put back
    // before it goes.
    PrintHooks() = DefaultPrintHooks();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "PDF Export");
    // The one file is still the one from the first print.
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files).size(), 1);
}
