// The patient page of the main window: search, marks, patient commands, PatientDataChange.

#include "MainTestUtil.h"
#include "qvu/ui/UiTestHelpers.h"
#include "qvu/db/QvuFBTableModel.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/main/MainPatients.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace VitalogTest;

class MainPatients : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        InstallShippedDb();
        Seed("delete from patients");
        const char *rows[] = {
            "(501, '1-B', 'Müller', 'Jürgen', 'M', '1950-02-01', 'München')",
            "(502, '2-B', 'O''Brien', 'Seán', 'M', '1961-07-15', 'Dublin')",
            "(503, '3-B', 'Obermaier', 'Änne', 'F', '1950-11-30', 'Würzburg')",
            "(504, '4-B', 'Schäfer', 'Lena', 'F', '1972-03-03', 'Köln')",
        };
        for (const char *r : rows)
            Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, city) values ") + r);
    }
    TFrmMain *StartWith(int Apps)
    {
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
        SetApps(Apps);
        return Start();
    }
    static QStringList Names()
    {
        QStringList names;
        const TFBDataset &q = *DMMain->QryPatients;
        for (int r = 0; r < q.RecordCount(); ++r)
            names << q.Value(r, q.FieldIndex("NAME")).toString();
        return names;
    }
    static void Enter(QLineEdit *Edit) { QTest::keyClick(Edit, Qt::Key_Return); }
};

TEST_F(MainPatients, Search)
{
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    // Nothing stored: the lists select the number and the surname by column.
    EXPECT_EQ(f->CmbSearchField1->currentData().toInt(), DMMain->QryPatients->FieldIndex("PA_NO"));
    EXPECT_EQ(f->CmbSearchField2->currentData().toInt(), DMMain->QryPatients->FieldIndex("NAME"));
    EXPECT_FALSE(f->EdtSearch2->isEnabled());
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 4);

    // An apostrophe is searched for as it stands.
    f->CmbSearchField1->setCurrentIndex(f->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("NAME")));
    f->EdtSearch1->setText("o'brien");
    EXPECT_TRUE(f->EdtSearch2->isEnabled());
    Enter(f->EdtSearch1);
    EXPECT_EQ(Names(), QStringList({"O'Brien"}));
    EXPECT_TRUE(f->BtnDisableSearch->isEnabled());
    EXPECT_EQ(AppRegSettings()->RdInteger("Search\rField1\r1"), DMMain->QryPatients->FieldIndex("NAME"));

    // Two terms: surname containing "O" and a birth date containing "1950".
    f->EdtSearch1->setText("o");
    f->CmbSearchField2->setCurrentIndex(f->CmbSearchField2->findData(DMMain->QryPatients->FieldIndex("DATE_OF_BIRTH")));
    f->EdtSearch2->setText("1950");
    Enter(f->EdtSearch2);
    EXPECT_EQ(Names(), QStringList({"Obermaier"}));
    // A filter the server refuses (a column of the query that is no table column) leaves the
    // list as it was, without a message.
    f->CmbSearchField2->addItem("fullname", DMMain->QryPatients->FieldIndex("FULLNAME"));
    f->CmbSearchField2->setCurrentIndex(f->CmbSearchField2->count() - 1);
    Enter(f->EdtSearch2);
    EXPECT_EQ(Names(), QStringList({"Obermaier"}));
    EXPECT_TRUE(f->BtnDisableSearch->isEnabled());
    EXPECT_TRUE(Boxes().isEmpty());
    f->CmbSearchField2->removeItem(f->CmbSearchField2->count() - 1);
    // A term longer than any column finds nothing (the edit takes 250 characters).
    f->EdtSearch2->clear();
    f->EdtSearch1->setText(QString(400, 'x'));
    EXPECT_EQ(f->EdtSearch1->text().size(), 250);
    Enter(f->EdtSearch1);
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_TRUE(f->BtnDisableSearch->isEnabled());
    // Umlauts compare without case too.
    f->EdtSearch2->clear();
    f->CmbSearchField1->setCurrentIndex(f->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("CITY")));
    f->EdtSearch1->setText("köln");
    Enter(f->EdtSearch1);
    EXPECT_EQ(Names(), QStringList({"Schäfer"}));

    // Esc ends the search; Enter in the second edit with the first empty does nothing.
    QTest::keyClick(f->EdtSearch1, Qt::Key_Escape);
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 4);
    EXPECT_FALSE(f->BtnDisableSearch->isEnabled());
    EXPECT_EQ(f->EdtSearch1->text(), "");
    EXPECT_FALSE(f->EdtSearch2->isEnabled());
    f->EdtSearch2->setEnabled(true);
    f->EdtSearch2->setText("Müller");
    Enter(f->EdtSearch2);
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 4);
    EXPECT_FALSE(f->BtnDisableSearch->isEnabled());
}

// A new patient entered while the search hides him ends on him: the search is ended and the
// header names him, so the next measurement goes to him.
TEST_F(MainPatients, NewPatientWhileTheSearchHidesHimIsSelected)
{
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    SearchByName(f, QStringLiteral("schäf"));
    ASSERT_EQ(Names(), QStringList({"Schäfer"}));
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(504));
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmPatient *>(W);
        ASSERT_NE(d, nullptr);
        d->EdtName->setText(QStringLiteral("Brandt"));
        d->EdtPreName->setText(QStringLiteral("Ole"));
        d->BtnOK->click();
    });
    f->ActNewPatient->trigger();
    const int id = Value(QStringLiteral("select pa_id from patients where name = 'Brandt'")).toInt();
    ASSERT_GT(id, 0);
    ExpectOnPatientWithoutSearch(f, id);
    EXPECT_EQ(f->LblPatName->text(), "Brandt");
    EXPECT_TRUE(Boxes().isEmpty()) << SaidBoxes();
}

TEST_F(MainPatients, StoredSearchFieldsArePositions)
{
    SetUserValue("Search", TRegValue::Dword("Field1", 5)); // the sixth column of the query
    SetUserValue("Search", TRegValue::Dword("Field2", 2));  // a column the lists do not offer
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(DMMain->QryPatients->FieldIndex("PRENAME"), 5);
    EXPECT_EQ(f->CmbSearchField1->currentData().toInt(), 5);
    EXPECT_EQ(f->CmbSearchField1->currentText(), "First name");
    EXPECT_EQ(f->CmbSearchField2->currentIndex(), -1);
}

TEST_F(MainPatients, MarksSurviveASearchUntilRemoved)
{
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    QItemSelectionModel *sel = f->GrdPatients->selectionModel();
    auto *model = f->GrdPatients->model();
    sel->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(model->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(f->MarkedPatients(), QSet<int>({501, 504}));
    f->GrdPatientsClick();
    EXPECT_TRUE(f->ActExportExcel->isEnabled()); // marked rows, no patient selected
    // A search that hides one keeps its mark.
    f->CmbSearchField1->setCurrentIndex(f->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("NAME")));
    f->EdtSearch1->setText("schäfer");
    Enter(f->EdtSearch1);
    EXPECT_EQ(f->MarkedPatients(), QSet<int>({501, 504}));
    EXPECT_EQ(sel->selectedRows().size(), 1);
    // Ending the search by the button removes the marks too; only the current row stays
    // selected.
    f->BtnDisableSearch->click();
    EXPECT_FALSE(f->MarkedPatients().contains(501));
    EXPECT_LE(sel->selectedRows().size(), 1);
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 4);
}

TEST_F(MainPatients, CommandsFollowTheSelectedPatient)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    TFrmMain *f = StartWith(1);
    ASSERT_NE(f, nullptr);
    for (QAction *a : {f->ActEditPatient, f->ActDeletePatient, f->ActExportExcel, f->ActExportXML})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(f->ActCalcList->isEnabled()); // ABI
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(502));
    for (QAction *a : {f->ActEditPatient, f->ActDeletePatient, f->ActPrintPatient, f->ActExportExcel, f->ActExportText})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(f->LblPatName->text(), "O'Brien");
    EXPECT_EQ(f->LblForeName->text(), "Seán");
    EXPECT_EQ(f->LblPatNo->text(), "2-B");
    EXPECT_EQ(f->LblBirthday->text(), "7/15/1961");

    // Edit: the header follows; in ABI the measures frame hears of it.
    AnswerModal([](QWidget *w) {
        auto *p = qobject_cast<TFrmPatient *>(w);
        ASSERT_NE(p, nullptr);
        p->EdtName->setText("O'Brian");
        p->BtnOK->click();
    });
    QTest::keyClick(f->GrdPatients, Qt::Key_Return);
    EXPECT_EQ(f->LblPatName->text(), "O'Brian");
    QCoreApplication::processEvents();
    EXPECT_TRUE(static_cast<TStubFrame *>(TStubPages::Of(appAbi).MeasuresFrame())->Messages.contains(0x18));

    // New: the list stands on the new patient.
    AnswerModal([](QWidget *w) {
        auto *p = qobject_cast<TFrmPatient *>(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->EdtPatNo->text(), "5");
        p->EdtName->setText("Neu");
        p->BtnOK->click();
    });
    QTest::keyClick(f->GrdPatients, Qt::Key_Insert);
    EXPECT_EQ(DMMain->QryPatients->FieldByName("NAME").AsString(), "Neu");
    EXPECT_EQ(f->LblPatNo->text(), "5-B");

    // WM_USER + 0x17: a patient below 10 cm is asked for the height.
    AnswerModal([](QWidget *w) {
        auto *p = qobject_cast<TFrmPaSize *>(w);
        ASSERT_NE(p, nullptr);
        p->reject();
    });
    SendWindowMessage(f, WM_CHECK_PATIENT_HEIGHT);
}

TEST_F(MainPatients, DeleteWithEverythingOfThePatient)
{
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (801, 503, '3', '2024-01-01 08:00', '2024-01-02 08:00')");
    Seed("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, date_time) values (802, 801, 120, 80, 60, 93, '2024-01-01 09:00')");
    Seed("insert into measures (me_id, pa_id, date_pre) values (803, 503, '2024-01-05 10:00')");
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(503));
    // No: nothing happens.
    Answers() = {IDNO};
    f->ActDeletePatient->trigger();
    EXPECT_EQ(Boxes().last().Text, "Are you sure the patient Obermaier, Änne to be deleted? ");
    EXPECT_EQ(Boxes().last().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 4);
    // Yes: the patient leaves the list, with periods, readings and measures.
    Answers() = {IDYES};
    QTest::keyClick(f->GrdPatients, Qt::Key_Delete);
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 3);
    EXPECT_EQ(Value("select count(*) from patients where pa_id = 503").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from periods where pa_id = 503").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from single_measures where me_id = 802").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from measures where pa_id = 503").toInt(), 0);

    // Deleting the last patient leaves no patient selected: the commands go off.
    Seed("delete from patients where pa_id <> 501"); // on the file, another attachment
    DMMain->QryPatients->Refresh();
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(501));
    Answers() = {IDYES};
    f->ActDeletePatient->trigger();
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 0);
    for (QAction *a : {f->ActEditPatient, f->ActDeletePatient, f->ActPrintPatient, f->ActExportExcel, f->ActExportCSV})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(f->LblPatName->text(), "");
}

TEST_F(MainPatients, SelfMeasurementDateRange)
{
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (811, 501, 'C', '2024-03-01 08:00', '2024-03-05 20:00')");
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (812, 501, 'U', '2024-04-01 08:00', '2024-04-02 20:00')");
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (813, 501, 'S', '2023-01-01 08:00', '2025-01-01 08:00')");
    TFrmMain *f = StartWith(4);
    ASSERT_NE(f, nullptr);
    TStubPages &ton = TStubPages::Of(appTonara);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(501));
    // The manual period 'S' does not count.
    EXPECT_EQ(ton.Calls.last(), QStringLiteral("SetDateRange(%1,%2)")
                                    .arg(EncodeDateTime(2024, 3, 1, 8, 0, 0))
                                    .arg(EncodeDateTime(2024, 4, 2, 20, 0, 0)));
    // A patient without periods keeps the dates (0: keep).
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(502));
    EXPECT_EQ(ton.Calls.last(), "SetDateRange(0,0)");
}

TEST_F(MainPatients, Screenshot)
{
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(501));
    f->EdtSearch1->setText("Mü");
    f->resize(1200, 750);
    QCoreApplication::processEvents(); // the search bar's layout follows the filled lists
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(f->grab().toImage().save(dir + "/main_patient_page.png"));
}

// Columns the user widens or moves in the patient grid are stored at closing and come back at the
// next start; "Reset columns order" brings the defaults back.
TEST_F(MainPatients, GridLayoutOfTheUserIsKept)
{
    TFrmMain *f = StartWith(2);
    ASSERT_NE(f, nullptr);
    auto *model = static_cast<TFBTableModel *>(f->GrdPatients->model());
    QHeaderView *header = f->GrdPatients->horizontalHeader();
    const int defaultWidth = header->sectionSize(model->ModelColumn("NAME"));
    ASSERT_NE(defaultWidth, 187);
    header->resizeSection(model->ModelColumn("NAME"), 187);
    header->moveSection(header->visualIndex(model->ModelColumn("CITY")), 0);
    QCoreApplication::processEvents();
    // The grid shows the new order unmoved; a search (the rows read again) keeps both.
    f->CmbSearchField1->setCurrentIndex(f->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("NAME")));
    f->EdtSearch1->setText("o");
    Enter(f->EdtSearch1);
    EXPECT_FALSE(header->sectionsMoved() && header->logicalIndex(0) != 0);
    EXPECT_EQ(model->ModelColumn("CITY"), 0);
    EXPECT_EQ(header->sectionSize(model->ModelColumn("NAME")), 187);
    Answers() = {IDYES};
    f->close();
    EXPECT_TRUE(AppRegSettings()->RdString("Grid\rPatientsFieldsIndex").startsWith("CITY\r\n"));
    EXPECT_TRUE(AppRegSettings()->RdString("Grid\rPatientsFieldsWidths").contains("NAME=187"));
    EndVitalogNX();

    f = Start();
    ASSERT_NE(f, nullptr);
    model = static_cast<TFBTableModel *>(f->GrdPatients->model());
    header = f->GrdPatients->horizontalHeader();
    EXPECT_EQ(model->ModelColumn("CITY"), 0);
    EXPECT_EQ(header->sectionSize(model->ModelColumn("NAME")), 187);
    f->ActResetOrder->trigger();
    EXPECT_EQ(model->ModelColumn("PA_NO"), 0);
    EXPECT_EQ(header->sectionSize(model->ModelColumn("NAME")), defaultWidth);
}
