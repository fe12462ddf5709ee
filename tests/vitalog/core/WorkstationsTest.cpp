// Several workstations on one server: this process's data module and its dialogs are one
// workstation, a second connection to the same database on the test server is the other.

#include "support/DialogTest.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/core/FrmTemplate.h"
#include "vitalog/core/UntRecordGuard.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace VitalogTest;

class Workstations : public DialogTest
{
protected:
    Workstations() { FOnServer = true; }

    void SetUp() override
    {
        DialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Other = TestDb::RemoteConnection(FPath);
        Other->Connect();
        Exec("delete from patients");
        Exec("delete from rem_templates");
        Exec("insert into patients (pa_id, pa_no, name, city, insurance_no) values (101, '1-B', 'Meier', 'Köln', 'K-1')");
        Exec("insert into patients (pa_id, pa_no, name, city, insurance_no) values (102, '2-B', 'Schulz', 'Bonn', 'K-2')");
        Exec("insert into measures (me_id, pa_id, date_pre, remarks) values (201, 101, '2024-03-01 08:00', 'first')");
        Exec("insert into rem_templates (te_id, te_name, te_content) values (301, 'Standard', 'text')");
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(101));
    }
    void TearDown() override
    {
        Other.reset();
        DialogTest::TearDown();
    }

    // The other workstation's statement, committed.
    void OtherExec(const QString &Sql) { Other->ExecuteImmediate(Sql); }

    std::unique_ptr<TFBConnection> Other;
};

// A dialog of this workstation on a row the other workstation changes or deletes while it is
// open: each answer to the question, and the deleted row.
TEST_F(Workstations, PatientChangedOrDeletedElsewhereIsNeverOverwrittenSilently)
{
    const struct
    {
        const char *Case;
        const char *OtherSql; // run by the other workstation after the dialog opened
        int Answer;           // to the question (none for a deletion)
        bool Accepted;
        const char *City;      // stored afterwards
        const char *Insurance; // stored afterwards
        const char *DialogCity; // shown afterwards in the dialog
    } cases[] = {
        {"back to the entries", "update patients set city = 'Berlin' where pa_id = 101", IDCANCEL, false, "Berlin", "K-1", "Köln"},
        {"stored values", "update patients set city = 'Berlin' where pa_id = 101", IDNO, false, "Berlin", "K-1", "Berlin"},
        {"overwrite", "update patients set city = 'Berlin' where pa_id = 101", IDYES, true, "Köln", "K-99", "Köln"},
        {"deleted", "delete from patients where pa_id = 101", 0, false, nullptr, nullptr, "Köln"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        OtherExec("update or insert into patients (pa_id, pa_no, name, city, insurance_no) values (101, '1-B', 'Meier', 'Köln', 'K-1') "
                  "matching (pa_id)");
        Boxes().clear();
        TFrmPatient f(nullptr, dmEdit);
        f.SetControls();
        OtherExec(QString::fromUtf8(c.OtherSql));
        f.EdtInsuranceNo->setText("K-99");
        Answers() = {c.Answer};
        f.BtnOKClick();
        EXPECT_EQ(f.result() == QDialog::Accepted, c.Accepted);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, c.Answer ? RecordChangedText() : RecordDeletedText());
        EXPECT_EQ(f.EdtCity->text(), QString::fromUtf8(c.DialogCity));
        if (!c.City) {
            EXPECT_EQ(Count("select count(*) from patients where pa_id = 101"), 0);
            EXPECT_EQ(f.EdtInsuranceNo->text(), "K-99"); // what was typed stays
            continue;
        }
        EXPECT_EQ(Value("select city from patients where pa_id = 101").toString(), QString::fromUtf8(c.City));
        EXPECT_EQ(Value("select insurance_no from patients where pa_id = 101").toString(), QString::fromUtf8(c.Insurance));
        if (c.Answer == IDNO) {
            // The stored values are now the loaded ones: OK writes without a question.
            Boxes().clear();
            f.EdtInsuranceNo->setText("K-98");
            f.BtnOKClick();
            EXPECT_EQ(f.result(), QDialog::Accepted);
            EXPECT_TRUE(Boxes().isEmpty());
            EXPECT_EQ(Value("select city from patients where pa_id = 101").toString(), "Berlin");
            EXPECT_EQ(Value("select insurance_no from patients where pa_id = 101").toString(), "K-98");
        }
    }
}

// The remark of a measure and a remark template, changed and deleted at the other workstation
// while their dialog is open.
TEST_F(Workstations, RemarkAndTemplateChangedOrDeletedElsewhere)
{
    struct TDialog
    {
        const char *Name;
        std::function<QDialog *()> Open; // shown with its text loaded
        std::function<QPlainTextEdit *(QDialog *)> Memo;
        const char *Change;
        const char *Delete;
        const char *Stored; // the column read back
    };
    const TDialog dialogs[] = {
        {"measure remark",
         [] {
             auto *d = new TFrmMeasRemarks(nullptr, 201, rmABI);
             d->SetControls();
             return d;
         },
         [](QDialog *d) { return static_cast<TFrmMeasRemarks *>(d)->MmoRemarks; },
         "update measures set remarks = 'other' where me_id = 201", "delete from measures where me_id = 201",
         "select remarks from measures where me_id = 201"},
        {"remark template",
         [] {
             auto *d = new TFrmTemplate(nullptr, dmEdit, 301, QString(), false);
             d->SetControls();
             return d;
         },
         [](QDialog *d) { return static_cast<TFrmTemplate *>(d)->MmoRemarks; },
         "update rem_templates set te_content = 'other' where te_id = 301", "delete from rem_templates where te_id = 301",
         "select te_content from rem_templates where te_id = 301"},
    };
    for (const TDialog &t : dialogs) {
        SCOPED_TRACE(t.Name);
        // Changed: the question; "No" shows the stored text, the next OK stores over it.
        {
            std::unique_ptr<QDialog> d(t.Open());
            OtherExec(QString::fromUtf8(t.Change));
            t.Memo(d.get())->setPlainText("typed");
            Boxes().clear();
            Answers() = {IDNO};
            d->findChild<QPushButton *>("BtnOK")->click();
            EXPECT_NE(d->result(), QDialog::Accepted);
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, RecordChangedText());
            EXPECT_EQ(t.Memo(d.get())->toPlainText(), "other");
            EXPECT_EQ(Value(QString::fromUtf8(t.Stored)).toString(), "other");
            t.Memo(d.get())->setPlainText("mine");
            d->findChild<QPushButton *>("BtnOK")->click();
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_EQ(Value(QString::fromUtf8(t.Stored)).toString(), "mine");
        }
        // Deleted: said, the dialog stays open with the typed text.
        {
            std::unique_ptr<QDialog> d(t.Open());
            OtherExec(QString::fromUtf8(t.Delete));
            t.Memo(d.get())->setPlainText("typed");
            Boxes().clear();
            d->findChild<QPushButton *>("BtnOK")->click();
            EXPECT_NE(d->result(), QDialog::Accepted);
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, RecordDeletedText());
            EXPECT_EQ(t.Memo(d.get())->toPlainText(), "typed");
        }
    }
}

// The other workstation holds the patient locked (an unfinished change): OK gives up after the
// lock timeout with a message, the dialog stays open, and a later OK stores.
TEST_F(Workstations, LockedRowEndsInAMessageAfterTheTimeout)
{
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    f.EdtCity->setText("Hamburg");

    // The other workstation's unfinished change; a helper thread ends it at the latest after
    // a minute, so that a wait without limit shows as a slow failure, not as a hang.
    TFBTransaction held(*Other, TFBIsolation::ReadCommitted);
    {
        TFBStatement st(held, QStringLiteral("update patients set name = 'Meier' where pa_id = 101"));
        st.Execute();
    }
    TestEnv::TLateAction release([&held] { held.Rollback(); }, 60);
    QElapsedTimer clock;
    clock.start();
    f.BtnOKClick();
    const qint64 waited = clock.elapsed();
    release.Now();

    EXPECT_LT(waited, (DbLockTimeout + 10) * 1000);
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("Another workstation is working on this record")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Value("select city from patients where pa_id = 101").toString(), "Köln");

    // The lock is gone: the same OK stores.
    Boxes().clear();
    f.BtnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Value("select city from patients where pa_id = 101").toString(), "Hamburg");
}

// Both workstations propose the same number for a new patient; the other stores first: OK
// says the number is taken, proposes the next free one and leaves it editable.
TEST_F(Workstations, NewPatientNumberTakenElsewhereIsProposedAgain)
{
    TFrmPatient f(nullptr, dmNew);
    f.SetControls();
    ASSERT_EQ(f.EdtPatNo->text(), "3");
    EXPECT_TRUE(f.EdtPatNo->isReadOnly());
    OtherExec("insert into patients (pa_id, pa_no, name) values (103, '3-B', 'Other')");
    f.EdtName->setText("Neu");
    f.BtnOKClick();
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.startsWith("Patient number 3 already exists.")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(f.EdtPatNo->text(), "4");
    EXPECT_FALSE(f.EdtPatNo->isReadOnly());
    EXPECT_EQ(f.EdtName->text(), "Neu");

    Boxes().clear();
    f.BtnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select pa_no from patients where pa_id = %1").arg(f.PaID())).toString(), "4-B");
}

// This workstation's attachment is cut off at the server (the engine's shutdown of an
// attachment, as when the server goes away): the next call attaches again and runs at the
// first try without a box, a dialog that was open stores what was typed, and the open lists
// are read again, with what the other workstation stored meanwhile.
TEST_F(Workstations, CutAttachmentIsReplacedByTheNextCallWithoutABox)
{
    const int rows = Dm->QryPatients->RecordCount();
    ASSERT_GT(rows, 0);
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    f.EdtCity->setText("Hamburg");

    const int mine = Dm->SelectOneInt(QStringLiteral("select current_connection from rdb$database"));
    OtherExec("insert into patients (pa_id, pa_no, name) values (103, '3-B', 'Neu')");
    OtherExec(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(mine));

    f.BtnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    EXPECT_FALSE(Dm->ConnectionLost());
    EXPECT_EQ(Value("select city from patients where pa_id = 101").toString(), "Hamburg");
    EXPECT_NE(Dm->SelectOneInt(QStringLiteral("select current_connection from rdb$database")), mine);
    EXPECT_TRUE(TestEnv::ProcessEventsUntil([this, rows] { return Dm->QryPatients->RecordCount() == rows + 1; }));
    EXPECT_TRUE(Dm->QryPatients->Active());
}

// Two workstations stand idle with their lists open while a third writes: the oldest active
// transaction of the database moves on, so garbage collection is not held back by them.
TEST_F(Workstations, IdleDataModulesHoldBackNoTransaction)
{
    auto second = std::unique_ptr<TDMMain>(new TDMMain);
    DMMain = Dm;
    TestDb::UseServer(second->Connection(), FPath);
    second->Connection().Connect();
    second->OpenQueries();
    ASSERT_TRUE(second->QryPatients->Active());
    Dm->QryPatients->Refresh();
    Dm->QryMeasures->Refresh();

    auto monitor = [this](const char *Column) {
        TFBTransaction tr(*Other, TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select %1 from mon$database").arg(QLatin1String(Column)));
        st.Execute();
        return st.Fields(0).AsInt64();
    };
    const qint64 next = monitor("mon$next_transaction");
    for (int i = 0; i < 3; ++i)
        OtherExec(QStringLiteral("update patients set city = 'Ort %1' where pa_id = 102").arg(i));
    EXPECT_GT(monitor("mon$oldest_active"), next);
}
