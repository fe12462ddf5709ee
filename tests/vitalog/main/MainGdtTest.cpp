// The GDT commands on the running main window: the request read after start-up and by
// "Import GDT", the questions about an existing patient, the enabling of the export commands
// and the pending result on closing.

#include "GdtFixture.h"
#include "MainTestUtil.h"
#include "vitalog/settings/FrmSettings.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/TestEnv.h"
#include "vitalog/core/FrmAskOverwrite.h"
#include "vitalog/core/FrmShowDBPatient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/main/MainPatients.h"
#include "vitalog/main/UntGdtImport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QProcess>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace VitalogTest;

namespace {

// Sets up the fixture for tests that drive the real main window against a database and files of
// their own. Each test seeds rows first, then starts the window, puts a request file where the
// IMPFILE setting points and runs the import or an export. The outcome is read back from the
// database, the current row of QryPatients, the recorded message boxes and the file named by
// EXPFILE. ImportPaID, ImportPatient and FImportSender_ID carry the requested patient and the
// pending result from import to export, so they are reset around each test.
class MainGdt : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        ImportPatient = TImportPatient();
        ImportPaID = 0;
        FImportSender_ID.clear();
        InstallShippedDb();
        // The folder must exist before the two settings below are written, because Request() and
        // Result() build their paths from it.
        Folder = TestEnv::NewTempDir(QStringLiteral("gdt"));
        // Starting without patients makes the exact row counts in the tests hold, and the question
        // about an existing patient can then come only from a row the test itself seeded.
        Seed("delete from patients");
        // "update or insert ... matching (name)" replaces the row of that name or adds it, so it
        // does not matter whether the installed database already has the setting.
        Seed("update or insert into settings (name, content) values ('IMPFILE', '" + Request() + "') matching (name)");
        Seed("update or insert into settings (name, content) values ('EXPFILE', '" + Result() + "') matching (name)");
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
        // SetApps takes one bit per application. Starting in ABI makes the switch to the 24-hour
        // application visible when a request asks for it.
        SetApps(1 << appAbi);
    }
    void TearDown() override
    {
        // The base class finishes first, so whatever it does to the markers while closing down is
        // wiped by the resets that follow.
        MainStart::TearDown();
        ImportPatient = TImportPatient();
        ImportPaID = 0;
        FImportSender_ID.clear();
    }
    QString Request() const { return Folder + QStringLiteral("/request.gdt"); }
    QString Result() const { return Folder + QStringLiteral("/result.gdt"); }
    // The ASSERT leaves this helper but not the calling test: a file that could not be written is
    // recorded as a failure and the test goes on.
    void PutRequest(const TGdtTestLines &Lines) { ASSERT_TRUE(TestEnv::PutFile(Request(), GdtFile(Lines))); }
    // Starts the window and lets the posted import run.
    TFrmMain *StartAndImport()
    {
        TFrmMain *f = Start();
        // The import is posted rather than run inside Start(), so events have to be processed
        // before a test can see its effect. The second pass picks up work the first one may have
        // queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return f;
    }
    // Reads the current row of the patient list, not a search result, so comparing it shows which
    // patient is selected.
    static QString PaNo() { return DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString(); }
    // Answers the patient question with one of its buttons (override: confirmed).
    static void AnswerQuestion(const char *Button)
    {
        // Arm this before triggering the import: the question is modal and the trigger does not
        // return until it is answered. The zero timer fires in the first event loop that runs,
        // which has to be the one of the dialog, so process no events in between. Button is kept
        // as a bare pointer, which is fine for the string literals passed here.
        QTimer::singleShot(0, [Button] {
            auto *d = qobject_cast<TFrmShowDBPatient *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Clicking "BtnOverride" opens a second modal question inside the click, so the answer
            // to that one must be queued before the click below.
            if (QByteArray(Button) == "BtnOverride")
                QTimer::singleShot(0, [] {
                    auto *ask = qobject_cast<TFrmAskOverwrite *>(QApplication::activeModalWidget());
                    ASSERT_NE(ask, nullptr);
                    ask->BtnYes->click();
                });
            d->findChild<QPushButton *>(QLatin1String(Button))->click();
        });
    }

    // The patient of the sample request (pa_id 60) with an ABI measure (me_id 60).
    static void SeedRequestedPatient()
    {
        Seed("insert into patients (pa_id, pa_no, name, prename) values (60, '02345', 'Beispiel', 'Jörg')");
        // The measuring time reappears in the name of the printout: 2024-03-15 08:15:00 becomes
        // "20240315_081500" in TheResultWithTheCompletePrintout.
        Seed("insert into measures (me_id, pa_id, date_pre, sys_right_top, dia_right_top, puls_right_top, sys_right_bottom) "
             "values (60, 60, '2024-03-15 08:15:00', 140, 85, 70, 150)");
    }

    // The window in the SpO2 application on the patient of the sample request (60); null when
    // it does not get there.
    TFrmMain *StartSpO2()
    {
        // Replaces the ABI mask from SetUp and must precede Start(), which opens the window with
        // the stored applications.
        SetApps(1 << appSpO2);
        TFrmMain *f = Start();
        if (!f || !f->IsAppSpO2() || !DMMain->QryPatients->LocateKey(60))
            return nullptr;
        // The commands are evaluated for the row just located; the tests rely on this call after
        // moving the list by hand.
        f->PatientDataChange();
        return f;
    }

    // Holds the request, the result and the PDF printouts of one test, so the checks for present
    // or absent files see nothing from another test.
    QString Folder;
};

TEST_F(MainGdt, TheSampleRequestAtStart)
{
    // The file has to be in place before the window starts, since this test covers the import that
    // start-up posts by itself.
    PutRequest(GdtSample());
    TFrmMain *f = StartAndImport();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(QFileInfo::exists(Request()));
    EXPECT_EQ(PaNo(), QStringLiteral("02345"));
    // In SQL a single null makes the whole concatenation null, so this one comparison also proves
    // that all six columns were filled.
    EXPECT_EQ(Value("select name || ',' || prename || ',' || sex || ',' || date_of_birth || ',' || pa_size || ',' || weight "
                    "from patients where pa_no = '02345'")
                  .toString(),
              QStringLiteral("Beispiel,Jörg,M,1945-10-01,178.00,79.00"));
    // The database assigns the key of the new patient, so the marker is compared with the current
    // row instead of a fixed number.
    EXPECT_EQ(ImportPaID, DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger());
    EXPECT_TRUE(f->IsApp2430());
    EXPECT_TRUE(f->ActDev2430->isChecked());
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Orvana Vitalog NX"));
    EXPECT_EQ(FImportSender_ID, QStringLiteral("PRAX_EDV"));
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(MainGdt, RequestsByTheCommand)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    // No file.
    f->ActImportGDT->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().last().Text, QStringLiteral("Import GDT"));
    EXPECT_EQ(Boxes().last().Text2, QStringLiteral("The GDT file <") + Request() + QStringLiteral("> is not present."));

    // Invalid: said, nothing stored, the file stays.
    PutRequest(GdtWithout(GdtSample(), "9218"));
    // Uses the button where the other requests here trigger the action, so both ways into the
    // command are covered.
    f->BtnImportGDT->click();
    EXPECT_EQ(Boxes().last().Text, QStringLiteral("Invalid import file found."));
    EXPECT_TRUE(QFileInfo::exists(Request()));
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 0);
    EXPECT_TRUE(f->IsAppAbi() && f->ActDevABI->isChecked()) << "its 8410 names the 24-hour application: nothing switches";

    // Without height and weight, with street and city; then a second one without them.
    TGdtTestLines first = GdtWith(GdtWith(GdtWithout(GdtWithout(GdtSample(), "3622"), "3623"), "3107", "Hauptstr. 1"), "3106",
                                  "50667 K\x94ln");
    // The city is given in CP437, where byte 0x94 is "ö"; it must arrive as "Köln" in the row
    // below. The 8410 value "ABC02" leaves the window in ABI.
    PutRequest(GdtWith(first, "8410", "ABC02"));
    f->ActImportGDT->trigger();
    // The coalesce tells a missing height from a zero one: a request without 3622 stores null,
    // shown as -1.00, while one without 3623 stores a weight of 0.00.
    EXPECT_EQ(Value("select coalesce(pa_size, -1) || ',' || weight || ',' || street || ',' || city from patients where pa_no "
                    "= '02345'")
                  .toString(),
              QStringLiteral("-1.00,0.00,Hauptstr. 1,50667 Köln"));
    EXPECT_TRUE(f->IsAppAbi());
    PutRequest(GdtWith(GdtWith(GdtWith(GdtSample(), "3000", "777"), "8410", "ABC07"), "3110", "W"));
    f->ActImportGDT->trigger();
    EXPECT_EQ(PaNo(), QStringLiteral("777"));
    // The word 'null' would appear for a null column. The expected "F,," therefore says that a
    // missing street and city are stored as empty strings, and that "W" in 3110 becomes "F".
    EXPECT_EQ(Value("select sex || ',' || coalesce(street, 'null') || ',' || coalesce(city, 'null') from patients where pa_no = '777'")
                  .toString(),
              QStringLiteral("F,,"));
    EXPECT_TRUE(f->IsAppAbi()) << "test 07 keeps the application";
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
}

// A request in the IBM character set read with "UTF-8" ticked: after its 9206 line the names
// are read in CP437, as the line says; without it they are no UTF-8 and the file is refused.
TEST_F(MainGdt, AnIbmRequestWithTheUtf8Setting)
{
    // Set before Start() so that the setting is already there when the window comes up.
    Seed("update or insert into settings (name, content) values ('GDT_UTF8', 'YES') matching (name)");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    PutRequest(GdtIbmNames({}));
    f->ActImportGDT->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().last().Text, QStringLiteral("Invalid import file found."));
    EXPECT_TRUE(QFileInfo::exists(Request()));
    EXPECT_EQ(Value("select count(*) from patients").toInt(), 0);

    PutRequest(GdtIbmNames("2"));
    f->ActImportGDT->trigger();
    // Still the one box from the refused file: the second request went through without a message.
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Request()));
    EXPECT_EQ(Value("select name || ',' || prename || ',' || street || ',' || city from patients where pa_no = '02345'").toString(),
              QStringLiteral("Bäuerle-Kühn,Jürgen,Königstraße 9,80331 München"));
    EXPECT_EQ(PaNo(), QStringLiteral("02345"));
    EXPECT_TRUE(f->IsApp2430());
}

TEST_F(MainGdt, AnExistingPatient)
{
    Seed("insert into patients (pa_id, pa_no, name, prename, sex, city) values (50, '02345', 'Alt', 'Anna', 'F', 'Bonn')");
    Seed("insert into patients (pa_id, pa_no, name, prename) values (51, '999', 'Other', 'One')");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    // Another patient is made current first, so that "999" after Cancel and "02345" after Keep
    // show whether the import moved the selection.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(51));
    // The coalesce is needed because overriding empties the city; a null there would turn the
    // whole text into null.
    const QString row = QStringLiteral("select name || ',' || prename || ',' || sex || ',' || coalesce(city, '') from patients where pa_id = 50");

    PutRequest(GdtSample());
    AnswerQuestion("BtnCancel");
    f->ActImportGDT->trigger();
    EXPECT_TRUE(QFileInfo::exists(Request()));
    EXPECT_EQ(PaNo(), QStringLiteral("999"));
    EXPECT_EQ(ImportPaID, 0);
    EXPECT_TRUE(f->IsAppAbi());

    // Cancel left the request file in place, so this second run reads the same file. Keeping the
    // stored data still selects the patient, sets the marker, switches the application and removes
    // the file.
    AnswerQuestion("BtnKeep");
    f->ActImportGDT->trigger();
    EXPECT_FALSE(QFileInfo::exists(Request()));
    EXPECT_EQ(Value(row).toString(), QStringLiteral("Alt,Anna,F,Bonn"));
    EXPECT_EQ(PaNo(), QStringLiteral("02345"));
    EXPECT_EQ(ImportPaID, 50);
    EXPECT_TRUE(f->IsApp2430());

    // The previous import consumed the file, so it is written again. Overriding also clears what
    // the request does not contain: the city "Bonn" becomes empty.
    PutRequest(GdtSample());
    AnswerQuestion("BtnOverride");
    f->ActImportGDT->trigger();
    EXPECT_EQ(Value(row).toString(), QStringLiteral("Beispiel,Jörg,M,"));
    EXPECT_EQ(Value("select count(*) from patients").toInt(), 2);
}

// A request while a search filters the patient list: the requested patient, known or new,
// becomes the current row (the search is cleared to find him), so that whatever is measured
// next goes to him; a search that shows him stays.
TEST_F(MainGdt, ARequestWhileASearchFiltersTheList)
{
    Seed("insert into patients (pa_id, pa_no, name, prename) values (50, '02345', 'Alt', 'Anna')");
    Seed("insert into patients (pa_id, pa_no, name, prename) values (51, '999', 'Zeta', 'Zora')");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    // Searches as a user does: the field is chosen by the column index stored in the combo box,
    // and Return in the edit starts the search.
    const auto search = [f](const char *Name) {
        f->CmbSearchField1->setCurrentIndex(f->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("NAME")));
        f->EdtSearch1->setText(QString::fromUtf8(Name));
        QTest::keyClick(f->EdtSearch1, Qt::Key_Return);
    };
    // The order of the cases matters because they share one database. The second adds patient 777,
    // which is why it lists 3 rows instead of 2. The third finds "Alt" because the first answered
    // with "BtnKeep" and left the name alone. Listed == 1 also stands for "the search was kept" in
    // the checks below.
    const struct
    {
        const char *Case;
        const char *Search;
        QByteArray PaNo;
        bool Known;
        int Listed; // rows of the list after the import
    } cases[] = {
        {"known, hidden", "Zeta", "02345", true, 2},
        {"new, hidden", "Zeta", "777", false, 3},
        {"known, shown", "Alt", "02345", true, 1},
    };
    // The row of a patient in the grid.
    const auto row = [](int PaId) {
        const TFBDataset &q = *DMMain->QryPatients;
        for (int r = 0; r < q.RecordCount(); ++r)
            if (q.Value(r, q.FieldIndex("PA_ID")).toInt() == PaId)
                return r;
        return -1;
    };
    for (const auto &c : cases) {
        // The user had clicked a patient before searching.
        f->ActUnSelectUnFilter->trigger();
        // The row is looked up after the filter has been lifted, since a hidden patient would give
        // -1. This old selection must not remain beside the requested patient, which the check for
        // a single selected row covers.
        f->GrdPatients->selectionModel()->select(f->GrdPatients->model()->index(row(50), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        search(c.Search);
        ASSERT_EQ(DMMain->QryPatients->RecordCount(), 1) << c.Case;
        PutRequest(GdtWith(GdtSample(), "3000", c.PaNo));
        // A new patient raises no question. Arming the answer anyway would let the timer fire
        // without a dialog and fail the test.
        if (c.Known)
            AnswerQuestion("BtnKeep");
        f->ActImportGDT->trigger();
        EXPECT_EQ(PaNo(), QString::fromLatin1(c.PaNo)) << c.Case;
        EXPECT_EQ(ImportPaID, DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger()) << c.Case;
        EXPECT_EQ(f->LblPatNo->text(), QString::fromLatin1(c.PaNo)) << c.Case;
        if (c.Listed > 1) {
            // The grid shows him alone, as the current row.
            const QModelIndexList selected = f->GrdPatients->selectionModel()->selectedRows();
            ASSERT_EQ(selected.size(), 1) << c.Case;
            EXPECT_EQ(selected[0].row(), DMMain->QryPatients->RowIndex()) << c.Case;
        }
        EXPECT_EQ(DMMain->QryPatients->RecordCount(), c.Listed) << c.Case;
        EXPECT_EQ(f->EdtSearch1->text(), c.Listed == 1 ? QString::fromUtf8(c.Search) : QString()) << c.Case;
        EXPECT_EQ(f->BtnDisableSearch->isEnabled(), c.Listed == 1) << c.Case;
        EXPECT_FALSE(QFileInfo::exists(Request())) << c.Case;
        EXPECT_TRUE(f->IsApp2430()) << c.Case;
        // Back to ABI, so that IsApp2430() in the next round proves a fresh switch.
        f->ActDevABI->trigger();
    }
    EXPECT_TRUE(Boxes().isEmpty());
}

// A patient the list cannot be put on (here the search is not cleared) is said; the import
// stops there: the marker of the requested patient stays as it was.
TEST_F(MainGdt, ARequestedPatientThatCannotBeSelected)
{
    Seed("insert into patients (pa_id, pa_no, name, prename) values (51, '999', 'Zeta', 'Zora')");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    // The filter is set on the dataset itself, past the search fields of the window.
    FilterPatients(*DMMain->QryPatients, QStringLiteral("NAME"), QStringLiteral("Zeta"), QString(), QString());
    PutRequest(GdtSample());
    int app = -1;
    ASSERT_TRUE(ReadGdtImport(Request(), app, f));
    // The two halves of the import are called directly here so that an empty function can be
    // passed where the list would otherwise be freed of its search. The filter on "Zeta" then
    // keeps patient 02345 out of reach, which gives gsNotSelected.
    EXPECT_EQ(StoreGdtPatient(f, [] {}), gsNotSelected);
    EXPECT_EQ(ImportPaID, 0);
    EXPECT_EQ(PaNo(), QStringLiteral("999"));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("02345 (Beispiel, Jörg)"))) << Boxes()[0].Text.toStdString();
}

TEST_F(MainGdt, ADatabaseErrorEndsTheImport)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    // A name of 300 characters is refused by the database. The error must leave everything as
    // before: file kept, no marker, no row, no change of application.
    PutRequest(GdtWith(GdtSample(), "3101", QByteArray(300, 'N')));
    f->ActImportGDT->trigger();
    EXPECT_TRUE(QFileInfo::exists(Request()));
    EXPECT_EQ(ImportPaID, 0);
    EXPECT_EQ(Value("select count(*) from patients").toInt(), 0);
    EXPECT_TRUE(f->IsAppAbi());
    EXPECT_FALSE(Boxes().isEmpty());
}

TEST_F(MainGdt, ExportEnablingAndThePendingResultOnClosing)
{
    SeedRequestedPatient();
    Seed("insert into patients (pa_id, pa_no, name, prename) values (61, '61', 'Other', 'One')");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(60));
    f->PatientDataChange();
    EXPECT_FALSE(f->ActExportGDT->isEnabled()) << "not the requested patient";

    // "ABC02" keeps the window in ABI, the application whose export command is checked here.
    PutRequest(GdtWith(GdtSample(), "8410", "ABC02"));
    AnswerQuestion("BtnKeep");
    f->ActImportGDT->trigger();
    ASSERT_EQ(ImportPaID, 60);
    f->PatientDataChange();
    EXPECT_TRUE(f->ActExportGDT->isEnabled());
    EXPECT_FALSE(f->ActExportGDT_SM->isEnabled());
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(61));
    f->PatientDataChange();
    EXPECT_FALSE(f->ActExportGDT->isEnabled()) << "another patient, no measure";
    // The permanent export lifts the condition that the patient was requested, but not the need
    // for a measure: patient 61 has none, so the command stays disabled.
    PermanentGdtExport = true;
    f->PatientDataChange();
    EXPECT_FALSE(f->ActExportGDT->isEnabled()) << "no measure";
    PermanentGdtExport = false;
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(60));
    f->PatientDataChange();

    // The command writes the result and clears the marker: closing writes no second file. A
    // result the practice software has not fetched yet is replaced; the file keeps the group
    // through which that software reads it.
    ASSERT_TRUE(TestEnv::PutFile(Result(), "older result"));
    // Giving the file to owner 0 and group 12346 needs root rights, without which the test stops
    // here. The unusual group makes sure that a newly created file with the group of the process
    // would be noticed.
    ASSERT_EQ(::chown(QFile::encodeName(Result()).constData(), 0, 12346), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Result()).constData(), 0660), 0);
    // Marks measure 60 as waiting for export, the state in which closing would write a result.
    ImportPatient.LastMEID = 60;
    f->ActExportGDT->trigger();
    ASSERT_TRUE(QFileInfo::exists(Result()));
    EXPECT_NE(TestEnv::GetFile(Result()), "older result");
    struct stat written;
    ASSERT_EQ(::stat(QFile::encodeName(Result()).constData(), &written), 0);
    // st_mode also holds the file type; the mask leaves the permission bits to compare with 0660.
    EXPECT_EQ(written.st_mode & 07777, 0660u);
    EXPECT_EQ(written.st_gid, 12346u);
    EXPECT_EQ(ImportPatient.LastMEID, 0);
    // With the first result removed, any file found after closing must have been written by the
    // closing itself.
    QFile::remove(Result());
    f->CloseWithoutQuestion();
    EXPECT_FALSE(QFileInfo::exists(Result()));
}

// "GDT export permanently on" ticked or cleared in the settings: the export commands follow
// when the dialog closes with OK, not only after a restart.
TEST_F(MainGdt, PermanentExportFromTheSettingsAtOnce)
{
    SeedRequestedPatient();
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(60)); // with a measure, not the requested patient
    EXPECT_FALSE(f->ActExportGDT->isEnabled());
    // Ticked first, then cleared: this checks both directions and ends with the permanent export
    // off again.
    for (const bool permanent : {true, false}) {
        SCOPED_TRACE(permanent);
        AnswerModal([permanent](QWidget *W) {
            auto *s = qobject_cast<TFrmSettings *>(W);
            ASSERT_NE(s, nullptr);
            s->ChbPermanentGDTExport->setChecked(permanent);
            s->BtnOK->click();
        });
        f->ActSettings->trigger();
        EXPECT_EQ(ReadDbSetting("PERMANENT_GDT_EXPORT"), permanent ? "YES" : "NO");
        EXPECT_EQ(f->ActExportGDT->isEnabled(), permanent);
    }
}

TEST_F(MainGdt, ThePendingResultOnClosing)
{
    SeedRequestedPatient();
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(60));
    // Each case breaks one condition for a pending result: there must be a marker, it must belong
    // to the current patient, and it must be of the kind the active application exports, a measure
    // for ABI and not a period.
    const struct
    {
        const char *Case;
        const char *PaNo;
        int LastMEID;
        int LastPEID;
    } none[] = {{"no marker", "02345", 0, 0}, {"another patient", "777", 60, 0}, {"a period marker in ABI", "02345", 0, 5}};
    for (const auto &c : none) {
        ImportPatient.PaNo = QLatin1String(c.PaNo);
        ImportPatient.LastMEID = c.LastMEID;
        ImportPatient.LastPEID = c.LastPEID;
        f->GdtPendingResults();
        EXPECT_FALSE(QFileInfo::exists(Result())) << c.Case;
    }
    ImportPatient.PaNo = QStringLiteral("02345");
    // LastPEID is still 5 from the last case above; in ABI it does not keep the measure from being
    // written.
    ImportPatient.LastMEID = 60;
    f->CloseWithoutQuestion();
    ASSERT_TRUE(QFileInfo::exists(Result()));
    EXPECT_TRUE(TestEnv::GetFile(Result()).contains("8316ORVANA_ABI"));
    EXPECT_EQ(ImportPatient.LastMEID, 0);
}

TEST_F(MainGdt, TheSpO2Result)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    SeedRequestedPatient();
    Seed("insert into periods (pe_id, pa_id, start_date, end_date, device, avg_o2) values (70, 60, '2024-03-10 22:00', "
         "'2024-03-11 06:00', 'O', 95.5)");
    TFrmMain *f = StartSpO2();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->ActExportGDT_SpO2->isEnabled()) << "not the requested patient";
    // Sets by hand what an import would have left, so the test needs no request file.
    ImportPaID = 60;
    f->PatientDataChange();
    EXPECT_TRUE(f->ActExportGDT_SpO2->isEnabled());
    EXPECT_FALSE(f->ActExportGDT->isEnabled());
    EXPECT_FALSE(f->ActExportGDT_SM->isEnabled());

    ImportPatient.PaNo = QStringLiteral("02345");
    ImportPatient.LastPEID = 70;
    f->CloseWithoutQuestion();
    ASSERT_TRUE(QFileInfo::exists(Result()));
    const QByteArray result = TestEnv::GetFile(Result());
    EXPECT_TRUE(result.contains("8316ORVANA_SPO2\r\n"));
    // The value comes from avg_o2 of the seeded period 70; the decimal point depends on the
    // English format chosen at the top.
    EXPECT_TRUE(result.contains("6228AVGTOTAL             95.5%\r\n"));
    EXPECT_EQ(ImportPatient.LastPEID, 0);
}

TEST_F(MainGdt, TheResultWithTheCompletePrintout)
{
    SeedRequestedPatient();
    Seed("update or insert into settings (name, content) values ('PDF_WITH_GDT', 'YES') matching (name)");
    // The printout needs this report file in the program folder. QFile::copy does not overwrite,
    // so the assertion also fails if one is already there.
    ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(60));
    // The dialog is answered from its own event loop, so the answer is set up before the export is
    // called. Looking for "ChkDsa" confirms that it is the expected one.
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
        static_cast<QDialog *>(W)->accept();
    });
    f->ActExportGDTExecute();
    const QString pdf = Folder + QStringLiteral("/abi_02345_20240315_081500_cpl.pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QByteArray result = TestEnv::GetFile(Result());
    // The result must name the PDF by its full path in a 6305 line of its own, ended by CR LF.
    EXPECT_TRUE(result.contains("6305" + pdf.toUtf8() + "\r\n"));
    EXPECT_EQ(GdtLineCheck(result, false), QString());
    QProcess info;
    // Needs the pdfinfo program on the machine; an exit code of 0 means it could read the PDF.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished());
    EXPECT_EQ(info.exitCode(), 0);
    // Kept for the checks with outside tools.
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/gdt/");
    QDir().mkpath(artifacts);
    for (const QString &name : {QStringLiteral("abi_with_pdf.gdt"), QStringLiteral("abi_02345_20240315_081500_cpl.pdf")}) {
        // QFile::copy refuses an existing target, so the copy of an earlier run is removed first.
        QFile::remove(artifacts + name);
        QFile::copy(name.endsWith(QLatin1String(".pdf")) ? pdf : Result(), artifacts + name);
    }
}

// Two SpO2 periods of one night: each result names the complete printout of its own period,
// and the second printout leaves the first one's file as it is.
TEST_F(MainGdt, TwoSpO2PeriodsOfOneNight)
{
    SeedRequestedPatient();
    // Both periods start on 10 March, so the date alone would give their printouts the same name.
    // The time down to the second separates them: 22:00:05 gives "220005" and 23:30:00 gives
    // "233000".
    Seed("insert into periods (pe_id, pa_id, start_date, end_date, device) values (70, 60, '2024-03-10 22:00:05', "
         "'2024-03-11 01:00', 'O')");
    Seed("insert into periods (pe_id, pa_id, start_date, end_date, device) values (71, 60, '2024-03-10 23:30:00', "
         "'2024-03-11 06:00', 'O')");
    Seed("update or insert into settings (name, content) values ('PDF_WITH_GDT', 'YES') matching (name)");
    ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    TFrmMain *f = StartSpO2();
    ASSERT_NE(f, nullptr);
    const struct
    {
        int PeId;
        const char *Pdf;
    } periods[] = {{71, "spo2_02345_20240310_233000_cpl.pdf"}, {70, "spo2_02345_20240310_220005_cpl.pdf"}};
    QMap<QString, QByteArray> written;
    for (const auto &p : periods) {
        SCOPED_TRACE(p.Pdf);
        ASSERT_TRUE(DMMain->QrySpO2Periods->LocateKey(p.PeId));
        // Emptied in each round so that the NewReport call found below belongs to this period and
        // not to the one before.
        TStubPages::Of(appSpO2).Calls.clear();
        AnswerModal([](QWidget *W) {
            ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
            static_cast<QDialog *>(W)->accept();
        });
        f->ActExportGDT_SpO2Execute();
        const QString pdf = Folder + QLatin1Char('/') + QLatin1String(p.Pdf);
        ASSERT_TRUE(QFileInfo::exists(pdf));
        EXPECT_TRUE(TStubPages::Of(appSpO2).Calls.contains(QStringLiteral("NewReport(ev,%1,-)").arg(p.PeId)));
        // Both exports write to the same result path, so the result is read here, before the next
        // round replaces it. The PDF bytes are kept for the comparison after the loop.
        const QByteArray result = TestEnv::GetFile(Result());
        EXPECT_TRUE(result.contains("6305" + pdf.toUtf8() + "\r\n"));
        EXPECT_EQ(GdtLineCheck(result, false), QString());
        written[pdf] = TestEnv::GetFile(pdf);
    }
    EXPECT_EQ(QDir(Folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 2);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        EXPECT_EQ(TestEnv::GetFile(it.key()), it.value()) << "the first printout's file is kept";
}

} // namespace
