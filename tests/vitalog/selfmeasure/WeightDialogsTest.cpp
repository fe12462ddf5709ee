// The morning/afternoon starts of a self-measurement period, the remark of a stored weight and
// the manual weights (list and editor), on a copy of the shipped database.

#include "support/PeriodDialogTest.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/selfmeasure/FrmIntervalLimits.h"
#include "vitalog/selfmeasure/FrmWeightEdit.h"
#include "vitalog/selfmeasure/FrmWeightManData.h"
#include "vitalog/selfmeasure/FrmWeightManEdit.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace VitalogTest;

namespace {

// Answers the next weight editor with the values and OK.
void AnswerWeightEditor(QDate Date, QTime Time, const char *Kg)
{
    // The answer has to be queued before the action that opens the editor, because that action
    // blocks in the modal dialog until the lambda has closed it. The lambda copies the date, the
    // time and the Kg pointer but not the characters, so Kg must outlive the call, as the string
    // literals used here do.
    AnswerModal([=](QWidget *w) {
        auto *e = qobject_cast<TFrmWeightManEdit *>(w);
        ASSERT_NE(e, nullptr);
        e->DtpDate->Editor()->setDate(Date);
        e->DtpTime->Editor()->setTime(Time);
        e->EdtWeight->setText(QLatin1String(Kg));
        e->BtnOK->click();
    });
}

} // namespace

// Gives each test the same two periods. Period 20 is the one the dialogs work on; period 21 shows
// that a change stays within its own period. Readings 301 to 305 and weights 401 to 405 are paired
// by index, so one list of times explains both halves of Flags().
class WeightDialogs : public PeriodDialogTest
{
protected:
    // A self-measurement period (morning 00:00, afternoon 12:00) with readings and weights at
    // the same times of day, the last of each excluded; another period with one of each.
    void SetUp() override
    {
        PeriodDialogTest::SetUp();
        Period(20, "C", "00:00", "12:00", "2024-03-04 05:59", "2024-03-07 14:01");
        // The times sit on and one minute outside the limits 06:00 and 14:00 used later, with
        // 10:00 well inside. They fall on different days out of time-of-day order, so only the
        // time of day can explain a flag.
        const char *times[] = {"2024-03-04 06:00:00", "2024-03-05 14:00:00", "2024-03-06 14:01:00", "2024-03-07 05:59:00",
                               "2024-03-05 10:00:00"};
        for (int i = 0; i < 5; ++i) {
            Reading(301 + i, 20, times[i], 130, 80, false, i == 4);
            // These weights are not manual, which keeps them out of the manual weights list; the
            // tests of that list add their own.
            Weight(401 + i, 20, times[i], 70 + i, false, i == 4);
        }
        Period(21, "C", "00:00", "12:00", "2024-01-01 08:00", "2024-01-01 08:00");
        Reading(310, 21, "2024-01-01 08:00:00");
        Weight(410, 21, "2024-01-01 08:00:00");
        Dm->QryTonaraPeriods->Refresh();
        // The interval dialog gets no period id, so it depends on the current row of this query.
        // The refresh above brings in the new rows, and a failed locate ends the test before its
        // body runs.
        ASSERT_TRUE(Dm->QryTonaraPeriods->LocateKey(20));
    }
    // The flags of the five readings, then those of the five weights.
    QList<int> Flags()
    {
        QList<int> flags;
        for (int i = 0; i < 5; ++i)
            flags << ReadingFlag(301 + i);
        for (int i = 0; i < 5; ++i)
            flags << WeightFlag(401 + i);
        return flags;
    }
};

TEST_F(WeightDialogs, IntervalLimitsSortReadingsAndWeights)
{
    TFrmIntervalLimits shown(nullptr);
    shown.SetControls();
    EXPECT_EQ(shown.windowTitle(), "Interval limits");
    EXPECT_EQ(shown.DtpDayStart->Editor()->time(), QTime(0, 0));
    EXPECT_EQ(shown.DtpNightStart->Editor()->time(), QTime(12, 0));
    shown.show();
    Screenshot(&shown, "interval_limits");
    shown.hide();

    // Flag 0 means morning, 1 afternoon, and both limits belong to the morning. With 06:00 and
    // 14:00, a value at 14:00 keeps 0 while 14:01 and 05:59 get 1. With the starts swapped, no
    // time is both at or after 14:00 and at or before 06:00, so all ten get 1, the excluded ones
    // too. With 05:59 and 14:01, all ten return to 0.
    const struct
    {
        QTime Morning;
        QTime Afternoon;
        QList<int> Flags; // 06:00, 14:00, 14:01, 05:59, excluded 10:00; readings, then weights
    } cases[] = {
        {QTime(6, 0), QTime(14, 0), {0, 0, 1, 1, 0, 0, 0, 1, 1, 0}},
        {QTime(14, 0), QTime(6, 0), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {QTime(5, 59), QTime(14, 1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The cases build on each other: the third must clear the flags that the second has set, so
    // their order matters.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Morning.toString().toStdString());
        AnswerModal([&c](QWidget *w) {
            auto *f = qobject_cast<TFrmIntervalLimits *>(w);
            ASSERT_NE(f, nullptr);
            f->DtpDayStart->Editor()->setTime(c.Morning);
            f->DtpNightStart->Editor()->setTime(c.Afternoon);
            f->BtnOK->click();
        });
        ASSERT_EQ(TFrmIntervalLimits::Execute(nullptr), IDOK);
        EXPECT_EQ(Flags(), c.Flags);
        // A start is stored as a full timestamp on 30 December 1899, day zero of TDateTime, so the
        // date part is compared as well.
        EXPECT_EQ(Value("select daystart from periods where pe_id = 20").toDateTime(), QDateTime(QDate(1899, 12, 30), c.Morning));
        EXPECT_EQ(Value("select nightstart from periods where pe_id = 20").toDateTime(), QDateTime(QDate(1899, 12, 30), c.Afternoon));
        // Brings the starts just written into the current row before the next case opens the
        // dialog on it.
        Dm->QryTonaraPeriods->RefreshCurrentRow();
    }
    EXPECT_TRUE(Boxes().isEmpty());
    // The other period is untouched.
    EXPECT_EQ(ReadingFlag(310), 0);
    EXPECT_EQ(WeightFlag(410), 0);
    // The last case wrote 14:01 to period 20, so an update without a period condition would show
    // up here.
    EXPECT_EQ(Value("select nightstart from periods where pe_id = 21").toDateTime().time(), QTime(12, 0));
}

TEST_F(WeightDialogs, IntervalLimitsFailedWriteAndCancel)
{
    const QString before = Dump();
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmIntervalLimits *>(w);
        ASSERT_NE(f, nullptr);
        // A changed value gives Cancel something to discard; without it an unchanged dump would
        // prove little.
        f->DtpDayStart->Editor()->setTime(QTime(6, 0));
        f->BtnCancel->click();
    });
    EXPECT_EQ(TFrmIntervalLimits::Execute(nullptr), IDCANCEL);
    EXPECT_EQ(Dump(), before);

    // The weights fail after the period and its readings were written: nothing stays.
    FailWrites("weights", "update");
    AnswerModal([this, before](QWidget *w) {
        auto *f = qobject_cast<TFrmIntervalLimits *>(w);
        ASSERT_NE(f, nullptr);
        f->DtpDayStart->Editor()->setTime(QTime(6, 0));
        f->DtpNightStart->Editor()->setTime(QTime(14, 0));
        // OK must leave the dialog open after the failure, which is why Execute ends with IDCANCEL
        // below.
        OkFailsThenCancel(f, before);
    });
    EXPECT_EQ(TFrmIntervalLimits::Execute(nullptr), IDCANCEL);
    EXPECT_EQ(Dump(), before);
}

TEST_F(WeightDialogs, RemarkOfAStoredWeight)
{
    // Four digits before the decimal point show that the editor adds no thousands separator:
    // 1234.5 reads "1234,5" here, but "1.234,5" in the manual weights list.
    Exec("update weights set weight = 1234.5, remarks = 'after breakfast' where we_id = 402");
    TFrmWeightEdit f(nullptr, 402);
    f.SetControls();
    EXPECT_EQ(f.windowTitle(), "Edit remark");
    EXPECT_EQ(f.DtpDate->DateTimeZ(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(f.DtpTime->Editor()->time(), QTime(14, 0));
    EXPECT_EQ(f.EdtWeight->text(), "1234,5");
    EXPECT_TRUE(f.EdtWeight->isReadOnly());
    EXPECT_EQ(f.MmoRemarks->toPlainText(), "after breakfast");
    EXPECT_EQ(f.MmoRemarks->textCursor().position(), 0);
    EXPECT_FALSE(f.MmoRemarks->textCursor().hasSelection());
    f.show();
    Screenshot(&f, "weight_remark");
    f.hide();

    // A remark of nothing but blanks and line breaks is stored as no remark at all. Any other text
    // is kept exactly, including its empty line and trailing blanks.
    const struct
    {
        const char *Typed;
        QVariant Stored;
    } cases[] = {
        {" \n\n  \n", QVariant()},
        {"after breakfast\n\n  with coat  ", QString("after breakfast\n\n  with coat  ")},
    };
    for (const auto &c : cases) {
        AnswerModal([&c](QWidget *w) {
            auto *e = qobject_cast<TFrmWeightEdit *>(w);
            ASSERT_NE(e, nullptr);
            e->MmoRemarks->setPlainText(c.Typed);
            e->BtnOK->click();
        });
        EXPECT_EQ(TFrmWeightEdit::Execute(nullptr, dmEdit, 402), IDOK) << c.Typed;
        EXPECT_EQ(Value("select remarks from weights where we_id = 402"), c.Stored) << c.Typed;
    }
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(WeightDialogs, ManualWeightsWrittenOnOk)
{
    Weight(411, 20, "2024-03-05 07:00:00", 72, true, false, "scale");
    Weight(412, 20, "2024-03-05 08:00:00", 73, true, true, "excluded in the editor");
    const QString before = Dump();
    TFrmWeightManData f(nullptr, 20);
    f.SetControls();
    f.show();
    EXPECT_EQ(f.windowTitle(), "Manual Data");
    // Only the manual weight that is not excluded.
    ASSERT_EQ(f.View->RecordCount(), 1);
    EXPECT_EQ(Cell(f, 0, "ColDate"), "05.03.2024");
    EXPECT_EQ(Cell(f, 0, "ColTime"), "07:00");
    EXPECT_EQ(Cell(f, 0, "ColWeight"), "72,0");
    EXPECT_EQ(Cell(f, 0, "ColRem"), "scale");
    EXPECT_EQ(Cell(f, 0, "ColWeID"), "411");
    EXPECT_TRUE(f.ActDelete->isEnabled());

    // A weight of 0 kg before everything else, the stored one edited, one added and deleted.
    AnswerWeightEditor(QDate(2024, 3, 3), QTime(6, 30), "0");
    f.ActNew->trigger();
    // The new entry is appended, not sorted by date: 3 March stands in row 1 below 5 March, so the
    // stored weight 411 stays in row 0.
    ASSERT_EQ(f.View->RecordCount(), 2);
    EXPECT_EQ(Cell(f, 1, "ColWeight"), "0,0");
    EXPECT_EQ(Cell(f, 1, "ColRem"), "Manual entry");
    f.View->SetFocusedRecordIndex(0);
    AnswerWeightEditor(QDate(2024, 3, 5), QTime(7, 0), "1234,5");
    f.ActEdit->trigger();
    EXPECT_EQ(Cell(f, 0, "ColWeight"), "1.234,5");
    AnswerWeightEditor(QDate(2024, 3, 5), QTime(19, 0), "80");
    f.ActNew->trigger();
    // This queued answer confirms the deletion. The prompt names 19:00, so the entry just added is
    // the focused one, and the list goes from three rows back to two.
    Answers() = {-1};
    f.ActDelete->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Deleting manual data");
    EXPECT_EQ(Boxes()[0].Text2, "Do you really want to delete data 05.03.2024 - 19:00?");
    EXPECT_EQ(f.View->RecordCount(), 2);
    Screenshot(&f, "manual_weights_list");
    // Adding, editing and deleting change only the list; the database is written on OK.
    EXPECT_EQ(Dump(), before);

    const int weightsBefore = Count("select count(*) from weights");
    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    const int newId = Cell(f, 1, "ColWeID").toInt();
    ASSERT_GT(newId, 0);
    // Only the 0 kg entry adds a row: 411 is updated in place, and the 19:00 entry was deleted
    // before it was ever stored.
    EXPECT_EQ(Count("select count(*) from weights"), weightsBefore + 1);
    const QString where = QStringLiteral(" from weights where we_id = %1").arg(newId);
    EXPECT_EQ(Value("select weight" + where).toDouble(), 0.0);
    EXPECT_EQ(Value("select remarks" + where), "Manual entry");
    // 06:30 lies before the afternoon start of 12:00, hence night flag 0. A null in any of the
    // three columns would make the whole concatenation null and fail the comparison.
    EXPECT_EQ(Value("select ismanually || '/' || exclude || '/' || nightflag" + where), "1/0/0");
    EXPECT_EQ(Value("select date_time" + where).toDateTime(), QDateTime(QDate(2024, 3, 3), QTime(6, 30)));
    EXPECT_DOUBLE_EQ(Value("select weight from weights where we_id = 411").toDouble(), 1234.5);
    // Editing replaced the old remark "scale", even though only the weight differed.
    EXPECT_EQ(Value("select remarks from weights where we_id = 411"), "Manual entry");
    EXPECT_EQ(Value("select remarks from weights where we_id = 412"), "excluded in the editor");
    // The period now starts with the new weight; its end stays at the last reading.
    EXPECT_EQ(Value("select start_date from periods where pe_id = 20").toDateTime(), QDateTime(QDate(2024, 3, 3), QTime(6, 30)));
    EXPECT_EQ(Value("select end_date from periods where pe_id = 20").toDateTime(), QDateTime(QDate(2024, 3, 7), QTime(5, 59)));
}

TEST_F(WeightDialogs, ManualWeightsKeysCancelAndFailure)
{
    Weight(411, 20, "2024-03-05 07:00:00", 72, true);
    const QString before = Dump();
    AnswerModal([this, before](QWidget *w) {
        auto *f = qobject_cast<TFrmWeightManData *>(w);
        ASSERT_NE(f, nullptr);
        QSignalSpy triggered(f->ActNew, &QAction::triggered);
        QSignalSpy edits(f->ActEdit, &QAction::triggered);
        QSignalSpy deletes(f->ActDelete, &QAction::triggered);
        // With Ctrl held, these keys must trigger none of the three actions; Delete without it
        // does delete, as the step further down shows.
        for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete}) {
            // An editor opened by mistake is cancelled, so it cannot hang the test.
            AnswerModal([f](QWidget *m) {
                // The list dialog is itself modal, so it is spared here; only a window opened on
                // top of it is rejected.
                if (m && m != f)
                    static_cast<QDialog *>(m)->reject();
            }, 5);
            QTest::keyClick(f->View, key, Qt::ControlModifier);
        }
        // Lets queued events and the pending answers run before the signals are counted.
        QTest::qWait(80);
        EXPECT_EQ(triggered.size() + edits.size() + deletes.size(), 0);
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_EQ(f->View->RecordCount(), 1);

        // Deleting the stored weight, then Cancel: it stays.
        Answers() = {-1};
        QTest::keyClick(f->View, Qt::Key_Delete);
        EXPECT_EQ(f->View->RecordCount(), 0);
        EXPECT_FALSE(f->ActEdit->isEnabled());
        EXPECT_FALSE(f->BtnDelete->isEnabled());
        f->BtnCancel->click();
    });
    EXPECT_EQ(TFrmWeightManData::Execute(nullptr, 20), IDCANCEL);
    EXPECT_EQ(Dump(), before);

    // A failed write: reported, nothing written (the delete neither), the dialog open; Cancel.
    FailWrites("weights", "insert");
    // Drops the messages of the first dialog, so that only those of the failing run remain.
    Boxes().clear();
    AnswerModal([this, before](QWidget *w) {
        auto *f = qobject_cast<TFrmWeightManData *>(w);
        ASSERT_NE(f, nullptr);
        Answers() = {-1};
        // Only inserts are made to fail, so the delete could succeed by itself. The unchanged dump
        // therefore shows that both are undone together.
        f->ActDelete->trigger();
        AnswerWeightEditor(QDate(2024, 3, 6), QTime(8, 0), "71,5");
        f->ActNew->trigger();
        OkFailsThenCancel(f, before);
    });
    EXPECT_EQ(TFrmWeightManData::Execute(nullptr, 20), IDCANCEL);
    EXPECT_EQ(Dump(), before);
}

TEST_F(WeightDialogs, WeightEditorStartsFromTheEntry)
{
    TWeightTonManual entry(0);
    TFrmWeightManEdit f(nullptr, dmNew, entry);
    f.SetControls();
    EXPECT_EQ(f.windowTitle(), "Manual Data");
    EXPECT_EQ(f.DtpDate->DateTimeZ(), Today());
    EXPECT_EQ(f.EdtWeight->AsFloat(), 0.0);
    f.show();
    f.EdtWeight->setFocus();
    // The minus sign is refused and the second decimal is dropped, not rounded, which would have
    // given 81,3.
    QTest::keyClicks(f.EdtWeight, "-81,25");
    EXPECT_EQ(f.EdtWeight->text(), "81,2"); // no sign, one decimal
    Screenshot(&f, "manual_weight_editor");
    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(entry.Weight, 81.2);
    EXPECT_EQ(entry.Rem, "Manual entry");

    // Edit mode shows the entry; OK sets the remark again, in the active language.
    entry.DT = EncodeDate(2024, 3, 5) + EncodeTime(7, 15, 0);
    entry.Rem = "scale";
    // Language 1 is German here, as the expected remark shows. The switch comes before the editor
    // opens, so OK replaces "scale" with the German text, while the date, time and the weight of
    // 81,2 from the first half are kept.
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    AnswerModal([](QWidget *w) {
        auto *e = qobject_cast<TFrmWeightManEdit *>(w);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->DtpDate->DateTimeZ(), EncodeDate(2024, 3, 5));
        EXPECT_EQ(e->DtpTime->Editor()->time(), QTime(7, 15));
        EXPECT_EQ(e->EdtWeight->text(), "81,2");
        e->BtnOK->click();
    });
    EXPECT_EQ(TFrmWeightManEdit::Execute(nullptr, dmEdit, entry), IDOK);
    EXPECT_EQ(entry.Rem, "Manueller Eintrag");
    EXPECT_EQ(entry.DT, EncodeDate(2024, 3, 5) + EncodeTime(7, 15, 0));
}
