// The series editor of the self-measurement application on the frame host, with the three
// profile pages and the statistics page it fills: the grids and their display texts, the
// filter, the partial view, excluding and deleting against the database (failures rolled back
// and shown), manual data without a period, and the requests of the profile pages copied into
// the other pages without new posts.

#include "TonaraFixture.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/selfmeasure/FraTonaraEdit.h"
#include "vitalog/selfmeasure/FrmWeightManData.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/UntDisplayTextDelegate.h"

#include <QAction>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>

using namespace Tonara;
using namespace VitalogTest;

namespace {

// Counts the window messages that reach the editor (without the after-draw alignment).
class TMessageCounter : public QObject
{
public:
    // Message numbers relative to WM_USER_BASE, in order of arrival. Tests compare the whole list,
    // so one post too many fails just as a missing one does; a test with several steps clears it
    // in between.
    QList<int> Numbers;

protected:
    // Sees each event before the editor does. CreateFrames installs it last, so the messages of
    // the start-up are not in the list.
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() >= QEvent::User && E->type() <= QEvent::User + 0xFF && E->type() != WM_ALIGN_TIME_AXES)
            Numbers << int(E->type()) - WM_USER_BASE;
        // False passes the event on to the editor. True would swallow it, and the test would then
        // count messages that had no effect.
        return false;
    }
};

// Fixture for the editor tests: SetUp makes only the host window, and each test calls CreateFrames
// itself once its rows and settings are in place, because several tests depend on what the editor
// finds when it is created.
class TonaraEdit : public TonaraTest
{
protected:
    void SetUp() override
    {
        TonaraTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        Window = std::make_unique<QWidget>();
        Window->resize(1250, 700);
    }
    void TearDown() override
    {
        // Edit is null when a test never created the frames or has deleted the editor itself. The
        // data sources hooked in CreateFrames are detached while the editor still exists.
        if (Edit)
            Edit->DetachDataSources();
        // Deletes the frames too, as they are children of the window. This comes before the base
        // TearDown, so no frame outlives what the base class takes down.
        Window.reset();
        TonaraTest::TearDown();
    }

    // The frames as the adapter makes them, the change handlers installed and run once.
    void CreateFrames()
    {
        SysDia = new TFraTonProfileSysDia(Window.get());
        Map = new TFraTonProfileMap(Window.get());
        PP = new TFraTonProfilePP(Window.get());
        Statistics = new TFraTonStatistics(Window.get());
        Edit = new TFraTonaraEdit(Window.get());
        // The editor gets its pages before any message is delivered, since the requests it handles
        // are copied into them.
        Edit->SetViews(SysDia, Map, PP, Statistics);
        for (QWidget *w : std::initializer_list<QWidget *>{SysDia, Map, PP, Statistics, Edit})
            w->setGeometry(0, 0, 1250, 700);
        FraTonaraEditHandle = Edit;
        SetProfileFrames({SysDia, Map, PP}, FrameHost::TonaraRelay());
        Window->show();
        // One message for each profile page, only queued here; the Deliver below runs them all
        // before the data sources are hooked.
        for (TFraTonProfile *f : Frames())
            PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
        Deliver();
        Edit->HookDataSources();
        // Last step on purpose: from here on Posted holds only what a test itself sets off.
        Edit->installEventFilter(&Posted);
    }
    QList<TFraTonProfile *> Frames() const { return {SysDia, Map, PP}; }
    // Gives -1 for a grid without a model, so that a missing model cannot pass for an empty grid
    // where a test expects 0 rows.
    int Rows(const TQxcGridTableView *Grid) const { return Grid->model() ? Grid->model()->rowCount() : -1; }
    // The dataset behind a grid. Comparing it tells whether the grid shows the period's rows or
    // those of the partial view, which row counts alone could not prove. The grid must have a
    // TFBTableModel.
    TFBDataset *Shown(const TQxcGridTableView *Grid) const
    {
        return qobject_cast<TFBTableModel *>(Grid->model())->Dataset();
    }
    int Count(const QString &Sql) { return Dm->SelectOneInt(Sql); }
    // Start and end as the database has them, for instance "2025-05-02 08:00/2025-05-03 09:00".
    // Tests compare this beside the dataset's fields, so a write without a refresh, or the
    // reverse, is noticed.
    QString PeriodDates(int PeId)
    {
        TFBStatement st(Dm->Transaction(), QStringLiteral("select start_date, end_date from periods where pe_id = :pe"));
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.Execute();
        return st.Fields(0).AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('/')
               + st.Fields(1).AsQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    // Owns the frames below through the Qt parent relation; the frame pointers are plain
    // references and must not be used after the window is reset.
    std::unique_ptr<QWidget> Window;
    TFraTonProfileSysDia *SysDia = nullptr;
    TFraTonProfileMap *Map = nullptr;
    TFraTonProfilePP *PP = nullptr;
    TFraTonStatistics *Statistics = nullptr;
    // A test that deletes the editor must set this to null, because TearDown uses it as the sign
    // that there is something to detach.
    TFraTonaraEdit *Edit = nullptr;
    TMessageCounter Posted;
};

} // namespace

TEST_F(TonaraEdit, DisplayTextsAndPeriodColours)
{
    // Four codes have a name of their own; a code without one, such as "3", and the empty code
    // come back unchanged.
    const struct
    {
        const char *Letter, *Name;
    } devices[] = {{"C", "tonara PC"}, {"U", "kalemo PC3"}, {"L", "kalemo PC2"}, {"S", "system"}, {"3", "3"}, {"", ""}};
    for (const auto &d : devices)
        EXPECT_EQ(TFraTonaraEdit::PeriodDeviceName(d.Letter), d.Name) << d.Letter;

    AddFixture();
    // Adds the third kind of monitor, so the grid below has three different names to show.
    AddPeriod(53, QStringLiteral("L"), {{QStringLiteral("2025-05-01 08:00:00")}});
    Select(50);
    CreateFrames();
    // The period grid names the monitors (newest first: 53, 50 and 51 on the same start).
    auto *periods = qobject_cast<TFBTableModel *>(Edit->GrdPeriods->model());
    // Looked up by field name, so a changed column order in the grid does not break the test.
    const int device = periods->ModelColumn(QStringLiteral("PE.DEVICE"));
    QStringList names;
    for (int r = 0; r < periods->rowCount(); ++r)
        names << Edit->PeriodsDisplayText(r, device);
    // Two periods share a start, so their order among themselves is not fixed; sorting makes the
    // comparison independent of it.
    names.sort();
    EXPECT_EQ(names, QStringList({"kalemo PC2", "kalemo PC3", "tonara PC"}));

    // "X" for one irregular heartbeat or more, nothing else.
    auto *readings = qobject_cast<TFBTableModel *>(Edit->GrdTonMeasures->model());
    const int ihb = readings->ModelColumn(QStringLiteral("SM.IHB"));
    // A second index for the same field: this one counts the dataset's fields, the one above the
    // grid's columns, and the two need not agree.
    const int ihbField = Dm->QryTonaraMeasures->FieldIndex(QStringLiteral("IHB"));
    // Without rows the loop below would check nothing and still pass.
    ASSERT_GT(readings->rowCount(), 0);
    int marked = 0;
    for (int r = 0; r < readings->rowCount(); ++r) {
        // The expected text comes from the stored number: 0 gives an empty cell, 1 and 3 both give
        // "X".
        const int value = Dm->QryTonaraMeasures->Value(r, ihbField).toInt();
        EXPECT_EQ(Edit->MeasuresDisplayText(r, ihb), value >= 1 ? "X" : "") << r;
        marked += value >= 1;
    }
    // Makes sure the data held at least one marked reading, otherwise only the empty text would
    // have been tested.
    EXPECT_GT(marked, 0);

    // Titles: the values right-aligned, the weights' exclude column centred.
    auto titleAlign = [](QAbstractItemModel *M, int Column) {
        // The role also carries the vertical alignment; the mask drops it, so right-aligned and
        // vertically centred compares equal to AlignRight.
        return Qt::Alignment(M->headerData(Column, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    for (const char *c : {"SM.SYS", "SM.DIA", "SM.PULSE", "SM.MAP", "SM.PP"})
        EXPECT_EQ(titleAlign(readings, readings->ModelColumn(c)), Qt::AlignRight) << c;
    auto *weights = qobject_cast<TFBTableModel *>(Edit->GrdTonWeights->model());
    EXPECT_EQ(titleAlign(weights, weights->ModelColumn(QStringLiteral("WE.WEIGHT"))), Qt::AlignRight);
    EXPECT_EQ(titleAlign(weights, weights->ModelColumn(QStringLiteral("WE.EXCLUDE"))), Qt::AlignHCenter);

    // The period list's focused cell is drawn without a focus frame, the readings' with one.
    for (QTableView *grid : {static_cast<QTableView *>(Edit->GrdPeriods), static_cast<QTableView *>(Edit->GrdTonMeasures)}) {
        QStyleOptionViewItem option;
        // The option starts with the focus flag set, as for a focused cell. The delegate has to
        // take it away for the period grid and leave it for the readings.
        option.state = QStyle::State_HasFocus | QStyle::State_Selected;
        auto *delegate = dynamic_cast<TDisplayTextDelegate *>(grid->itemDelegate());
        ASSERT_TRUE(delegate);
        delegate->initStyleOption(&option, grid->model()->index(0, 1));
        EXPECT_EQ(bool(option.state & QStyle::State_HasFocus), grid == Edit->GrdTonMeasures) << grid->objectName().toStdString();
    }

    // Pale cream, greyed with the partial view.
    EXPECT_EQ(Edit->GrdPeriods->palette().color(QPalette::Base), QColor(0xFD, 0xFC, 0xEA));
    // click() toggles the box and emits clicked, so the editor's own handler runs; the second
    // click below must bring back both the colour and the enabled state.
    Edit->ChbPartial->click();
    EXPECT_EQ(Edit->GrdPeriods->palette().color(QPalette::Base), Edit->palette().color(QPalette::Button));
    EXPECT_FALSE(Edit->GrdPeriods->isEnabled());
    Edit->ChbPartial->click();
    EXPECT_EQ(Edit->GrdPeriods->palette().color(QPalette::Base), QColor(0xFD, 0xFC, 0xEA));
    EXPECT_TRUE(Edit->GrdPeriods->isEnabled());
    Edit->grab().save(Screenshots() + "tonara_edit.png");
}

// Manual data for a patient without a period go into a new period of today; when the dialog
// stores nothing into it (Cancel, or OK with no entry) that period is removed again.
TEST_F(TonaraEdit, ManualDataWithoutAPeriodCreatesOneForToday)
{
    Select();
    CreateFrames();
    enum TAnswer { Cancel, OkEmpty, OkEntry };
    // Six rounds: each of the two grid pages with each of the three answers. The page in front
    // decides which dialog the same action opens.
    for (const bool weightPage : {false, true})
        for (const TAnswer answer : {Cancel, OkEmpty, OkEntry}) {
            SCOPED_TRACE(QStringLiteral("weights %1, answer %2").arg(weightPage).arg(int(answer)).toStdString());
            // A round with an entry leaves its period behind, so each round starts by removing it.
            // The delete bypasses the dataset, which therefore needs the refresh before HasRow is
            // asked.
            Exec(QStringLiteral("delete from periods where pa_id = 610"));
            Dm->QryTonaraPeriods->Refresh();
            Edit->PgcGrids->setCurrentWidget(weightPage ? Edit->TshWeight : Edit->TshPressure);
            ASSERT_FALSE(Dm->QryTonaraPeriods->HasRow());
            QString dialog;
            // Filled while the dialog is open and checked after it has closed. It stays 0 when the
            // handler never got hold of the dialog, which the ASSERT after the trigger catches.
            int peIdInDialog = 0;
            // Has to be set up before the trigger, as the action does not return until the modal
            // dialog is closed.
            AnswerModal([&](QWidget *W) {
                dialog = W ? QString::fromLatin1(W->metaObject()->className()) : QString();
                auto *list = qobject_cast<TFrmManListBase *>(W);
                // A failed ASSERT leaves only this lambda, not the test; the checks on the class
                // name and the period number after the trigger cover that case.
                ASSERT_NE(list, nullptr);
                peIdInDialog = list->PeID();
                // The period exists while the dialog is open.
                EXPECT_EQ(Count("select count(*) from periods where pa_id = 610"), 1);
                if (answer == OkEntry && weightPage) {
                    // The entry goes straight into the dialog's insert list, so the separate entry
                    // editor need not be opened. OK then finds one entry to store.
                    auto *e = new TWeightTonManual(0);
                    e->DT = Today();
                    e->Weight = 74.5;
                    static_cast<TFrmWeightManData *>(list)->InsList().Add(e);
                } else if (answer == OkEntry) {
                    auto *e = new TMeasTonManual(0);
                    e->DT = Today();
                    e->Sys = 131;
                    e->Dia = 84;
                    e->Puls = 66;
                    static_cast<TFrmManData *>(list)->InsList().Add(e);
                }
                if (answer == Cancel)
                    list->BtnCancel->click();
                else
                    list->BtnOK->click();
            });
            Edit->ActManualData->trigger();
            EXPECT_EQ(dialog, weightPage ? "TFrmWeightManData" : "TFrmManData");
            ASSERT_GT(peIdInDialog, 0);
            // Cancel and OK without an entry must end alike: no period in the database, none in
            // the dataset and nothing drawn on the Sys/Dia page.
            if (answer != OkEntry) {
                EXPECT_EQ(Count("select count(*) from periods where pa_id = 610"), 0);
                EXPECT_FALSE(Dm->QryTonaraPeriods->HasRow());
                EXPECT_TRUE(SysDia->UpperChart()->series().isEmpty());
                continue;
            }
            ASSERT_EQ(Count("select count(*) from periods where pa_id = 610"), 1);
            const int peId = Dm->SelectOneInt(QStringLiteral("select pe_id from periods where pa_id = 610"));
            // The period kept is the very one made before the dialog opened, not a second one made
            // when storing.
            EXPECT_EQ(peId, peIdInDialog);
            TFBStatement st(Dm->Transaction(), QStringLiteral("select device, start_date, end_date, daystart, nightstart from "
                                                              "periods where pe_id = :pe"));
            st.ParamByName(QStringLiteral("pe")).SetAsInteger(peId);
            st.Execute();
            EXPECT_EQ(st.Fields(0).AsString(), "C");
            // Start and end are both today, so the new period covers a single day; its day begins
            // at 0:00 and its night at 12:00.
            EXPECT_EQ(st.Fields(1).AsDateTime(), Today());
            EXPECT_EQ(st.Fields(2).AsDateTime(), Today());
            EXPECT_EQ(st.Fields(3).AsQDateTime().time(), QTime(0, 0));
            EXPECT_EQ(st.Fields(4).AsQDateTime().time(), QTime(12, 0));
            EXPECT_EQ(Dm->QryTonaraPeriods->FieldByName(QStringLiteral("PE_ID")).AsInteger(), peId);
            // Exactly one row, in the table that belongs to the page: weights for the weight page,
            // single_measures for the other.
            EXPECT_EQ(Count(QStringLiteral("select count(*) from %1 where pe_id = %2")
                                .arg(weightPage ? "weights" : "single_measures")
                                .arg(peId)),
                      1);
        }
}

// A manual reading without SYS or DIA is refused here as in the 24-hour application: the
// editor stays open, and nothing of it is stored.
TEST_F(TonaraEdit, ManualReadingWithoutPressureIsRefused)
{
    AddPeriod(50, QStringLiteral("C"), Period50(), Weights50());
    Select(50);
    CreateFrames();
    Edit->PgcGrids->setCurrentWidget(Edit->TshPressure);
    const int before = Count("select count(*) from single_measures where pe_id = 50");
    // Must exist before the action runs, since it collects the message texts that are compared at
    // the end.
    TScriptedMsgBoxes boxes;
    // Starts as false, so the test also fails when the entry editor never opens.
    bool stayedOpen = false;
    AnswerModal([&stayedOpen](QWidget *W) {
        auto *list = qobject_cast<QDialog *>(W);
        ASSERT_NE(list, nullptr);
        // The entry editor is a second modal dialog on top of the list, so its answer is set up
        // inside the first one and before the click on BtnNew that opens it.
        AnswerModal([&stayedOpen](QWidget *E) {
            auto *editor = qobject_cast<QDialog *>(E);
            ASSERT_NE(editor, nullptr);
            // Only Sys is filled in; with Dia left empty the message has to name Dia.
            editor->findChild<QLineEdit *>(QStringLiteral("EdtSys"))->setText(QStringLiteral("135"));
            editor->findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
            // Read between the refused OK and the reject below. After the reject the editor would
            // be closed in either case.
            stayedOpen = editor->isVisible();
            editor->reject();
        });
        list->findChild<QPushButton *>(QStringLiteral("BtnNew"))->click();
        // OK on the list, not Cancel: whatever the refused editor had left in the list would be
        // stored now and change the count.
        list->findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
    });
    Edit->ActManualData->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes.Texts2(), QStringList{"Please enter a value greater than 0 for Dia."});
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 50"), before);
}

// A patient without periods: the commands that need a period are off (delete, interval limits,
// print and the pages' print buttons), also after a patient with periods; manual entries stay on
// (they make a period of today). Printing anyway prints nothing.
TEST_F(TonaraEdit, CommandsThatNeedAPeriodAreOffWithoutOne)
{
    AddFixture();
    Seed(QStringLiteral("insert into patients (pa_id, pa_no, name) values (611, 'TON-2', 'Ohne')"));
    const QString dir = TestEnv::NewTempDir("pdf");
    // PDF output on and printer output off, so a sheet printed by mistake would show up as a file
    // in the new directory, which the last check expects to be empty.
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
         "insert into settings (name, content) values ('DEST_PDF', 'YES');"
         "insert into settings (name, content) values ('PDFPATH', '" + dir + "');");
    Select(50);
    CreateFrames();
    // Seven states in a fixed order: three actions of the editor, the print button of the
    // statistics page and one print button for each of the three profile pages. The lists of seven
    // below must grow with it.
    const auto needPeriod = [this] {
        QList<bool> on = {Edit->ActDeletePeriod->isEnabled(), Edit->ActIntervalLimits->isEnabled(), Edit->ActPrint->isEnabled(),
                          Statistics->BtnPrint->isEnabled()};
        for (TFraTonProfile *f : Frames())
            on << f->BtnPrint->isEnabled();
        return on;
    };
    const QList<bool> all(7, true), none(7, false);
    // Goes back and forth twice, so the commands are seen switching off after a patient with
    // periods and on again after one without.
    for (const auto &[paId, on] : {std::pair{610, true}, {611, false}, {610, true}, {611, false}}) {
        SCOPED_TRACE(paId);
        ASSERT_TRUE(Dm->QryPatients->LocateKey(paId));
        EXPECT_EQ(needPeriod(), on ? all : none);
        EXPECT_TRUE(Edit->ActManualData->isEnabled());
        EXPECT_TRUE(Edit->ActWeightManData->isEnabled());
    }
    // Calls the handler directly rather than the switched-off action, to show that the handler
    // itself copes without a period: no message and no file.
    Edit->ActPrintExecute();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(QDir(dir).isEmpty());
}

TEST_F(TonaraEdit, FilterFromAProfilePageFiltersTheGridsEverywhere)
{
    AddFixture();
    Select(50);
    CreateFrames();
    const int all = Count("select count(*) from single_measures where pe_id = 50");
    EXPECT_EQ(Rows(Edit->GrdTonMeasures), all);
    EXPECT_EQ(Rows(Edit->GrdTonWeights), Count("select count(*) from weights where pe_id = 50"));

    // Filter 1 keeps the rows with nightflag 0 and filter 2 those with nightflag 1. The unfiltered
    // 0 comes last, so the way back from a filter to all rows is tested too.
    const struct
    {
        int Index;
        const char *Readings, *Weights;
    } cases[] = {
        {1, "select count(*) from single_measures where pe_id = 50 and nightflag = 0",
         "select count(*) from weights where pe_id = 50 and nightflag = 0"},
        {2, "select count(*) from single_measures where pe_id = 50 and nightflag = 1",
         "select count(*) from weights where pe_id = 50 and nightflag = 1"},
        {0, "select count(*) from single_measures where pe_id = 50", "select count(*) from weights where pe_id = 50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Index);
        Posted.Numbers.clear();
        // Sets the choice first and then calls the click handler by hand; the handler posts the
        // request that Deliver carries out.
        Map->SetFilterIndex(c.Index);
        Map->GrpFilterClick();
        Deliver();
        EXPECT_EQ(Edit->FilterIndex(), c.Index);
        EXPECT_EQ(SysDia->FilterIndex(), c.Index);
        EXPECT_EQ(PP->FilterIndex(), c.Index);
        // The choice is stored as well, under the number of the filter.
        EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rTonPeriodsFilter\r0"), c.Index);
        EXPECT_EQ(Rows(Edit->GrdTonMeasures), Count(c.Readings));
        EXPECT_EQ(Rows(Edit->GrdTonWeights), Count(c.Weights));
        // Exactly one message: setting the filter on the other pages must not make them post
        // requests of their own, which would run round in circles.
        EXPECT_EQ(Posted.Numbers, QList<int>({WM_TON_FILTER - WM_USER_BASE}));
    }
    // Guards the test data: if filter 1 left nothing out, the comparisons above would pass with a
    // filter that does nothing.
    EXPECT_LT(Count(cases[0].Readings), all);
    SysDia->raise();
    SysDia->grab().save(Screenshots() + "tonara_edit_sysdia.png");
}

TEST_F(TonaraEdit, ScopeAndAdditionalSeriesCopiedWithoutNewPosts)
{
    AddFixture();
    Select(50);
    CreateFrames();
    // Looks the entry up by its data value 2 and not by its position, so reordering the list does
    // no harm.
    PP->CmbTimeScope->setCurrentIndex(PP->CmbTimeScope->findData(2));
    PP->CmbTimeScopeChange();
    Deliver();
    for (TFraTonProfile *f : Frames())
        EXPECT_EQ(f->CmbTimeScope->currentData().toInt(), 2) << f->objectName().toStdString();

    Map->CmbAdditional->setCurrentIndex(Map->CmbAdditional->findData(asWeight));
    Map->CmbAdditionalChange();
    Deliver();
    for (TFraTonProfile *f : Frames())
        EXPECT_EQ(f->AdditionalSeries(), asWeight) << f->objectName().toStdString();
    // The list was not cleared in between, so it covers both steps: one message for the scope and
    // one for the additional series, although three pages changed each time.
    EXPECT_EQ(Posted.Numbers, QList<int>({WM_TON_TIME_SCOPE - WM_USER_BASE, WM_ADDITIONAL_SERIES_KIND - WM_USER_BASE}));
}

TEST_F(TonaraEdit, PartialViewFromAProfilePage)
{
    AddFixture();
    // Outside the range only what does not count: an excluded reading and weight, a 24-hour
    // recording.
    AddPeriod(54, QStringLiteral("L"), {{QStringLiteral("2025-02-10 08:00:00"), 120, 80, 70, 0, 1}},
              {{QStringLiteral("2025-02-11 08:00:00"), 70, 0, 1}});
    // Lies after the range. If device "3" counted, the end would move from 1 April to 1 June.
    AddPeriod(55, QStringLiteral("3"), {{QStringLiteral("2025-06-01 08:00:00")}});
    Select(50);
    CreateFrames();
    Map->ChbPartial->setChecked(true);
    Map->ChbPartialClick();
    Deliver();
    for (QCheckBox *b : {Edit->ChbPartial, SysDia->ChbPartial, Map->ChbPartial, PP->ChbPartial})
        EXPECT_TRUE(b->isChecked()) << b->parent()->objectName().toStdString();
    for (QDateEdit *d : {Edit->DtpFrom, SysDia->DtpFrom, Map->DtpFrom, PP->DtpFrom}) {
        // The range comes from the patient's data, not from the selected period alone: the first
        // and last day with something that counts.
        EXPECT_EQ(d->date(), QDate(2025, 3, 1));
        EXPECT_TRUE(d->isEnabled());
    }
    for (QDateEdit *d : {Edit->DtpTo, SysDia->DtpTo, Map->DtpTo, PP->DtpTo})
        EXPECT_EQ(d->date(), QDate(2025, 4, 1));
    // The time scope belongs to a single period and is off while the range decides what is drawn.
    for (TFraTonProfile *f : Frames())
        EXPECT_FALSE(f->CmbTimeScope->isEnabled());
    EXPECT_EQ(PartialStart, EncodeDate(2025, 3, 1));
    EXPECT_EQ(PartialEnd, EncodeDate(2025, 4, 1));
    EXPECT_FALSE(Edit->GrdPeriods->isEnabled());
    EXPECT_FALSE(Edit->ActDeletePeriod->isEnabled());
    EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rPartial\r"), 1);
    EXPECT_EQ(Statistics->PeriodStartEnd(), FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2025, 3, 1)) + "-"
                                                 + FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2025, 4, 1)));
    // Every C/U/L/S row of the range, excluded ones too.
    EXPECT_EQ(Shown(Edit->GrdTonMeasures), Dm->QryTonMeasPartial);
    // The upper bound is midnight after the last day, so a reading on 1 April at 18:00 is still
    // counted; a bound of '2025-04-01' would stop at that day's 00:00.
    EXPECT_EQ(Rows(Edit->GrdTonMeasures),
              Count("select count(*) from single_measures sm join periods pe on pe.pe_id = sm.pe_id where pe.pa_id = 610 and "
                    "pe.device in ('C', 'U', 'L', 'S') and sm.date_time between '2025-03-01' and '2025-04-02'"));
    EXPECT_EQ(Rows(Edit->GrdTonWeights),
              Count("select count(*) from weights we join periods pe on pe.pe_id = we.pe_id where pe.pa_id = 610 and "
                    "we.date_time between '2025-03-01' and '2025-04-02'"));
    EXPECT_EQ(Posted.Numbers, QList<int>({WM_TON_PARTIAL_RANGE - WM_USER_BASE}));

    // A later day in one page's picker narrows the grids of all.
    Posted.Numbers.clear();
    // setDate emits the change signal by itself, so no handler is called by hand here, unlike with
    // the check box.
    PP->DtpFrom->setDate(QDate(2025, 3, 31));
    Deliver();
    for (QDateEdit *d : {Edit->DtpFrom, SysDia->DtpFrom, Map->DtpFrom})
        EXPECT_EQ(d->date(), QDate(2025, 3, 31));
    EXPECT_EQ(Rows(Edit->GrdTonMeasures),
              Count("select count(*) from single_measures sm join periods pe on pe.pe_id = sm.pe_id where pe.pa_id = 610 and "
                    "pe.device in ('C', 'U', 'L', 'S') and sm.date_time between '2025-03-31' and '2025-04-02'"));
    // One message for the page that was changed; the dates copied into the other three pickers
    // post none.
    EXPECT_EQ(Posted.Numbers, QList<int>({WM_TON_DATE_RANGE - WM_USER_BASE}));

    // Off again: the period's grids.
    SysDia->ChbPartial->setChecked(false);
    SysDia->ChbPartialClick();
    Deliver();
    EXPECT_FALSE(Edit->ChbPartial->isChecked());
    // The datasets are compared, not the counts: the grids must be back on the period's queries,
    // both for readings and for weights.
    EXPECT_EQ(Shown(Edit->GrdTonMeasures), Dm->QryTonaraMeasures);
    EXPECT_EQ(Shown(Edit->GrdTonWeights), Dm->QryTonWeights);
    EXPECT_TRUE(Edit->ActDeletePeriod->isEnabled());
    EXPECT_TRUE(SysDia->CmbTimeScope->isEnabled());
}

TEST_F(TonaraEdit, PartialViewWithoutDataIsToday)
{
    Seed("insert into patients (pa_id, pa_no, name) values (611, 'TON-2', 'Leer');");
    // The new patient must be in the opened query before LocateKey can find it.
    Dm->OpenQueries();
    ASSERT_TRUE(Dm->QryPatients->LocateKey(611));
    CreateFrames();
    Edit->ChbPartial->click();
    EXPECT_EQ(Edit->DtpFrom->date(), QDate::currentDate());
    EXPECT_EQ(Edit->DtpTo->date(), QDate::currentDate());
    // 0 and not -1: the grid has a model, and that model is empty.
    EXPECT_EQ(Rows(Edit->GrdTonMeasures), 0);
}

TEST_F(TonaraEdit, ExcludeTwiceMovesThePeriodsEnd)
{
    AddPeriod(56, QStringLiteral("C"),
              {{QStringLiteral("2025-05-02 08:00:00")}, {QStringLiteral("2025-05-03 09:00:00")}, {QStringLiteral("2025-05-04 10:00:00")}});
    // Sets both ends of the period to its first and last reading, so that the moves below start
    // from a known state.
    Exec(QStringLiteral("update periods set start_date = '2025-05-02 08:00', end_date = '2025-05-04 10:00' where pe_id = 56"));
    Select(56);
    CreateFrames();
    auto *readings = qobject_cast<TFBTableModel *>(Edit->GrdTonMeasures->model());
    const int exclude = readings->ModelColumn(QStringLiteral("SM.EXCLUDE"));
    // Row 2 is the last reading, 4 May. The signal emitted below moves no current row as a real
    // click would, so the dataset is put on the row first.
    Dm->QryTonaraMeasures->SetRowIndex(2);
    emit Edit->GrdTonMeasures->clicked(readings->index(2, exclude));
    // With the reading of 4 May 10:00 excluded, the latest one that counts is 3 May 09:00, and
    // that becomes the end.
    EXPECT_EQ(PeriodDates(56), "2025-05-02 08:00/2025-05-03 09:00");
    EXPECT_EQ(Dm->QryTonaraPeriods->FieldByName(QStringLiteral("END_DATE")).AsQDateTime(), QDateTime(QDate(2025, 5, 3), QTime(9, 0)));
    EXPECT_TRUE(Edit->ActExclude->isChecked());
    // The row must stay current after the write, otherwise the second click would toggle another
    // reading.
    EXPECT_EQ(Dm->QryTonaraMeasures->RowIndex(), 2);
    emit Edit->GrdTonMeasures->clicked(readings->index(2, exclude));
    EXPECT_EQ(PeriodDates(56), "2025-05-02 08:00/2025-05-04 10:00");
    EXPECT_EQ(Dm->QryTonaraPeriods->FieldByName(QStringLiteral("END_DATE")).AsQDateTime(), QDateTime(QDate(2025, 5, 4), QTime(10, 0)));
    EXPECT_FALSE(Edit->ActExclude->isChecked());

    // A weight likewise.
    Seed("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) values "
         "(5601, 56, 80, '2025-05-05 07:00', 0, 1, 0);");
    Dm->QryTonWeights->Refresh();
    Edit->PgcGrids->setCurrentWidget(Edit->TshWeight);
    Edit->ActWeightExclude->trigger();
    // The second trigger takes the exclusion back. The end, 4 May 10:00 before these two steps, is
    // then worked out anew and becomes 5 May 07:00.
    Edit->ActWeightExclude->trigger();
    EXPECT_EQ(PeriodDates(56), "2025-05-02 08:00/2025-05-05 07:00");
    EXPECT_EQ(Count("select exclude from weights where we_id = 5601"), 0);
}

TEST_F(TonaraEdit, FailedWritesAreRolledBackAndShown)
{
    AddPeriod(50, QStringLiteral("C"), Period50(), Weights50());
    Seed("insert into patients (pa_id, pa_no, name) values (611, 'TON-2', 'Leer');");
    Select(50);
    CreateFrames();
    Edit->PgcGrids->setCurrentWidget(Edit->TshPressure);
    // A database exception that the triggers below raise, so the write fails in the server just as
    // a real error would.
    Exec(QStringLiteral("create exception e_broken 'table broken'"));
    // Table and When make up the trigger that breaks one kind of write, Run is the command that
    // attempts it, and Check is a count that must be the same before and after.
    const struct
    {
        const char *Table, *When;
        std::function<void(TFraTonaraEdit *)> Run;
        const char *Check;
    } cases[] = {
        {"single_measures", "update", [](TFraTonaraEdit *E) { E->ActExclude->trigger(); },
         "select count(*) from single_measures where exclude = 1"},
        {"weights", "update", [](TFraTonaraEdit *E) { E->ActWeightExclude->trigger(); },
         "select count(*) from weights where exclude = 1"},
        {"periods", "delete", [](TFraTonaraEdit *E) { E->ActDeletePeriod->trigger(); }, "select count(*) from periods"},
        // A manual entry for a patient without a period: no period, no dialog.
        {"periods", "insert",
         [this](TFraTonaraEdit *E) {
             // Changes the current patient, which is why this case stands last; the others need
             // patient 610 with the period.
             ASSERT_TRUE(Dm->QryPatients->LocateKey(611));
             E->ActManualData->trigger();
         },
         "select count(*) from periods"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " " + c.When);
        const int before = Count(c.Check);
        Exec(QStringLiteral("create trigger t_broken for ") + c.Table + QStringLiteral(" before ") + c.When
             + QStringLiteral(" as begin exception e_broken; end"));
        {
            TScriptedMsgBoxes boxes({-1}); // "Yes" to the delete question
            c.Run(Edit);
            EXPECT_EQ(Count(c.Check), before);
            // The server's own text has to reach the user, not merely some message.
            EXPECT_TRUE(boxes.Texts2().join("\n").contains("table broken")) << boxes.Texts2().join("\n").toStdString();
        }
        // The next case creates a trigger of the same name, so this one has to go first.
        Exec(QStringLiteral("drop trigger t_broken"));
        // The actions show the exclude state of the current row, so after the rollback they must
        // not stay checked.
        EXPECT_FALSE(Edit->ActExclude->isChecked());
        EXPECT_FALSE(Edit->ActWeightExclude->isChecked());
    }
    // Over all four failures no message may go out, as nothing changed that the pages would have
    // to follow.
    EXPECT_EQ(Posted.Numbers, QList<int>());
}

TEST_F(TonaraEdit, GdtExportFollowsThePeriodAndIsOffInThePartialView)
{
    AddFixture();
    Select(50);
    QAction gdt;
    // Both settings are global, so they are kept here and put back at the end for the tests that
    // follow.
    const bool oldPermanent = PermanentGdtExport;
    const int oldImport = ImportPaID;
    PermanentGdtExport = false;
    ImportPaID = 999;
    CreateFrames();
    Edit->SetActExportGDT(&gdt);
    EXPECT_EQ(Edit->BtnGdtExport->text(), gdt.text());
    // Export is on when it is permanent or when the shown patient 610 is the imported one, but
    // never in the partial view. So {false, 999} is off, {false, 610} and {true, 999} are on, and
    // {true, 610} with the partial view is off.
    const struct
    {
        bool Permanent;
        int Import;
        bool Partial, Enabled;
    } cases[] = {{false, 999, false, false}, {false, 610, false, true}, {true, 999, false, true}, {true, 610, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Permanent << " " << c.Import << " " << c.Partial);
        PermanentGdtExport = c.Permanent;
        ImportPaID = c.Import;
        // A click toggles, so it is made only when the box differs from the wanted state.
        if (Edit->ChbPartial->isChecked() != c.Partial)
            Edit->ChbPartial->click();
        // Assigning the globals tells the editor nothing; this message makes it look at them
        // again.
        PostWindowMessage(Edit, WM_SETTINGS_CHANGED);
        Deliver();
        EXPECT_EQ(gdt.isEnabled(), c.Enabled);
    }
    PermanentGdtExport = oldPermanent;
    ImportPaID = oldImport;
}

TEST_F(TonaraEdit, RangeKeptAcrossStartsThePartialViewNot)
{
    AddFixture();
    Select(50);
    // Set before the editor exists: even with the stored flag at 1 the editor must start with the
    // period's view.
    AppRegSettings()->WrInteger("Misc\rPartial", 1);
    CreateFrames();
    int year = 0, month = 0, day = 0;
    DecodeDate(Today(), year, month, day);
    // No range is stored yet, so the pickers start with the whole current year.
    EXPECT_EQ(Edit->DtpFrom->date(), QDate(year, 1, 1));
    EXPECT_EQ(Edit->DtpTo->date(), QDate(year, 12, 31));
    EXPECT_FALSE(Edit->ChbPartial->isChecked());
    // Switching the partial view on replaces the year by the range of the data, 1 March to 1
    // April, which is what must be found in the settings afterwards.
    Edit->ChbPartial->click();
    delete Edit;
    // Keeps TearDown from using the deleted editor.
    Edit = nullptr;
    EXPECT_EQ(AppRegSettings()->RdDate("Misc\rPartStart\r"), EncodeDate(2025, 3, 1));
    EXPECT_EQ(AppRegSettings()->RdDate("Misc\rPartEnd\r"), EncodeDate(2025, 4, 1));
    EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rPartial\r"), 1);

    // A local object with a parent: it ends with the test and leaves the window's children then,
    // so the window does not delete it a second time.
    TFraTonaraEdit again(Window.get());
    EXPECT_EQ(again.DtpFrom->date(), QDate(2025, 3, 1));
    EXPECT_EQ(again.DtpTo->date(), QDate(2025, 4, 1));
    // The dates come back while the view does not, although the stored flag is 1; the pickers show
    // the range but stay disabled.
    EXPECT_FALSE(again.ChbPartial->isChecked());
    EXPECT_FALSE(again.DtpFrom->isEnabled());
    EXPECT_EQ(Shown(again.GrdTonMeasures), Dm->QryTonaraMeasures);
}

// The four sheets through the output routine: each its own PDF name; the statistics page's
// sheets draw the Sys/Dia page's lower chart, so the lower series move there first.
TEST_F(TonaraEdit, FourSheetsAsPdfFiles)
{
    // With a decimal comma the weight would read "78,4" and the search for "78.4" below would
    // fail.
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    AddFixture();
    Select(50);
    CreateFrames();
    const QString dir = TestEnv::NewTempDir("pdf");
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
         "insert into settings (name, content) values ('DEST_PDF', 'YES');"
         "insert into settings (name, content) values ('PDFPATH', '" + dir + "');");
    const auto answerShow = [] {
        AnswerModal(
            [](QWidget *W) {
                // Checks for the expected box before accepting, so a different dialog popping up
                // is reported instead of confirmed.
                ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
                static_cast<QDialog *>(W)->accept();
            },
            3000);
    };
    // The text of a written PDF: the "-" sends the output of pdftotext to its standard output, and
    // simplified() reduces the layout's runs of spaces and line breaks to single spaces.
    const auto text = [&dir](const QString &Name) {
        QProcess p;
        p.start("pdftotext", {"-layout", dir + "/" + Name, "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    };

    // The lower series were last moved into the MAP page (the main window on entering it).
    Edit->View().MoveLowerSeries(Map->LowerChart());
    // The first two sheets come from the same action and differ by the grid page in front; the two
    // statistics sheets are asked for by message and run in the Deliver of the loop.
    const struct
    {
        const char *Name;
        std::function<void()> Print;
    } sheets[] = {
        {"tona_TON-1_20250301_000000_m.pdf", [this] { Edit->ActPrint->trigger(); }},
        {"tona_TON-1_20250301_000000_w.pdf",
         [this] {
             Edit->PgcGrids->setCurrentWidget(Edit->TshWeight);
             Edit->ActPrint->trigger();
         }},
        {"tona_TON-1_20250301_000000_sys.pdf", [this] { PostWindowMessage(Edit, WM_PRINT_SYS_DIA, 3, qintptr(Statistics)); }},
        {"tona_TON-1_20250301_000000_weight.pdf", [this] { PostWindowMessage(Edit, WM_PRINT_WEIGHT, 3, qintptr(Statistics)); }},
    };
    QStringList written;
    for (const auto &s : sheets) {
        // One answer for each sheet, set up before printing opens its dialog.
        answerShow();
        s.Print();
        Deliver();
        written << s.Name;
        QStringList sorted = written;
        sorted.sort();
        // Compares the whole directory after each sheet, so a sheet that overwrites an earlier one
        // or writes a second file is noticed at once.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), sorted) << s.Name;
    }
    EXPECT_TRUE(text("tona_TON-1_20250301_000000_w.pdf").contains("78.4"));
    EXPECT_FALSE(text("tona_TON-1_20250301_000000_m.pdf").contains("78.4"));
    // An empty list would let the loop below pass without checking a single series.
    ASSERT_FALSE(Edit->SharedSeries().isEmpty());
    for (QAbstractSeries *s : Edit->SharedSeries())
        EXPECT_EQ(s->chart(), SysDia->LowerChart()) << s->name().toStdString();
}

// BMI chosen again after the height was entered draws with the new height.
TEST_F(TonaraEdit, BmiDrawnAgainWithTheEnteredHeight)
{
    AddFixture();
    Exec(QStringLiteral("update patients set pa_size = 0 where pa_id = 610"));
    Select(50);
    CreateFrames();
    // The drawn BMI values in order of the points; the list is empty when there is no BMI series,
    // which the ASSERTs below tell apart from values of 0.
    const auto bmis = [this] {
        QList<qreal> y;
        if (QLineSeries *s = Edit->View().SerBMI())
            for (const QPointF &p : s->points())
                y << p.y();
        return y;
    };
    PostWindowMessage(Edit, WM_ADDITIONAL_SERIES_KIND, asBMI, qintptr(SysDia));
    Deliver();
    const QList<qreal> zero = bmis();
    ASSERT_FALSE(zero.isEmpty());
    // With a height of 0 no BMI can be worked out; the points are still there, but none lies above
    // 0.
    EXPECT_EQ(*std::max_element(zero.begin(), zero.end()), 0);
    Exec(QStringLiteral("update patients set pa_size = 172 where pa_id = 610"));
    // The same kind is asked for again, so the editor must not skip the request as unchanged: only
    // the height in the database is different.
    PostWindowMessage(Edit, WM_ADDITIONAL_SERIES_KIND, asBMI, qintptr(SysDia));
    Deliver();
    const QList<qreal> y = bmis();
    ASSERT_FALSE(y.isEmpty());
    // 172 is in centimetres: 78.4 / (1.72 * 1.72) = 78.4 / 2.9584, about 26.50.
    EXPECT_NEAR(y.first(), 78.4 / (1.72 * 1.72), 0.01);
}

// A patient chosen in the main window: the partial view off everywhere, the given dates in all
// pickers (0 keeps a date).
TEST_F(TonaraEdit, SetDateRangeEndsThePartialView)
{
    AddFixture();
    Select(50);
    CreateFrames();
    Edit->ChbPartial->click();
    // The partial view has just set 1 March to 1 April 2025. Only the start is given here, so it
    // becomes 5 January 2024 while the 0 leaves the end at 1 April 2025.
    Edit->SetDateRange(EncodeDate(2024, 1, 5), 0);
    for (QCheckBox *b : {Edit->ChbPartial, SysDia->ChbPartial, Map->ChbPartial, PP->ChbPartial})
        EXPECT_FALSE(b->isChecked());
    for (QDateEdit *d : {Edit->DtpFrom, SysDia->DtpFrom, Map->DtpFrom, PP->DtpFrom})
        EXPECT_EQ(d->date(), QDate(2024, 1, 5));
    for (QDateEdit *d : {Edit->DtpTo, SysDia->DtpTo, Map->DtpTo, PP->DtpTo})
        EXPECT_EQ(d->date(), QDate(2025, 4, 1));
    EXPECT_EQ(Shown(Edit->GrdTonMeasures), Dm->QryTonaraMeasures);
    // Runs whatever is still queued before the list is checked, so a post made by SetDateRange
    // could not go unseen.
    Deliver();
    EXPECT_EQ(Posted.Numbers, QList<int>());
}
