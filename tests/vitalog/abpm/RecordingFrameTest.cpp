// The recording frame of the 24-hour application on the frame host: the colouring of the
// readings grid, the recorder names, the enabling, excluding and deleting against the database,
// and the charts the period refresh builds (filters, reference, limit lines, axes).

#include "Abpm2430EditFixture.h"
#include "support/ChartChecks.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/abpm/FrmModifyPeriod.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/FrmManDataEdit.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>

using namespace Abpm;

namespace {

// Seeds periods and readings in the database, selects a period, builds the frames, and then reads
// the outcome from grid properties, labels, chart series and tables. Rows written before
// CreateFrames are drawn straight away; a period added later needs a Refresh of the period query
// before LocateKey can reach it. Moving the period cursor is enough to redraw the pages, while
// changed settings take effect after an explicit SetGridLimits or PeriodsDataChange. Message boxes
// are answered by a replaced global handler that shares its answer and its call count with the
// tests through the two variables here.
int BoxAnswer = 0;
// Reset in SetUp, unlike BoxAnswer, which keeps its value from one test to the next; a test that
// expects a box therefore sets BoxAnswer itself.
int BoxCalls = 0;
// Ignores the texts, the flags and the parent and returns at once, so a question never opens a
// window that would wait for a user.
int AnswerBox2(const QString &, const QString &, const QString &, unsigned, QWidget *)
{
    ++BoxCalls;
    return BoxAnswer;
}

// Puts AnswerBox2 in place for the length of one test and adds two helpers, one for grid columns
// and one for the filter list.
class RecordingFrame : public Abpm2430EditTest
{
protected:
    void SetUp() override
    {
        Abpm2430EditTest::SetUp();
        // The previous handler must be saved before the next line overwrites it. MsgBox2Proc is
        // global, so without the restore in TearDown later tests would still get the scripted
        // answer.
        FOldBox2 = MsgBox2Proc;
        MsgBox2Proc = AnswerBox2;
        BoxCalls = 0;
    }
    void TearDown() override
    {
        MsgBox2Proc = FOldBox2;
        Abpm2430EditTest::TearDown();
    }
    // The model column of a readings column.
    int Col(const char *Name) const
    {
        // The cast result is used without a null check, so this holds as long as the grid's model
        // is the table model itself and not a proxy on top of it.
        return qobject_cast<TFBTableModel *>(Edit->Grd2430Measures->model())->ModelColumn(QLatin1String(Name));
    }
    // Chooses a filter in the Sys/Dia page as the user does and lets the frame redraw.
    void ChooseFilter(int Filter)
    {
        // findData looks for the filter number stored with the item, not for a list position. If
        // the list lacks that number it returns -1 and the box ends up with no choice.
        SysDia->CmbFilter->setCurrentIndex(SysDia->CmbFilter->findData(Filter));
        SysDia->CmbFilterChange();
        Deliver();
    }

private:
    TMsgBox2Proc FOldBox2 = nullptr;
};

} // namespace

// Each limit is tried from both sides: a value equal to the limit keeps the text colour and one
// above it turns red. The limits in force are 135/85 by day and 120/85 by night, with 100 for the
// pulse by night.
TEST_F(RecordingFrame, GridColoursAgainstTheLimitsAndNamesTheRecorders)
{
    // Rows 2 and 3 both hold 125/80, so the different colour of their SYS cells can come only from
    // one being a day reading and the other a night reading.
    AddPeriod(71, {{"2024-05-06 08:00", 135, 85}, {"2024-05-06 09:00", 136, 86}, {"2024-05-06 10:00", 125, 80},
                   {"2024-05-06 23:00", 125, 80, 70, 1}, {"2024-05-07 00:00", 120, 86, 101, 1}});
    // An older period with another device number, inserted by hand to give the list a second row
    // for the recorder names checked at the end.
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values (72, 600, '2', "
         "'2023-01-02 08:00', '2023-01-03 08:00', '2000-01-01 07:00', '2000-01-01 22:00');");
    Select(71);
    CreateFrames();
    const QColor red(0xFF, 0, 0);
    const QColor text = Edit->Grd2430Measures->palette().color(QPalette::Text);
    struct TCase
    {
        int Row;
        const char *Column;
        QColor Font;
    } cases[] = {
        {0, "SM.SYS", text},  // 135 at the day limit
        {1, "SM.SYS", red},   // 136 above it
        {0, "SM.DIA", text},  // 85
        {1, "SM.DIA", red},   // 86
        {2, "SM.SYS", text},  // 125 by day
        {3, "SM.SYS", red},   // 125 by night (limit 120)
        {4, "SM.SYS", text},  // 120 at the night limit
        {4, "SM.DIA", red},   // 86 by night (limit 85)
        {4, "SM.PULSE", red}, // 101 by night (limit 100)
        {3, "SM.DATE_TIME", text},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Edit->MeasuresCellProps(c.Row, Col(c.Column), false).Font, c.Font) << c.Row << " " << c.Column;
    // Night rows are shaded grey and day rows keep the palette's base colour. The third check
    // selects the same night row: the highlight has to win over the shading.
    EXPECT_EQ(Edit->MeasuresCellProps(3, Col("SM.SYS"), false).Background, QColor(0xF3, 0xF3, 0xF3));
    EXPECT_EQ(Edit->MeasuresCellProps(2, Col("SM.SYS"), false).Background, Edit->Grd2430Measures->palette().color(QPalette::Base));
    EXPECT_EQ(Edit->MeasuresCellProps(3, Col("SM.SYS"), true).Background,
              Edit->Grd2430Measures->palette().color(QPalette::Highlight));

    // A changed limit counts after SetGridLimits.
    Exec("update or insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', '136') matching (name)");
    Edit->SetGridLimits();
    // Row 1 holds 136, which was red against 135 in the table above; with the limit itself at 136
    // it is no longer above it.
    EXPECT_EQ(Edit->MeasuresCellProps(1, Col("SM.SYS"), false).Font, text);

    // The period list: newest first, the recorders by name.
    auto *periods = qobject_cast<TFBTableModel *>(Edit->GrdPeriods->model());
    const int device = periods->ModelColumn("PE.DEVICE");
    ASSERT_GE(device, 0);
    // Row 0 is period 71 from 2024 and row 1 is period 72 from 2023, the one stored with device
    // '2'.
    EXPECT_EQ(Edit->PeriodsDisplayText(0, device), "RI-2430");
    EXPECT_EQ(Edit->PeriodsDisplayText(1, device), "RI-2420");
    Edit->grab().save(Screenshots() + "abpm_recording_frame.png");
}

// Checks the same controls twice, first with no period to show and then on a period with one
// reading.
TEST_F(RecordingFrame, EnablingFollowsTheSelectedPeriod)
{
    Select();
    CreateFrames();
    QAction gdt("GDT");
    Edit->SetActExportGDT(&gdt);
    // The export action is handed over after the frames were built, so the enabling is run once
    // more by hand to reach it as well.
    Edit->PeriodsDataChange();
    for (QAction *a : {Edit->ActDeletePeriod, Edit->ActRemarks, Edit->ActManualData, Edit->ActPrint, &gdt})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Without a period a page shows dashes in place of the start time, and its reference list
    // holds nothing but the entry for no reference.
    for (TFra2430Profile *f : Frames()) {
        EXPECT_FALSE(f->BtnPrint->isEnabled());
        EXPECT_EQ(f->LblDayStart->text(), "--:--");
        ASSERT_EQ(f->CmbReference->count(), 1);
        EXPECT_EQ(f->CmbReference->itemText(0), "<none>");
    }
    EXPECT_FALSE(Statistics->BtnPrint->isEnabled());
    EXPECT_FALSE(Edit->BtnDeletePeriod->isEnabled());
    // The buttons that change the period's day and night starts or save its outlier filter.
    const auto periodButtons = [this] {
        // Collected in a lambda so that both halves of the test go through the same buttons; each
        // profile page contributes a modify button of its own.
        QList<QPushButton *> b = {Edit->BtnModifyPeriod, Statistics->BtnModifyPeriod, SysDia->BtnSaveFilter};
        for (TFra2430Profile *f : Frames())
            b << f->BtnModifyPeriod;
        return b;
    };
    for (QPushButton *b : periodButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    AddPeriod(73, {{"2024-05-06 08:00"}});
    // The period was inserted behind the back of the open query. Refresh reads it in and LocateKey
    // moves the cursor onto it; the enabling must then follow by itself, as PeriodsDataChange is
    // not called here.
    Dm->Qry2430Periods->Refresh();
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(73));
    for (QAction *a : {Edit->ActDeletePeriod, Edit->ActRemarks, Edit->ActManualData, Edit->ActPrint})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(SysDia->BtnPrint->isEnabled());
    EXPECT_TRUE(Statistics->BtnPrint->isEnabled());
    for (QPushButton *b : periodButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(Edit->LblDayStart->text(), "07:00");
    EXPECT_EQ(Map->LblNightStart->text(), "22:00");
}

// Excludes one of three readings and takes it back, comparing the table, the charts and the
// statistics after each step.
TEST_F(RecordingFrame, ExcludeTogglesTheReadingAndTheChartsFollow)
{
    AddPeriod(74, {{"2024-05-06 08:00", 120}, {"2024-05-06 09:00", 130}, {"2024-05-06 10:00", 140}});
    Select(74);
    CreateFrames();
    ASSERT_TRUE(Dm->Qry2430Measures->LocateKey(74002));
    EXPECT_FALSE(Edit->ActExclude->isChecked());
    // The first pass stores 1 and leaves two of the three readings drawn; the second stores 0 and
    // brings the third back.
    for (const char *expected : {"1", "0"}) {
        Edit->ActExclude->trigger();
        EXPECT_EQ(One("select exclude from single_measures where me_id = 74002"), expected);
        const int drawn = QString(expected) == "1" ? 2 : 3;
        ASSERT_TRUE(Series(SysDia->UpperChart(), "Sys"));
        EXPECT_EQ(Series(SysDia->UpperChart(), "Sys")->count(), drawn);
        EXPECT_EQ(Series(Map->UpperChart(), "MAP")->count(), drawn);
        EXPECT_EQ(Connectors(SysDia->UpperChart())->Connectors().size(), drawn);
        EXPECT_EQ(Edit->ActExclude->isChecked(), QString(expected) == "1");
        // The cursor has to stay on the same reading through the redraw, or the second trigger
        // would toggle a different one.
        EXPECT_EQ(Dm->Qry2430Measures->FieldByName("ME_ID").AsInteger(), 74002);
        // The page is filled for period 74 explicitly before its text is read; the excluded
        // reading must be missing from its count too.
        Statistics->SetStatistics(74);
        EXPECT_TRUE(Statistics->PageText().contains(QString("Measurements: %1").arg(drawn))) << expected;
    }
    // A click in the exclusion column does the same.
    const QModelIndex cell = Edit->Grd2430Measures->model()->index(0, Col("SM.EXCLUDE"));
    // The signal is emitted directly instead of sending a mouse event. The loop ended with nothing
    // excluded, so exactly one excluded reading is expected afterwards, whichever one stands in
    // row 0.
    emit Edit->Grd2430Measures->clicked(cell);
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 74 and exclude = 1"), 1);
}

// Excluding, manual data and new starts each rebuild the view once (the period list's change
// handler does not add a second run). Excluding keeps the chosen filter; the other two show the
// period anew, without a filter, as a new period is shown.
TEST_F(RecordingFrame, EachCommandRefreshesOnce)
{
    AddPeriod(74, {{"2024-05-06 08:00", 120}, {"2024-05-06 09:00", 130}, {"2024-05-06 10:00", 140},
                   {"2024-05-06 23:00", 110, 70, 60, 1}});
    Exec("update or insert into settings (name, content) values ('2430_ENABLE_FILTER', 'YES') matching (name)");
    Select(74);
    CreateFrames();
    // Every refresh fills the filter list anew.
    int refreshes = 0;
    // Clearing a filled combo box removes its rows in one step, so rowsRemoved fires once per
    // refill and counts the refreshes without any hook in the frame.
    QObject::connect(SysDia->CmbFilter->model(), &QAbstractItemModel::rowsRemoved, [&refreshes] { ++refreshes; });
    const struct
    {
        const char *Name;
        std::function<void()> Run;
        bool KeepsFilter;
    } cases[] = {
        {"exclude",
         [this] {
             // A failed ASSERT leaves only this lambda; the checks in the loop below still run
             // after it.
             ASSERT_TRUE(Dm->Qry2430Measures->LocateKey(74002));
             Edit->ActExclude->trigger();
         },
         true},
        {"manual data",
         [this] {
             // The answer is queued before the action is triggered, because the trigger does not
             // return until the modal dialog has closed. The editor's answer is queued from inside
             // the list dialog for the same reason, just before ActNew opens it.
             AnswerModal([](QWidget *W) {
                 auto *list = qobject_cast<TFrmManData *>(W);
                 ASSERT_NE(list, nullptr);
                 AnswerModal([](QWidget *E) {
                     auto *editor = qobject_cast<TFrmManDataEdit *>(E);
                     ASSERT_NE(editor, nullptr);
                     editor->DtpDate->Editor()->setDate(QDate(2024, 5, 6));
                     editor->DtpTime->Editor()->setTime(QTime(12, 0));
                     editor->EdtSys->SetAsInteger(150);
                     editor->EdtDia->SetAsInteger(95);
                     editor->BtnOK->click();
                 });
                 list->ActNew->trigger();
                 list->BtnOK->click();
             });
             Edit->ActManualData->trigger();
         },
         false},
        {"modify period",
         [this] {
             AnswerModal([](QWidget *W) {
                 auto *f = qobject_cast<TFrmModifyPeriod *>(W);
                 ASSERT_NE(f, nullptr);
                 f->DtpDayStart->Editor()->setTime(QTime(8, 30));
                 f->BtnOK->click();
             });
             Edit->BtnModifyPeriod->click();
         },
         false},
    };
    // The cases build on each other and must keep their order. Of four readings, excluding 74002
    // leaves 3, the manual reading at 12:00 makes it 4, and a new day start changes no count.
    const int counted[] = {3, 4, 4}; // the readings the page counts after each command
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A filter other than 0 has to be chosen before each command, otherwise a reset to 0 could
        // not be told from a kept choice.
        ChooseFilter(4); // PP >= 20 hides nothing here
        // Counting starts after the filter was chosen, so that the redraw caused by the choice is
        // left out.
        refreshes = 0;
        c.Run();
        Deliver();
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(SysDia->CmbFilter->currentData().toInt(), c.KeepsFilter ? 4 : 0);
        EXPECT_EQ(Dm->Qry2430Periods->FieldByName("PE_ID").AsInteger(), 74);
        EXPECT_EQ(Series(SysDia->UpperChart(), "Sys")->count(), counted[i]);
        // Only the last command moves the day start, so the labels are compared there. The
        // statistics text is read without a SetStatistics call, which means the refreshes
        // themselves must have filled the page.
        if (i == 2) {
            EXPECT_EQ(Edit->LblDayStart->text(), "08:30");
            EXPECT_EQ(Map->LblDayStart->text(), "08:30");
            EXPECT_TRUE(Statistics->PageText().contains("Measurements: 4"));
        }
        ++i;
    }
    // A cancelled dialog redraws nothing.
    refreshes = 0;
    AnswerModal([](QWidget *W) { static_cast<QDialog *>(W)->reject(); });
    Edit->ActManualData->trigger();
    AnswerModal([](QWidget *W) { static_cast<QDialog *>(W)->reject(); });
    Edit->BtnModifyPeriod->click();
    Deliver();
    EXPECT_EQ(refreshes, 0);
}

// Two answers that must keep the period come first; -1, the one that deletes, stands last because
// the other cases need the period to be there.
TEST_F(RecordingFrame, DeleteAsksAndOnlyYesDeletes)
{
    struct TCase
    {
        int Answer;
        bool Deleted;
    } cases[] = {{-2, false}, {0, false}, {-1, true}};
    AddPeriod(75, {{"2024-05-06 08:00"}, {"2024-05-06 09:00"}});
    Select(75);
    CreateFrames();
    for (const TCase &c : cases) {
        BoxAnswer = c.Answer;
        BoxCalls = 0;
        ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(75));
        Edit->ActDeletePeriod->trigger();
        EXPECT_EQ(BoxCalls, 1);
        EXPECT_EQ(Count("select count(*) from periods where pe_id = 75"), c.Deleted ? 0 : 1) << c.Answer;
        // The two readings share the fate of their period: both stay after a refusal and both go
        // with the deletion.
        EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 75"), c.Deleted ? 0 : 2) << c.Answer;
    }
    // With period 75 gone there is none left to select, so the action is disabled and the chart
    // loses its series altogether.
    EXPECT_FALSE(Edit->ActDeletePeriod->isEnabled());
    EXPECT_TRUE(SysDia->UpperChart()->series().isEmpty());
}

// Walks through periods whose readings lie just inside and just outside a filter's bound,
// comparing the drawn SYS values one by one.
TEST_F(RecordingFrame, RefreshDrawsTheFilteredReadings)
{
    // Day SYS average 120: 160 and 80 lie 40 from it, 161 and 79 41.
    AddPeriod(76, {{"2024-05-06 08:00", 160, 80}, {"2024-05-06 09:00", 80, 60}, {"2024-05-06 10:00", 120, 70},
                   {"2024-05-06 11:00", 120, 70}});
    AddPeriod(77, {{"2024-05-08 08:00", 161, 80}, {"2024-05-08 09:00", 79, 60}, {"2024-05-08 10:00", 120, 70},
                   {"2024-05-08 11:00", 120, 70}},
              "2024-05-08 08:00", "2024-05-08 12:00");
    // The pulse pressures here are 120 - 101 = 19 and 120 - 100 = 20, one on each side of the
    // bound of filter 4.
    AddPeriod(78, {{"2024-05-09 08:00", 120, 101}, {"2024-05-09 09:00", 120, 100}}, "2024-05-09 08:00", "2024-05-09 12:00");
    AddPeriod(79, {}, "2024-05-10 08:00", "2024-05-10 12:00");
    Exec("update or insert into settings (name, content) values ('2430_ENABLE_FILTER', 'YES') matching (name)");
    Select(76);
    CreateFrames();
    // Filter 2 keeps the readings 40 away from the average (period 76) and drops those 41 away
    // (period 77); filter 1 keeps the latter. Filter 4 drops the pulse pressure of 19 and keeps
    // 20, and filter 0 hides nothing.
    struct TCase
    {
        int PeId;
        int Filter;
        QList<qreal> Sys;
    } cases[] = {
        {76, 0, {160, 80, 120, 120}}, {76, 2, {160, 80, 120, 120}}, {77, 2, {120, 120}}, {77, 1, {161, 79, 120, 120}},
        {78, 4, {120}},               {78, 0, {120, 120}},
    };
    for (const TCase &c : cases) {
        // The period is selected before the filter is chosen, since arriving on a new period sets
        // the filter back to 0.
        ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(c.PeId));
        ChooseFilter(c.Filter);
        QXYSeries *sys = Series(SysDia->UpperChart(), "Sys");
        ASSERT_TRUE(sys) << c.PeId;
        EXPECT_EQ(Ys(sys), c.Sys) << c.PeId << " filter " << c.Filter;
        // A hidden reading must vanish from the connectors and from the pulse pressure page as
        // well, so the counts have to agree with the SYS series.
        EXPECT_EQ(Connectors(SysDia->UpperChart())->Connectors().size(), c.Sys.size());
        EXPECT_EQ(Series(PP->UpperChart(), "PP")->count(), c.Sys.size());
    }
    // A new period starts without filter.
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(77));
    EXPECT_EQ(SysDia->CmbFilter->currentData().toInt(), 0);
    EXPECT_EQ(SysDia->BtnSaveFilter->text(), "Cancel...");
    // The title names the first and the last day even when both are the same date, written in the
    // configured short format.
    EXPECT_EQ(SysDia->UpperChart()->title(), FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2024, 5, 8)) + "-"
                                                 + FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2024, 5, 8)));

    // A period without readings: no reading series, no connectors, the axes as designed.
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(79));
    for (QChart *c : SixCharts()) {
        for (QAbstractSeries *s : c->series())
            EXPECT_EQ(qobject_cast<QXYSeries *>(s)->count(), 0) << s->name().toStdString();
        EXPECT_TRUE(ChartConnectors(c).isEmpty());
    }
    // With no reading to stretch it, the axis keeps its minimum of 40; the next test shows a lower
    // reading pulling it down.
    EXPECT_EQ(LeftAxis(SysDia->UpperChart())->min(), 40);
}

TEST_F(RecordingFrame, PointModeAndTheSysDiaAxis)
{
    AddPeriod(80, {{"2024-05-06 08:00", 250, 90}, {"2024-05-06 09:00", 130, 35}});
    Select(80);
    // Set before CreateFrames so that the very first drawing is already made with points.
    DrawCover = false;
    CreateFrames();
    // Only the connectors carry SYS and DIA, with their pointers.
    EXPECT_FALSE(Series(SysDia->UpperChart(), "Sys"));
    TConnectorItem *c = Connectors(SysDia->UpperChart());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->PointersVisible());
    EXPECT_EQ(c->TopColor(), QColor(0xFF, 0, 0));
    EXPECT_EQ(c->BottomColor(), QColor(0, 0, 0xFF));
    ASSERT_EQ(c->Connectors().size(), 2);
    EXPECT_EQ(c->Connectors()[0].Top, 250);
    // The axis covers the readings, a diastolic value below 40 among them, at round ticks.
    EXPECT_TRUE(ChartChecks::RoundAxisCovers(LeftAxis(SysDia->UpperChart()), 35, 262.5));
    // In this mode the pulse is held by the point series, and the line series is not created.
    EXPECT_TRUE(Edit->SerPtPuls());
    EXPECT_FALSE(Edit->SerPuls());
}

// Draws an older recording over the selected one, then removes it in two ways: by selecting it and
// by the clearing message.
TEST_F(RecordingFrame, ReferencePeriodOnTheSameTimes)
{
    AddPeriod(81, {{"2024-05-06 08:00", 130}, {"2024-05-07 06:00", 125, 80, 70, 1}});
    AddPeriod(82, {{"2024-03-01 10:00", 140, 90}, {"2024-03-02 07:30", 150, 95}}, "2024-03-01 10:00", "2024-03-02 08:00");
    Select(81);
    CreateFrames();
    // The message carries the id of the reference period and the page that asked for it. The id is
    // taken over while the message is sent, as the checks at the end show without a Deliver; here
    // Deliver lets the charts follow.
    SendWindowMessage(Edit, WM_2430_REFERENCE_PERIOD, 82, qintptr(Map));
    Deliver();
    EXPECT_EQ(Edit->ReferencePeID(), 82);
    QXYSeries *sys = Series(SysDia->UpperChart(), "Sys", -1);
    ASSERT_TRUE(sys);
    // The reference moves by whole days and keeps its clock times: 1 March becomes 6 May, a shift
    // of 66 days, so 2 March 07:30 lands on 7 May 07:30.
    EXPECT_EQ(Times(sys), QList<QString>({"2024-05-06 10:00", "2024-05-07 07:30"}));
    EXPECT_EQ(sys->color(), QColor(0x80, 0, 0x80));
    TConnectorItem *ref = Connectors(SysDia->UpperChart(), -1);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->TopColor(), QColor(0x80, 0, 0x80));
    EXPECT_EQ(ref->Connectors().size(), 2);
    ASSERT_TRUE(Series(Map->UpperChart(), "MAP", -1));
    // The pulse series go into the lower chart of the page that asked; a later refresh without
    // a request puts them into the Sys/Dia page's.
    ASSERT_TRUE(Edit->SerRefPuls());
    EXPECT_EQ(Edit->SerRefPuls()->chart(), Map->LowerChart());
    // The request came from the MAP page, yet the reference lists of all the profile pages must
    // show it.
    for (TFra2430Profile *f : Frames())
        EXPECT_EQ(f->CmbReference->currentData().toInt(), 82);

    // The reference itself selected: cleared on the refresh.
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(82));
    // A period is not compared with itself, so moving onto 82 drops it as the reference along with
    // its series and connectors.
    EXPECT_EQ(Edit->ReferencePeID(), 0);
    EXPECT_FALSE(Series(SysDia->UpperChart(), "Sys", -1));
    EXPECT_FALSE(Connectors(SysDia->UpperChart(), -1));
    EXPECT_EQ(Edit->SerPuls()->chart(), SysDia->LowerChart());

    // The patient cursor about to move forgets it.
    SendWindowMessage(Edit, WM_2430_REFERENCE_PERIOD, 81, qintptr(SysDia));
    EXPECT_EQ(Edit->ReferencePeID(), 81);
    SendWindowMessage(Edit, WM_CLEAR_REFERENCE_PERIOD);
    EXPECT_EQ(Edit->ReferencePeID(), 0);
}

TEST_F(RecordingFrame, LimitLinesSwitchAtTheStartsAndCarryTheirLegend)
{
    // First reading 23:00 (night), day from 06:00, night from 22:00.
    AddPeriod(83, {{"2024-05-06 23:00", 120, 80, 70, 1}, {"2024-05-07 12:00", 130, 85, 75, 0},
                   {"2024-05-07 23:30", 118, 75, 65, 1}},
              "2024-05-06 23:00", "2024-05-07 23:30");
    // The day start is changed in the table before Select and CreateFrames, so the first drawing
    // already uses 06:00.
    Exec("update periods set daystart = '2000-01-01 06:00' where pe_id = 83");
    Select(83);
    CreateFrames();
    // The legend text contains the limit and is padded with blanks so that the colons line up; a
    // lookup needs the exact spacing.
    QXYSeries *night = Series(SysDia->UpperChart(), "Sys Limit Night : 120");
    QXYSeries *day = Series(SysDia->UpperChart(), "Sys Limit Day   : 135");
    ASSERT_TRUE(night && day);
    // The recording is cut at each start: night from 23:00 to 06:00, day from 06:00 to 22:00, and
    // night again until 23:30. Each piece is a series of two points.
    EXPECT_EQ(Times(night), QList<QString>({"2024-05-06 23:00", "2024-05-07 06:00"}));
    EXPECT_EQ(Times(day), QList<QString>({"2024-05-07 06:00", "2024-05-07 22:00"}));
    // The third segment: night again to the end.
    QList<QXYSeries *> nights;
    // Both night pieces carry the same name and the lookup above returned just the first, so the
    // series are collected here in chart order.
    for (QAbstractSeries *s : SysDia->UpperChart()->series())
        if (s->name() == "Sys Limit Night : 120")
            nights << qobject_cast<QXYSeries *>(s);
    ASSERT_EQ(nights.size(), 2);
    EXPECT_EQ(Times(nights[1]), QList<QString>({"2024-05-07 22:00", "2024-05-07 23:30"}));
    ASSERT_TRUE(Edit->SerLmtPulsNight());
    EXPECT_EQ(Edit->SerLmtPulsNight()->name(), "PUL Limit Day   : 110");
    EXPECT_EQ(Edit->SerLmtSpO2()->name(), "SpO2 Limit      :  88");
    EXPECT_FALSE(Edit->SerLmtSpO2()->isVisible());
    for (QChart *c : SixCharts())
        EXPECT_TRUE(c->legend()->isVisible());

    Exec("update or insert into settings (name, content) values ('2430_LIMITS_LEGEND', 'NO') matching (name)");
    // The period cursor does not move, so the handler is called by hand to make the charts read
    // the changed setting.
    Edit->PeriodsDataChange();
    for (QChart *c : SixCharts())
        EXPECT_FALSE(c->legend()->isVisible());
}
