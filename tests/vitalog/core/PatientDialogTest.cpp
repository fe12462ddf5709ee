// The patient dialog, the patient picker and the question how a transfer's patient is chosen,
// on a copy of the shipped database.

#include "support/DialogTest.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/core/FrmPatientByListOrDev.h"
#include "vitalog/core/FrmSelectPatient.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace VitalogTest;

// Fills the patients table by SQL with predictable rows and keeps the main list, Dm->QryPatients,
// in step with it. The dialogs under test work from that list: editing takes its current row, and
// the picker takes over its query and columns. The tests then read the table directly to see what
// was really stored.
class PatientDialog : public DialogTest
{
protected:
    // Patients "1-B" .. "n-B" named P1 .. Pn (pa_id 101 ..), the shipped sample gone.
    void Patients(int N)
    {
        Exec("delete from patients");
        // The second arg replaces both places marked %2. With i = 2 the row is pa_id 102, number
        // "2-B", name "P2"; with N = 0 no row is inserted and the table stays empty.
        for (int i = 1; i <= N; ++i)
            Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, remarks) values (%1, '%2-B', 'P%2', 'First', 'Note')")
                     .arg(100 + i)
                     .arg(i));
        // The rows were written past the dataset, which shows them only after it is read again.
        Dm->QryPatients->Refresh();
    }
    // The current patient of the list := pa_id.
    void Select(int PaID) { ASSERT_TRUE(Dm->QryPatients->LocateKey(PaID)); }
};

TEST_F(PatientDialog, FirstPatientThroughExecute)
{
    Patients(0);
    // -1 can't be a stored id, so it shows whether Execute wrote to the variable.
    int id = -1;
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmPatient *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Add patient");
        EXPECT_EQ(f->EdtPatNo->text(), "1");
        EXPECT_TRUE(f->EdtPatNo->isReadOnly());
        EXPECT_EQ(f->LblDateFormat->text(), "DD.MM.YYYY");
        EXPECT_TRUE(f->RbMale->isChecked());
        f->EdtName->setText("Müller");
        // Day and month may be typed without leading zeros; the day comes first, so this is 1
        // February 1950, as the stored date confirms.
        f->EdtBirthday->setText("1.2.1950");
        f->RbFemale->setChecked(true);
        // Setting the number instead of a text keeps this step independent of the decimal
        // separator.
        f->EdtSize->SetAsFloat(172.5);
        f->BtnOK->click();
    });
    ASSERT_EQ(TFrmPatient::Execute(nullptr, dmNew, id), IDOK);
    EXPECT_TRUE(Boxes().isEmpty());
    ASSERT_GT(id, 0);
    // Committed: a fresh transaction sees the row.
    const QString where = QStringLiteral(" from patients where pa_id = %1").arg(id);
    // The dialog shows the plain number "1" and the suffix is added on storing. For sorting as
    // text the digits are padded to eight places, so that 2 comes before 10.
    EXPECT_EQ(Value("select pa_no" + where), "1-B");
    EXPECT_EQ(Value("select pa_no_sort" + where), "00000001-B");
    EXPECT_EQ(Value("select name" + where), "Müller");
    EXPECT_EQ(Value("select sex" + where), "F");
    EXPECT_EQ(Value("select date_of_birth" + where).toDate(), QDate(1950, 2, 1));
    EXPECT_DOUBLE_EQ(Value("select pa_size" + where).toDouble(), 172.5);
    // Fields left empty are stored as NULL, which Value returns as an invalid variant, and not as
    // 0 or an empty text.
    EXPECT_FALSE(Value("select weight" + where).isValid());
    EXPECT_FALSE(Value("select prename" + where).isValid());
    EXPECT_FALSE(Value("select plz" + where).isValid());

    // Cancel stores nothing and gives no id.
    id = -1;
    AnswerModal([](QWidget *w) {
        static_cast<TFrmPatient *>(w)->EdtName->setText("Other");
        static_cast<TFrmPatient *>(w)->BtnCancel->click();
    });
    EXPECT_EQ(TFrmPatient::Execute(nullptr, dmNew, id), IDCANCEL);
    EXPECT_EQ(id, -1);
    // The one row is the patient stored by the first Execute.
    EXPECT_EQ(Count("select count(*) from patients"), 1);
}

TEST_F(PatientDialog, ProposedNumberAndDuplicates)
{
    Patients(3);
    // The dialog isn't run modally here. Calling SetControls and BtnOKClick directly lets the test
    // look at it between two attempts.
    TFrmPatient f(nullptr, dmNew);
    f.SetControls();
    EXPECT_EQ(f.EdtPatNo->text(), "4");
    f.EdtName->setText("New");
    f.UnlockPatNo();
    f.EdtPatNo->setText("2");
    f.BtnOKClick();
    // A QDialog that hasn't been finished also has the result Rejected, so this proves only that
    // OK didn't accept.
    EXPECT_EQ(f.result(), QDialog::Rejected); // still open
    ASSERT_EQ(Boxes().size(), 1);
    // The typed "2" is recognised as the stored "2-B", and the dialog itself refuses it with its
    // own message. When an existing patient is edited, such a clash is reported by the database
    // instead; see UnlockedNumberTypingAndUniqueClash.
    EXPECT_EQ(Boxes()[0].Text, "Patient number 2 already exists.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(Count("select count(*) from patients"), 3);

    // Missing name and number are refused first, one message each.
    const struct
    {
        const char *Name;
        const char *No;
        const char *Message;
    } refusals[] = {{"  ", "5", "Please enter patient's name."}, {"X", " ", "Patient no. must be > 0"}};
    // The same form is used again, since a refusal leaves it open for another try. In each row
    // just one of the two fields is blank, so the message can be traced to its check.
    for (const auto &r : refusals) {
        Boxes().clear();
        f.EdtName->setText(r.Name);
        f.EdtPatNo->setText(r.No);
        f.BtnOKClick();
        ASSERT_EQ(Boxes().size(), 1) << r.Message;
        EXPECT_EQ(Boxes()[0].Text, r.Message);
    }
    EXPECT_EQ(Count("select count(*) from patients"), 3);
}

TEST_F(PatientDialog, HeightWeightAndDateChecks)
{
    Patients(0);
    // Both limits of the height, 10 and 300 cm, are themselves allowed; one tenth beyond them is
    // refused. An empty height is fine. A weight of 0,5 is accepted without a message but not
    // stored.
    const struct
    {
        const char *Size; // as typed in German
        const char *Weight;
        const char *Birthday;
        bool Accepted;
        const char *Message;
    } cases[] = {
        {"9,9", "", "", false, "The patient height 9,9 cm is invalid."},
        {"300,1", "", "", false, "The patient height 300,1 cm is invalid."},
        {"10,0", "", "", true, nullptr},
        {"300,0", "", "", true, nullptr},
        {"", "0,5", "", true, nullptr},
        {"", "", "31.02.1950", false, "31.02.1950 is not a valid date."},
        {"", "", "1.2.50x", false, "1.2.50x is not a valid date."},
    };
    // Counts the accepted rows, each of which inserts one patient: 10,0 and 300,0 as heights and
    // the weight 0,5. The final count must therefore be 3, with nothing left by the refused rows.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2 / %3").arg(c.Size, c.Weight, c.Birthday).toStdString());
        Boxes().clear();
        TFrmPatient f(nullptr, dmNew);
        f.SetControls();
        f.EdtName->setText("H");
        f.EdtSize->setText(c.Size);
        f.EdtWeight->setText(c.Weight);
        f.EdtBirthday->setText(c.Birthday);
        f.BtnOKClick();
        EXPECT_EQ(f.result() == QDialog::Accepted, c.Accepted);
        if (!c.Accepted) {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, c.Message);
            continue;
        }
        ++n;
        EXPECT_TRUE(Boxes().isEmpty());
        const QString where = QStringLiteral(" from patients where pa_id = %1").arg(f.PaID());
        const QVariant size = Value("select pa_size" + where);
        // Tests the first character of the C string, so it is true when a height was typed. The
        // stored value is compared with what the edit itself makes of the text.
        if (*c.Size)
            EXPECT_DOUBLE_EQ(size.toDouble(), f.EdtSize->AsFloat());
        else
            EXPECT_FALSE(size.isValid()); // empty: NULL
        // Holds for the rows without a weight as well as for the typed 0,5.
        EXPECT_FALSE(Value("select weight" + where).isValid()); // below 1: NULL
        EXPECT_FALSE(Value("select date_of_birth" + where).isValid());
    }
    EXPECT_EQ(Count("select count(*) from patients"), n);
}

TEST_F(PatientDialog, BirthDateFrom1900UpToToday)
{
    Patients(1);
    // Taken from the clock, because the upper limit moves with the current day: today is still
    // accepted, tomorrow is not.
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const QString tomorrow = QDate::currentDate().addDays(1).toString("dd.MM.yyyy");
    // 29.02.1896 was a real day, so it has to be refused by the lower limit with the range
    // message, not as an invalid date. 31.12.1899 and 01.01.1900 lie directly on either side of
    // that limit.
    const struct
    {
        QString Birthday;
        QDate Stored; // invalid: refused
    } cases[] = {
        {"29.02.1896", {}},
        {"31.12.1899", {}},
        {"01.01.1900", QDate(1900, 1, 1)},
        {today, QDate::currentDate()},
        {tomorrow, {}},
        {"15.08.2131", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Birthday.toStdString());
        // The limits must hold for adding and for modifying a patient. A stored date comes from a
        // new row in the first mode and from the changed patient 101 in the second.
        for (const TDialogMode mode : {dmNew, dmEdit}) {
            Boxes().clear();
            Select(101);
            TFrmPatient f(nullptr, mode);
            f.SetControls();
            // The name marks the row the dialog wrote, whichever mode it ran in, so the same query
            // serves both.
            f.EdtName->setText("Geboren");
            f.EdtBirthday->setText(c.Birthday);
            f.BtnOKClick();
            const QString where = QStringLiteral(" from patients where name = 'Geboren'");
            if (c.Stored.isValid()) {
                EXPECT_EQ(f.result(), QDialog::Accepted);
                EXPECT_TRUE(Boxes().isEmpty());
                // An aggregate without grouping always yields one row, with NULL if no patient has
                // the name.
                EXPECT_EQ(Value("select max(date_of_birth)" + where).toDate(), c.Stored);
                // Restores the starting state for the next round: the first statement takes back
                // the rename done by editing, the second removes the patient added as new. The
                // refused cases rely on this, as they expect no "Geboren" and exactly one patient.
                Exec("update patients set name = 'P1' where pa_id = 101");
                Exec("delete from patients where pa_id <> 101");
                Dm->QryPatients->Refresh();
                continue;
            }
            // Refused with its message; the dialog stays open, nothing is stored or changed.
            EXPECT_NE(f.result(), QDialog::Accepted);
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, c.Birthday + " is not a possible date of birth: it must lie between 01.01.1900 and today.");
            EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
            EXPECT_EQ(Count("select count(*)" + where), 0);
            EXPECT_EQ(Count("select count(*) from patients"), 1);
        }
    }
}

TEST_F(PatientDialog, EditClearsToNullAndShowsBmi)
{
    Patients(2);
    Exec("update patients set pa_size = 180, weight = 81, sex = 'M', date_of_birth = '1950-02-01', "
         "insurance_no = '1234567890123456' where pa_id = 102");
    // The list has to be read again before the dialog opens, otherwise it would still hold the row
    // as it was before the update.
    Dm->QryPatients->Refresh();
    Select(102);
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    EXPECT_EQ(f.windowTitle(), "Modify patient.");
    EXPECT_EQ(f.EdtName->text(), "P2");
    EXPECT_EQ(f.EdtPatNo->text(), "2-B");
    EXPECT_EQ(f.EdtBirthday->text(), "01.02.1950");
    EXPECT_TRUE(f.RbMale->isChecked());
    EXPECT_EQ(f.EdtSize->text(), "180,0");
    // Weight by height in metres squared: 81 / (1.8 * 1.8) = 81 / 3.24 = 25.0.
    EXPECT_EQ(f.LblBMI->text(), "25,0");
    // A value longer than the typing limit is shown whole.
    EXPECT_EQ(f.EdtInsuranceNo->text(), "1234567890123456");
    f.EdtWeight->clear();
    // The figure follows the edits at once; without a weight there is nothing to compute.
    EXPECT_EQ(f.LblBMI->text(), "---");

    // Blanks alone count as empty and, like the cleared remarks and weight, must end up as NULL.
    f.EdtPreName->setText("   ");
    f.MmoRemarks->clear();
    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    // An id is given only for a newly added patient; after editing it stays 0.
    EXPECT_EQ(f.PaID(), 0);
    EXPECT_FALSE(Value("select prename from patients where pa_id = 102").isValid());
    EXPECT_FALSE(Value("select remarks from patients where pa_id = 102").isValid());
    EXPECT_FALSE(Value("select weight from patients where pa_id = 102").isValid());
    // Saving must not shorten a value that is longer than what could be typed into its edit.
    EXPECT_EQ(Value("select insurance_no from patients where pa_id = 102"), "1234567890123456");
    EXPECT_EQ(Value("select pa_no from patients where pa_id = 102"), "2-B");
    // The other patient is untouched.
    EXPECT_EQ(Value("select prename from patients where pa_id = 101"), "First");
}

TEST_F(PatientDialog, UnlockedNumberTypingAndUniqueClash)
{
    Patients(2);
    Select(101);
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    // The simulated keys and clicks below need a visible dialog in which the edit can take the
    // focus.
    f.show();
    // Locked: typing does nothing; Ctrl + left click unlocks it for 10 characters.
    f.EdtPatNo->setFocus();
    // Typed keys respect the read-only state, whereas setText would change the text regardless.
    // That's why the lock and the length limit are tested with key clicks.
    QTest::keyClicks(f.EdtPatNo, "9");
    EXPECT_EQ(f.EdtPatNo->text(), "1-B");
    QTest::mouseClick(f.EdtPatNo, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(f.EdtPatNo->isReadOnly());
    f.EdtPatNo->clear();
    // Eleven characters are typed and the last one is dropped.
    QTest::keyClicks(f.EdtPatNo, "12345678901");
    EXPECT_EQ(f.EdtPatNo->text(), "1234567890");

    // Another patient's number: the update fails, is reported, nothing is stored, the dialog
    // stays open with what was typed.
    f.EdtPatNo->setText("2-B");
    // The name is changed along with the number to show that a failed update stores neither of
    // them.
    f.EdtName->setText("Renamed");
    f.BtnOKClick();
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    // Only a part is compared, since the message comes from the database's error and may hold more
    // text.
    EXPECT_TRUE(Lf(Boxes()[0].Text).contains("Primary key violation")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(f.EdtName->text(), "Renamed");
    EXPECT_EQ(Value("select name from patients where pa_id = 101"), "P1");

    // The 10-digit number is stored whole.
    Boxes().clear();
    f.EdtPatNo->setText("1234567890");
    f.BtnOKClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Value("select pa_no from patients where pa_id = 101"), "1234567890");
    // Ten digits already exceed the eight places that shorter numbers are padded to, so the sort
    // value equals the number.
    EXPECT_EQ(Value("select pa_no_sort from patients where pa_id = 101"), "1234567890");
    EXPECT_EQ(Value("select name from patients where pa_id = 101"), "Renamed");
}

TEST_F(PatientDialog, Screenshot)
{
    Patients(1);
    Select(101);
    Exec("update patients set street = 'Hauptstraße 5', city = '80331 München', pa_size = 172, weight = 68.5 where pa_id = 101");
    // The update went past the dataset, and the dialog is filled from the current row, which
    // therefore has to be read again.
    Dm->QryPatients->RefreshCurrentRow();
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    f.show();
    Screenshot(&f, "patient_dialog");
}

// ---- Patient picker -------------------------------------------------------------------------

TEST_F(PatientDialog, PickerPreselectsAndDoubleClickTakesTheRow)
{
    Patients(3);
    // The search filter of the main list is not taken over.
    Dm->QryPatients->SetSqlFilter("(name = 'P1')");
    // The filter leaves one patient in the main list, while the picker must still offer all three.
    Dm->QryPatients->SetFiltered(true);
    Dm->QryPatients->Refresh();
    // Passed in as the patient to preselect and overwritten with the chosen one on OK.
    int id = 102;
    AnswerModal([this](QWidget *w) {
        auto *f = qobject_cast<TFrmSelectPatient *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->QryPa->RecordCount(), 3);
        EXPECT_EQ(f->QryPa->FieldByName("PA_ID").AsInteger(), 102);
        // Rows count from 0, so patient 102 is in row 1.
        EXPECT_EQ(f->GrdPatients->currentIndex().row(), 1);
        EXPECT_TRUE(f->BtnOK->isEnabled());
        // The main list's columns, titles and order.
        auto *model = f->GrdPatients->model();
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), Dm->QryPatients->ColumnTitle("PA_NO"));
        EXPECT_EQ(model->columnCount(), Dm->QryPatients->VisibleColumns().size());
        // A double click: the first click makes the row current, the second acts as OK.
        const QModelIndex cell = model->index(2, 1);
        QTest::mouseClick(f->GrdPatients->viewport(), Qt::LeftButton, {}, f->GrdPatients->visualRect(cell).center());
        EXPECT_EQ(f->QryPa->FieldByName("PA_ID").AsInteger(), 103);
        // The signal is emitted directly, standing in for the second click.
        emit f->GrdPatients->doubleClicked(cell);
        // If the double click didn't close the dialog, Execute would go on waiting. Closing it
        // here turns that into a failed check for IDOK.
        if (f->isVisible())
            f->reject();
    });
    ASSERT_EQ(TFrmSelectPatient::Execute(nullptr, id), IDOK);
    EXPECT_EQ(id, 103);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(PatientDialog, PickerWithoutThePatient)
{
    Patients(2);
    TFrmSelectPatient f(nullptr);
    // The id has to be set before SetControls, which looks the patient up and reports a missing
    // one.
    f.SetPaID(999);
    f.SetControls();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Patient selection");
    EXPECT_EQ(Boxes()[0].Text2, "Patient not present in database.");
    EXPECT_TRUE(f.QryPa->Bof());
    EXPECT_FALSE(f.BtnOK->isEnabled());
    // This call shows a box of its own, which is why the next check looks at the last one.
    EXPECT_FALSE(f.CheckControls());
    EXPECT_EQ(Boxes().last().Text2, "Please select patient.");
    // Choosing a row enables OK; a title click switches the list's ordering item.
    f.GrdPatients->setCurrentIndex(f.GrdPatients->model()->index(0, 0));
    EXPECT_TRUE(f.BtnOK->isEnabled());
    EXPECT_EQ(f.QryPa->FieldByName("PA_ID").AsInteger(), 101);
    // The column is looked up by field name because its position follows the columns of the main
    // list.
    const int nameColumn = qobject_cast<TFBTableModel *>(f.GrdPatients->model())->ModelColumn("NAME");
    f.GrdPatients->sortByColumn(nameColumn, Qt::DescendingOrder);
    // The sign carries the direction: descending by name is ordering item 2 with a minus.
    EXPECT_EQ(f.QryPa->OrderingItemNo(), -2);
    EXPECT_EQ(f.QryPa->Value(0, f.QryPa->FieldIndex("NAME")), "P2");
    // The picker sorts a dataset of its own, so the main list keeps its order.
    EXPECT_EQ(Dm->QryPatients->OrderingItemNo(), 0);
}

// Opened on a patient the list does not hold, the picker stands on no row until the user
// chooses one: the grid's cursor, which lands unselected on the first row when the grid takes
// the focus, is no choice, so neither Enter nor OK takes that patient. A click on that very row
// chooses it.
TEST_F(PatientDialog, PickerWithoutAChoiceTakesNoPatient)
{
    Patients(3);
    int id = 999;
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmSelectPatient *>(w);
        ASSERT_NE(f, nullptr);
        f->activateWindow();
        f->GrdPatients->setFocus(Qt::TabFocusReason);
        // Activation and focus arrive as events; they must be handled before the grid's cursor can
        // be checked.
        QApplication::processEvents();
        ASSERT_TRUE(f->GrdPatients->hasFocus());
        EXPECT_EQ(f->GrdPatients->currentIndex().row(), 0); // the grid's own cursor
        EXPECT_FALSE(f->QryPa->HasRow());
        EXPECT_FALSE(f->BtnOK->isEnabled());
        QTest::keyClick(f->GrdPatients, Qt::Key_Return);
        // click() does nothing on a disabled button, so the dialog has to be still open
        // afterwards.
        f->BtnOK->click();
        // The remaining steps need an open dialog, hence ASSERT and not EXPECT.
        ASSERT_TRUE(f->isVisible());
        EXPECT_FALSE(f->CheckControls());
        const QModelIndex first = f->GrdPatients->model()->index(0, 1);
        QTest::mouseClick(f->GrdPatients->viewport(), Qt::LeftButton, {}, f->GrdPatients->visualRect(first).center());
        EXPECT_TRUE(f->BtnOK->isEnabled());
        f->BtnOK->click();
        if (f->isVisible())
            f->reject();
    });
    ASSERT_EQ(TFrmSelectPatient::Execute(nullptr, id), IDOK);
    EXPECT_EQ(id, 101);
    // One box comes from opening on the unknown patient, the other from the direct CheckControls
    // call. Enter and the disabled OK button add none.
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[0].Text2, "Patient not present in database.");
    EXPECT_EQ(Boxes()[1].Text2, "Please select patient.");
}

TEST_F(PatientDialog, PickerReportsAListThatCannotBeRead)
{
    // The picker builds its list from the main list's SQL, so a broken statement there makes its
    // own read fail. No answer is set up because Execute has to return without waiting for the
    // user.
    Dm->QryPatients->SetSQL("select pa_id, name from no_such_table");
    int id = 101;
    EXPECT_EQ(TFrmSelectPatient::Execute(nullptr, id), IDCANCEL);
    EXPECT_EQ(id, 101);
    ASSERT_EQ(Boxes().size(), 1);
    // Firebird turns unquoted names into upper case, so that is how the table appears in its
    // message.
    EXPECT_TRUE(Boxes()[0].Text.contains("NO_SUCH_TABLE")) << Boxes()[0].Text.toStdString();
}

TEST_F(PatientDialog, ByListOrDevice)
{
    const struct
    {
        const char *Button;
        int Result;
        bool ByDev;
    } cases[] = {{"BtnByList", IDOK, false}, {"BtnByDev", IDOK, true}, {nullptr, IDCANCEL, false}};
    for (const auto &c : cases) {
        // Starting with the opposite of the expected value proves that Execute sets it. This
        // includes cancelling, where it goes from true to false.
        bool byDev = !c.ByDev;
        AnswerModal([&c](QWidget *w) {
            if (c.Button)
                w->findChild<QPushButton *>(c.Button)->click();
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_EQ(TFrmPatientByListOrDev::Execute(nullptr, byDev), c.Result);
        EXPECT_EQ(byDev, c.ByDev);
    }
}
