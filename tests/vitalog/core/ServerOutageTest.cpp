// The data module on a Firebird server of the test's own that freezes (SIGSTOP), stops and
// comes back: what the user is told, what the lists show, and that work goes on once the
// server is back, without a restart of the program.

#include "support/VitalogStart.h"
#include "vitalog/core/FrmPatient.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

using namespace VitalogTest;

namespace {

const QString NoAnswer = QStringLiteral("The database server does not answer.");
const QString Unreachable = QStringLiteral("The connection to the database server was lost: the server cannot be reached.");

} // namespace

class ServerOutage : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        ASSERT_TRUE(Server.Error().isEmpty()) << Server.Error().toStdString();
        const QString path = Server.NewPath(QStringLiteral("outage"));
        ASSERT_TRUE(QFile::copy(ProductDb::ShippedPath(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        Dm = NewDataModule();
        Server.Use(Dm->Connection(), path);
        // The program's bounds, shortened for the test: the server is checked after 1 s, the
        // check and an attach wait 2 s each.
        Dm->Connection().SetAnswerCheck(1, 2);
        Dm->Connection().SetConnectTimeout(2);
        Dm->Connection().Connect();
        Dm->siLangDispatcher()->SetActiveLanguage(2);
        Dm->UpdateStrings();
        Exec("delete from patients");
        Exec("insert into patients (pa_id, pa_no, name) values (101, '1-A', 'Meier')");
        Exec("insert into patients (pa_id, pa_no, name) values (102, '2-B', 'Schulz')");
        for (int i = 0; i < 3; ++i)
            Exec(QStringLiteral("insert into measures (me_id, pa_id, date_pre) values (%1, 101, '2024-03-0%2 08:00')").arg(201 + i).arg(i + 1));
        Exec("insert into measures (me_id, pa_id, date_pre) values (301, 102, '2024-04-01 08:00')");
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(101));
        ASSERT_EQ(Dm->QryMeasures->RecordCount(), 3);
    }
    void TearDown() override
    {
        Server.Thaw();
        VitalogStart::TearDown();
    }

    void Exec(const QString &Sql)
    {
        TFBConnection db;
        Server.Use(db, Dm->Connection().Database());
        db.Connect();
        db.ExecuteImmediate(Sql);
    }
    // A command of the user on the patient list: errors go where the program sends them.
    void RefreshPatients()
    {
        try {
            Dm->QryPatients->Refresh();
        } catch (const EFBError &e) {
            Dm->HandleFBException(e);
        }
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TBox &b : Boxes())
            texts << b.Text.trimmed();
        return texts;
    }

    TestDb::TOwnServer Server;
    TDMMain *Dm = nullptr;
};

// A frozen server: a command is told within the bound that the server does not answer, the
// list keeps its rows; the measures of another patient that cannot be read are said, and the
// list shows none rather than the first patient's; once the server goes on, the next command
// works and the open lists are read again.
TEST_F(ServerOutage, FrozenServerIsSaidWithinTheBoundAndWorkGoesOnAfterwards)
{
    Server.Freeze();
    {
        TestDb::TSafetyThaw safety(Server.Pid());
        QElapsedTimer clock;
        clock.start();
        RefreshPatients();
        EXPECT_LT(clock.elapsed(), 8000);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(BoxTexts()[0].startsWith(NoAnswer)) << BoxTexts()[0].toStdString();
        EXPECT_EQ(Dm->QryPatients->RecordCount(), 2);

        // After the box: the other patient's measures cannot be read either.
        QTest::qWait(1100);
        clock.restart();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(102));
        EXPECT_LT(clock.elapsed(), 8000);
        ASSERT_EQ(Boxes().size(), 2);
        EXPECT_TRUE(BoxTexts()[1].startsWith(NoAnswer)) << BoxTexts()[1].toStdString();
        EXPECT_TRUE(Dm->QryMeasures->Active());
        EXPECT_EQ(Dm->QryMeasures->RecordCount(), 0);
        // It knows that its rows could not be read (its grid says so); the patients were read.
        EXPECT_TRUE(Dm->QryMeasures->ReadFailed());
        EXPECT_FALSE(Dm->QryPatients->ReadFailed());
    }

    Server.Thaw();
    QTest::qWait(1100); // the user reads the box
    Boxes().clear();
    RefreshPatients();
    EXPECT_TRUE(Boxes().isEmpty()) << BoxTexts().join('\n').toStdString();
    EXPECT_EQ(Dm->QryPatients->RecordCount(), 2);
    EXPECT_TRUE(TestEnv::ProcessEventsUntil([this] { return Dm->QryMeasures->RecordCount() == 1; }));
    EXPECT_EQ(Dm->QryMeasures->FieldByName(QStringLiteral("ME_ID")).AsInteger(), 301);
    EXPECT_FALSE(Dm->QryMeasures->ReadFailed());
}

// A server that stops: the loss is said once however many reads fail on it. The same server
// started again: the first command after it works without a box (a dialog's OK stores what
// was typed), and the lists are read again, now with what another workstation stored.
TEST_F(ServerOutage, RestartedServerServesTheFirstCommand)
{
    ASSERT_TRUE(Server.Stop());
    RefreshPatients();
    RefreshPatients();
    ASSERT_TRUE(Dm->QryPatients->LocateKey(102));
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts().value(0).startsWith(Unreachable)) << BoxTexts().join('\n').toStdString();
    EXPECT_EQ(Dm->QryPatients->RecordCount(), 2);
    ASSERT_TRUE(Dm->QryPatients->LocateKey(101));

    ASSERT_TRUE(Server.Start());
    Exec("insert into patients (pa_id, pa_no, name) values (103, '3-C', 'Neu')");
    QTest::qWait(1100);
    Boxes().clear();
    TFrmPatient f(nullptr, dmEdit);
    f.SetControls();
    f.EdtCity->setText("Hamburg");
    f.BtnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().isEmpty()) << BoxTexts().join('\n').toStdString();
    TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select city from patients where pa_id = 101"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsString(), "Hamburg");
    EXPECT_TRUE(TestEnv::ProcessEventsUntil([this] { return Dm->QryPatients->RecordCount() == 3; }));
}

// A command whose first call attached again and whose next call meets a server that froze in
// between: the open lists are read again only once the command is over, never in the middle of
// it (the rows the command works on stay as they were), and the next call is given up within
// the bound. Once the server is back, the lists are read again.
TEST_F(ServerOutage, ListsAreReadAgainOnlyOnceTheCommandThatAttachedAgainIsOver)
{
    const int mine = Dm->SelectOneInt(QStringLiteral("select current_connection from rdb$database"));
    Exec(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(mine));
    int listReads = 0;
    QObject counter;
    QObject::connect(Dm->QryPatients, &TFBDataset::AboutToReset, &counter, [&] { ++listReads; });
    TestDb::TSafetyThaw safety(Server.Pid());

    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(Dm->SelectOneInt(QStringLiteral("select current_connection from rdb$database")), mine);
    Server.Freeze();
    EXPECT_FALSE(Dm->InsertSetting(QStringLiteral("OUTAGE_TEST"), QStringLiteral("1")));
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(listReads, 0) << "the lists were read in the middle of the command";
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].startsWith(NoAnswer)) << BoxTexts()[0].toStdString();
    EXPECT_EQ(Dm->QryPatients->RecordCount(), 2);
    EXPECT_EQ(Dm->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger(), 101);

    Server.Thaw();
    QTest::qWait(1100); // the user reads the box
    Exec("insert into patients (pa_id, pa_no, name) values (103, '3-C', 'Neu')");
    Boxes().clear();
    RefreshPatients();
    EXPECT_TRUE(Boxes().isEmpty()) << BoxTexts().join('\n').toStdString();
    EXPECT_TRUE(TestEnv::ProcessEventsUntil([this] { return Dm->QryPatients->RecordCount() == 3; }));
}
