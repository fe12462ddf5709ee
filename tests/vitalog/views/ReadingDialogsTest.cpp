// The manual readings of a period (list and editor) and the remark of a stored reading, on a
// copy of the shipped database.

#include "support/PeriodDialogTest.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/FrmManDataEdit.h"
#include "vitalog/views/FrmMeasEdit.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace VitalogTest;

namespace {

struct TTyped
{
    QDate Date;
    QTime Time;
    int Sys;
    int Dia;
    int Puls;
};

// Answers the next reading editor with the values and OK.
void AnswerEditor(const TTyped &T)
{
    AnswerModal([T](QWidget *w) {
        auto *e = qobject_cast<TFrmManDataEdit *>(w);
        ASSERT_NE(e, nullptr);
        e->DtpDate->Editor()->setDate(T.Date);
        e->DtpTime->Editor()->setTime(T.Time);
        e->EdtSys->SetAsInteger(T.Sys);
        e->EdtDia->SetAsInteger(T.Dia);
        e->EdtPuls->SetAsInteger(T.Puls);
        e->BtnOK->click();
    });
}

} // namespace

class ReadingDialogs : public PeriodDialogTest
{
protected:
    // A 24-hour period (day 06:00, night 22:00): a device reading, an excluded device reading
    // before it, a manual reading and an excluded manual one; another period holds a reading
    // whose me_id is 0.
    void Seed()
    {
        Period(10, "3", "06:00", "22:00");
        Reading(101, 10, "2024-03-04 08:00:00");
        Reading(102, 10, "2024-03-04 07:00:00", 130, 80, false, true);
        Reading(103, 10, "2024-03-04 12:00:00", 120, 75, true, false, "by hand");
        Reading(104, 10, "2024-03-04 13:00:00", 200, 60, true, true, "excluded");
        Period(11, "3", "07:00", "22:00");
        Reading(0, 11, "2024-02-01 09:00:00");
    }
};

TEST_F(ReadingDialogs, EditorShowsMapAndPulsePressureOnLeavingTheValues)
{
    TMeasTonManual meas(0);
    TFrmManDataEdit f(nullptr, dmNew, meas);
    f.SetControls();
    EXPECT_EQ(f.windowTitle(), "Manual entry");
    EXPECT_EQ(f.DtpDate->DateTimeZ(), Today());
    EXPECT_EQ(f.DtpTime->Editor()->displayFormat(), "HH:mm");
    EXPECT_EQ(f.DtpTime->Editor()->time().second(), 0);
    EXPECT_EQ(f.EdtSys->AsInteger(), 0);
    EXPECT_TRUE(f.EdtMap->isReadOnly());
    EXPECT_TRUE(f.EdtPP->isReadOnly());

    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.EdtSys->setFocus();
    QTest::keyClicks(f.EdtSys, "140");
    EXPECT_EQ(f.EdtMap->text(), ""); // nothing follows while typing
    QTest::keyClick(f.EdtSys, Qt::Key_Tab);
    ASSERT_TRUE(f.EdtDia->hasFocus());
    QTest::keyClicks(f.EdtDia, "90");
    QTest::keyClick(f.EdtDia, Qt::Key_Tab);
    EXPECT_EQ(f.EdtMap->AsInteger(), 107);
    EXPECT_EQ(f.EdtPP->AsInteger(), 50);
    // Negative values cannot be typed.
    QTest::keyClicks(f.EdtPuls, "-72");
    EXPECT_EQ(f.EdtPuls->AsInteger(), 72);
    Screenshot(&f, "manual_reading_editor");

    f.DtpDate->Editor()->setDate(QDate(2024, 3, 5));
    f.DtpTime->Editor()->setTime(QTime(23, 30));
    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(meas.DT, EncodeDate(2024, 3, 5) + EncodeTime(23, 30, 0));
    EXPECT_EQ(meas.Sys, 140);
    EXPECT_EQ(meas.Dia, 90);
    EXPECT_EQ(meas.Puls, 72);
    EXPECT_EQ(meas.Rem, "Manual entry");

    // Edit mode starts from the reading; OK replaces its remark, in the active language.
    meas.Rem = "typed on paper";
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    AnswerModal([](QWidget *w) {
        auto *e = qobject_cast<TFrmManDataEdit *>(w);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->windowTitle(), "Manueller Eintrag");
        EXPECT_EQ(e->DtpTime->Editor()->time(), QTime(23, 30));
        EXPECT_EQ(e->EdtMap->AsInteger(), 107);
        EXPECT_EQ(e->EdtPP->AsInteger(), 50);
        e->BtnOK->click();
    });
    EXPECT_EQ(TFrmManDataEdit::Execute(nullptr, dmEdit, meas), IDOK);
    EXPECT_EQ(meas.Rem, "Manueller Eintrag");
    EXPECT_EQ(meas.Sys, 140);

    // Cancel leaves the reading alone.
    AnswerModal([](QWidget *w) {
        static_cast<TFrmManDataEdit *>(w)->EdtSys->SetAsInteger(99);
        static_cast<TFrmManDataEdit *>(w)->BtnCancel->click();
    });
    EXPECT_EQ(TFrmManDataEdit::Execute(nullptr, dmEdit, meas), IDCANCEL);
    EXPECT_EQ(meas.Sys, 140);
}

// OK with an empty or zero SYS or DIA is refused: a box names the field, the dialog stays open
// with what was typed and the reading keeps its values; a whole reading is taken.
TEST_F(ReadingDialogs, EditorRefusesAnEmptyOrZeroPressure)
{
    const struct
    {
        const char *Sys, *Dia;
        const char *Named; // the field the box names and that takes the focus
    } cases[] = {
        {"", "", "Sys"}, {"0", "90", "Sys"}, {"140", "", "Dia"}, {"140", "0", "Dia"}, {"", "90", "Sys"},
    };
    for (const TDialogMode mode : {dmNew, dmEdit}) {
        TMeasTonManual meas(0);
        meas.Sys = 150;
        meas.Dia = 95;
        meas.Puls = 70;
        meas.Rem = "typed on paper";
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Sys) + "/" + c.Dia + (mode == dmNew ? " new" : " edit"));
            TFrmManDataEdit f(nullptr, mode, meas);
            f.SetControls();
            f.show();
            f.EdtSys->setText(c.Sys);
            f.EdtDia->setText(c.Dia);
            f.EdtPuls->setText("66");
            Boxes().clear();
            f.BtnOK->click();
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, QStringLiteral("Please enter a value greater than 0 for %1.").arg(c.Named));
            EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONWARNING));
            EXPECT_TRUE(f.isVisible());
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(f.EdtSys->text(), c.Sys);
            EXPECT_EQ(f.EdtDia->text(), c.Dia);
            EXPECT_EQ(f.EdtPuls->text(), "66");
            EXPECT_EQ(f.focusWidget(), QString(c.Named) == "Sys" ? f.EdtSys : f.EdtDia);
            EXPECT_EQ(meas.Sys, 150);
            EXPECT_EQ(meas.Dia, 95);
            EXPECT_EQ(meas.Rem, "typed on paper");
        }
    }
    // The German box names the German field; whole values are taken.
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    TMeasTonManual meas(0);
    AnswerModal([](QWidget *w) {
        auto *e = qobject_cast<TFrmManDataEdit *>(w);
        ASSERT_NE(e, nullptr);
        e->EdtSys->setText("140");
        Boxes().clear();
        e->BtnOK->click();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, "Bitte geben Sie für Dia einen Wert größer als 0 ein.");
        e->EdtDia->setText("1");
        e->BtnOK->click();
    });
    EXPECT_EQ(TFrmManDataEdit::Execute(nullptr, dmNew, meas), IDOK);
    EXPECT_EQ(meas.Sys, 140);
    EXPECT_EQ(meas.Dia, 1);
}

// An empty new reading never reaches the list or the database.
TEST_F(ReadingDialogs, ListKeepsNoEmptyReading)
{
    Seed();
    Boxes().clear();
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmManData *>(w);
        ASSERT_NE(f, nullptr);
        AnswerModal([](QWidget *w) {
            auto *e = qobject_cast<TFrmManDataEdit *>(w);
            ASSERT_NE(e, nullptr);
            e->BtnOK->click(); // the zeros of a new reading
            EXPECT_EQ(Boxes().size(), 1);
            EXPECT_TRUE(e->isVisible());
            e->BtnCancel->click();
        });
        f->ActNew->trigger();
        EXPECT_EQ(f->View->RecordCount(), 1);
        f->BtnOK->click();
    });
    EXPECT_EQ(TFrmManData::Execute(nullptr, 10), IDOK);
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Count("select count(*) from single_measures"), 5);
    EXPECT_EQ(Count("select count(*) from single_measures where sys = 0 or dia = 0"), 0);
}

TEST_F(ReadingDialogs, ListWritesEverythingOnOk)
{
    Seed();
    const QString before = Dump();
    TFrmManData f(nullptr, 10);
    f.SetControls();
    f.show();
    EXPECT_EQ(f.windowTitle(), "Manual entries");
    // Only the manual reading that is not excluded; the first row focused.
    ASSERT_EQ(f.View->RecordCount(), 1);
    EXPECT_EQ(Cell(f, 0, "ColDate"), "04.03.2024");
    EXPECT_EQ(Cell(f, 0, "ColTime"), "12:00");
    EXPECT_EQ(Cell(f, 0, "ColMap"), "90");
    EXPECT_EQ(Cell(f, 0, "ColPP"), "45");
    EXPECT_EQ(Cell(f, 0, "ColRem"), "by hand");
    EXPECT_EQ(Cell(f, 0, "ColMeID"), "103");
    EXPECT_TRUE(f.View->isColumnHidden(f.Model()->ColumnIndex("ColMeID")));
    EXPECT_EQ(f.View->FocusedRecordIndex(), 0);
    EXPECT_TRUE(f.ActEdit->isEnabled());
    EXPECT_TRUE(f.BtnDelete->isEnabled());

    // A new reading, the manual one changed, a reading added and deleted again.
    AnswerEditor({QDate(2024, 3, 5), QTime(23, 30), 140, 90, 66});
    f.ActNew->trigger();
    ASSERT_EQ(f.View->RecordCount(), 2);
    EXPECT_EQ(f.View->FocusedRecordIndex(), 1);
    EXPECT_EQ(Cell(f, 1, "ColMap"), "107");
    EXPECT_EQ(Cell(f, 1, "ColRem"), "Manual entry");
    EXPECT_EQ(Cell(f, 1, "ColMeID"), "0");
    f.View->SetFocusedRecordIndex(0);
    AnswerEditor({QDate(2024, 3, 4), QTime(12, 0), 150, 75, 70});
    f.ActEdit->trigger();
    EXPECT_EQ(Cell(f, 0, "ColSys"), "150");
    EXPECT_EQ(Cell(f, 0, "ColRem"), "Manual entry");
    AnswerEditor({QDate(2024, 3, 4), QTime(15, 0), 111, 77, 60});
    f.ActNew->trigger();
    Answers() = {-1};
    f.ActDelete->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Delete manual entries");
    EXPECT_EQ(Boxes()[0].Text2, "Do you really want to delete this manual entry: 04.03.2024 - 15:00?");
    EXPECT_EQ(f.View->RecordCount(), 2);
    EXPECT_TRUE(f.DeleteList().isEmpty()); // never stored: nothing to delete
    Screenshot(&f, "manual_readings_list");
    // Nothing has reached the database yet.
    EXPECT_EQ(Dump(), before);

    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes().size(), 1);
    // The new reading took an identifier of the generator.
    const int newId = Cell(f, 1, "ColMeID").toInt();
    ASSERT_GT(newId, 0);
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 10 and me_id not in (101, 102, 103, 104)"), 1);
    const QString where = QStringLiteral(" from single_measures where me_id = %1").arg(newId);
    EXPECT_EQ(Value("select sys || '/' || dia || '/' || pulse || '/' || map || '/' || ismanually || '/' || exclude" + where),
              "140/90/66/107/1/0");
    EXPECT_EQ(Value("select remarks" + where), "Manual entry");
    EXPECT_EQ(Value("select date_time" + where).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(23, 30)));
    EXPECT_EQ(ReadingFlag(newId), 1); // 23:30 is night (day 06:00, night 22:00)
    EXPECT_EQ(Value("select sys || ' ' || remarks from single_measures where me_id = 103"), "150 Manual entry");
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 10"), 5);
    // The reading with me_id 0 of the other period is still there.
    EXPECT_EQ(Count("select count(*) from single_measures where me_id = 0"), 1);
    // The period runs from its first to its last reading that is not excluded.
    EXPECT_EQ(Value("select start_date from periods where pe_id = 10").toDateTime(), QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
    EXPECT_EQ(Value("select end_date from periods where pe_id = 10").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(23, 30)));
}

// The list of a period without manual readings yet: the reading added shows its date and time
// whole, the remark takes the rest of the grid.
TEST_F(ReadingDialogs, ListShowsTheDatesOfNewReadingsWhole)
{
    Period(12, "3", "06:00", "22:00");
    TFrmManData f(nullptr, 12);
    f.SetControls();
    f.show();
    QApplication::processEvents();
    AnswerEditor({QDate(2024, 12, 17), QTime(23, 30), 140, 90, 66});
    f.ActNew->trigger();
    ASSERT_EQ(f.View->RecordCount(), 1);
    EXPECT_EQ(CutCells(f.View), QStringList());
    EXPECT_TRUE(f.View->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(f.View->horizontalHeader()->length(), f.View->viewport()->width());
    Screenshot(&f, "manual_readings_new");
}

TEST_F(ReadingDialogs, DeletingStoredReadingsAndCancel)
{
    Seed();
    Reading(105, 10, "2024-03-04 20:00:00", 125, 85, true);
    const QString before = Dump();

    // Cancel after adding, editing and deleting: nothing changes.
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmManData *>(w);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->View->RecordCount(), 2);
        AnswerEditor({QDate(2024, 3, 4), QTime(9, 0), 140, 90, 66});
        f->ActNew->trigger();
        AnswerEditor({QDate(2024, 3, 4), QTime(12, 0), 150, 75, 70});
        f->View->SetFocusedRecordIndex(0);
        f->ActEdit->trigger();
        f->View->SetFocusedRecordIndex(1);
        Answers() = {-1};
        f->ActDelete->trigger();
        EXPECT_EQ(f->DeleteList(), QList<int>{105});
        f->BtnCancel->click();
    });
    EXPECT_EQ(TFrmManData::Execute(nullptr, 10), IDCANCEL);
    EXPECT_EQ(Dump(), before);

    // "No" keeps the reading; "Yes" and OK delete it and renew the period's end.
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmManData *>(w);
        ASSERT_NE(f, nullptr);
        f->View->SetFocusedRecordIndex(1);
        Answers() = {-2};
        f->ActDelete->trigger();
        EXPECT_EQ(f->View->RecordCount(), 2);
        Answers() = {-1};
        f->ActDelete->trigger();
        EXPECT_EQ(f->View->RecordCount(), 1);
        f->BtnOK->click();
    });
    EXPECT_EQ(TFrmManData::Execute(nullptr, 10), IDOK);
    EXPECT_EQ(Count("select count(*) from single_measures where me_id = 105"), 0);
    EXPECT_EQ(Value("select end_date from periods where pe_id = 10").toDateTime(), QDateTime(QDate(2024, 3, 4), QTime(12, 0)));
}

TEST_F(ReadingDialogs, KeysActOnlyWithoutModifiers)
{
    Seed();
    TFrmManData f(nullptr, 10);
    f.SetControls();
    f.show();
    QSignalSpy news(f.ActNew, &QAction::triggered);
    QSignalSpy edits(f.ActEdit, &QAction::triggered);
    QSignalSpy deletes(f.ActDelete, &QAction::triggered);
    // Whatever would open is cancelled, so a wrong key cannot hang the test.
    auto cancelAnyEditor = [&f] {
        AnswerModal([&f](QWidget *w) {
            if (w && w != &f)
                static_cast<QDialog *>(w)->reject();
        }, 5);
    };
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier})
        for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete}) {
            cancelAnyEditor();
            QTest::keyClick(f.View, key, mod);
        }
    QTest::qWait(120);
    EXPECT_EQ(news.size() + edits.size() + deletes.size(), 0);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(f.isVisible()); // Ctrl+Enter does not press OK either

    const struct
    {
        Qt::Key Key;
        QSignalSpy *Spy;
    } keys[] = {{Qt::Key_Insert, &news}, {Qt::Key_Return, &edits}, {Qt::Key_Enter, &edits}, {Qt::Key_Delete, &deletes}};
    for (const auto &k : keys) {
        const qsizetype n = k.Spy->size();
        Answers() = {-2};
        cancelAnyEditor();
        QTest::keyClick(f.View, k.Key, k.Key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(k.Spy->size(), n + 1) << k.Key;
    }
    EXPECT_EQ(Boxes().size(), 1); // the question of Delete, answered "No"
    EXPECT_TRUE(f.isVisible());
    // A double click edits the row.
    cancelAnyEditor();
    emit f.View->doubleClicked(f.Model()->index(0, 0));
    EXPECT_EQ(edits.size(), 3);
}

TEST_F(ReadingDialogs, FailedSaveKeepsTheDialogOpen)
{
    Seed();
    Reading(105, 10, "2024-03-04 20:00:00", 125, 85, true);
    FailWrites("single_measures", "insert");
    const QString before = Dump();
    AnswerModal([this, before](QWidget *w) {
        auto *f = qobject_cast<TFrmManData *>(w);
        ASSERT_NE(f, nullptr);
        f->View->SetFocusedRecordIndex(1);
        Answers() = {-1};
        f->ActDelete->trigger();
        AnswerEditor({QDate(2024, 3, 6), QTime(10, 0), 140, 90, 66});
        f->ActNew->trigger();
        // All or nothing: the delete that ran before the failing insert is undone too.
        OkFailsThenCancel(f, before);
        EXPECT_EQ(f->View->RecordCount(), 2);
    });
    EXPECT_EQ(TFrmManData::Execute(nullptr, 10), IDCANCEL);
    EXPECT_EQ(Dump(), before);
}

TEST_F(ReadingDialogs, RemarkOfAStoredReading)
{
    Seed();
    TFrmMeasEdit f(nullptr, 103);
    f.SetControls();
    f.show();
    EXPECT_EQ(f.windowTitle(), "Edit remark");
    EXPECT_EQ(f.DtpDate->DateTimeZ(), EncodeDate(2024, 3, 4));
    EXPECT_EQ(f.DtpTime->Editor()->time(), QTime(12, 0));
    EXPECT_TRUE(f.DtpDate->Editor()->isReadOnly());
    EXPECT_TRUE(f.EdtSys->isReadOnly());
    EXPECT_EQ(f.EdtSys->AsInteger(), 120);
    EXPECT_EQ(f.EdtMap->AsInteger(), 90);
    EXPECT_EQ(f.EdtPP->AsInteger(), 45);
    EXPECT_EQ(f.MmoRemarks->toPlainText(), "by hand");
    EXPECT_EQ(f.MmoRemarks->textCursor().position(), 0);
    EXPECT_EQ(f.MmoRemarks->lineWrapMode(), QPlainTextEdit::NoWrap);
    Screenshot(&f, "reading_remark");
    f.hide();

    const struct
    {
        const char *Typed;
        QVariant Stored;
    } cases[] = {
        {"", QVariant()},
        {"  \n \t\n\n", QVariant()},
        {"  Line 1\nLine 2  \n", QString("  Line 1\nLine 2  \n")},
        {"Arrhythmie", QString("Arrhythmie")},
    };
    for (const auto &c : cases) {
        AnswerModal([&c](QWidget *w) {
            auto *e = qobject_cast<TFrmMeasEdit *>(w);
            ASSERT_NE(e, nullptr);
            e->MmoRemarks->setPlainText(c.Typed);
            e->BtnOK->click();
        });
        EXPECT_EQ(TFrmMeasEdit::Execute(nullptr, dmEdit, 103), IDOK) << c.Typed;
        EXPECT_EQ(Value("select remarks from single_measures where me_id = 103"), c.Stored) << c.Typed;
    }
    EXPECT_EQ(Value("select remarks from single_measures where me_id = 101"), QVariant());

    // A failed write: reported, nothing stored, the dialog open with the text; then Cancel.
    FailWrites("single_measures");
    const QString before = Dump();
    AnswerModal([this, before](QWidget *w) {
        auto *e = qobject_cast<TFrmMeasEdit *>(w);
        ASSERT_NE(e, nullptr);
        e->MmoRemarks->setPlainText("new text");
        OkFailsThenCancel(e, before);
        EXPECT_EQ(e->MmoRemarks->toPlainText(), "new text");
    });
    EXPECT_EQ(TFrmMeasEdit::Execute(nullptr, dmEdit, 103), IDCANCEL);
    EXPECT_EQ(Value("select remarks from single_measures where me_id = 103"), "Arrhythmie");
}
