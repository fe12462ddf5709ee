// The SQL script runner window: immediate runs, errors, cancel, closing, dropped files.
#include "dbkeeper/QvuFraSqlScriptExec.h"
#include "dbkeeper/QvuFrmSqlScriptExec.h"

#include "DbkeeperTestSupport.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

using namespace DbkeeperTest;

namespace {

// Drives the script runner window against a fresh local database with one empty table T. A test
// puts its scripted answers into TBoxes::Answers2 before the step that raises a box; the boxes
// shown are collected in TBoxes::Shown, as title, bar and text where there is a title. Outcomes
// are judged by those boxes, the frame's last result and log, and the rows left in T. The language
// is switched to 2 for the expected English texts and set back to 1 afterwards, because the
// dispatcher is shared by the whole process.
struct TScriptFixture : ::testing::Test
{
    std::unique_ptr<TFBConnection> Db;
    TBoxes Boxes;

    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        Db = TestDb::CreateLocal(QStringLiteral("runner"));
        Db->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
    }
    void TearDown() override { DmLangQvu()->LangDisp()->SetActiveLanguage(1); }
    // Counts in a transaction of its own. Firebird shows no uncommitted rows of other
    // transactions, so work the runner has left open or rolled back does not count.
    int Rows()
    {
        TFBTransaction tr(*Db);
        TFBStatement st(tr, QStringLiteral("select count(*) from T"));
        st.Execute();
        return st.Fields(0).AsInteger();
    }
};

} // namespace

TEST_F(TScriptFixture, ImmediateRunThatSucceedsClosesThroughTheCommitQuestion)
{
    TBoxes::Answers2 = {-1, -1}; // the success box, then "Commit" of the close question
    EXPECT_TRUE(TFrmSqlScriptExec::Execute(TDbIbc::Class(), Db.get(),
                                           QStringList{"insert into T values (1);", "insert into T values (2);"}, false, true));
    EXPECT_EQ(Rows(), 2);
    ASSERT_EQ(TBoxes::Shown.size(), 2);
    EXPECT_EQ(TBoxes::Shown[0], QStringLiteral("Success|Script executed successfully."));
    EXPECT_EQ(TBoxes::Shown[1], QStringLiteral("The Transaction is open|COMMIT Transaction?"));
}

// A program that ends (SIGTERM) closes the runner without the question and keeps nothing of
// its open transaction.
TEST_F(TScriptFixture, EndingProgramRollsBackWithoutAsking)
{
    TFrmSqlScriptExec form(TDbIbc::Class(), Db.get());
    form.show();
    form.FraScript->MmoScript->setPlainText(QStringLiteral("insert into T values (1);\ninsert into T values (2);"));
    TBoxes::Answers2 = {-1}; // the success box
    form.FraScript->ExecuteScript();
    ASSERT_EQ(TBoxes::Shown.size(), 1) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    SetProgramEnding(true);
    // The ending flag is process-wide, so the guard clears it however the test is left; otherwise
    // later tests would close their windows without a question.
    auto reset = qScopeGuard([] { SetProgramEnding(false); });
    EXPECT_TRUE(form.close());
    EXPECT_EQ(TBoxes::Shown.size(), 1) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TScriptFixture, FailingStatementKeepsTheWindowOpen)
{
    TFrmSqlScriptExec form(TDbIbc::Class(), Db.get());
    form.Setup(QStringList{"insert into T values (1);", "insert into NOSUCH values (2);", "insert into T values (3);"}, true,
               true);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.PnlWarning->isVisible());
    EXPECT_EQ(form.FraScript->LastResult(), srError);
    EXPECT_EQ(form.FraScript->PgcMain->currentIndex(), 1);
    const QString log = form.FraScript->MmoResult->toPlainText();
    EXPECT_TRUE(log.contains(QLatin1String("NOSUCH")));
    EXPECT_TRUE(log.contains(QLatin1String("*** StartLine: 2")));
    EXPECT_TRUE(log.section(QLatin1Char('\n'), -1).startsWith(QLatin1String("Execution Time: ")));
    EXPECT_FALSE(log.contains(QLatin1String("values (3)")));
    EXPECT_TRUE(TBoxes::Shown.last().startsWith(QLatin1String("Error|There has been an error")));
    // The open, paste, execute and clear commands work again on the script page.
    form.FraScript->PgcMain->setCurrentIndex(0);
    EXPECT_TRUE(form.FraScript->ActOpen->isEnabled());
    // The first insert succeeded and its transaction survives the error, so there is still
    // something to commit or roll back.
    EXPECT_TRUE(form.FraScript->ActCommit->isEnabled());
    TBoxes::Answers2 = {-2}; // "Rollback" of the close question
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Succeeded());
    // Zero rows shows that the rollback also took back the insert that had worked before the
    // error.
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TScriptFixture, CancelClosingAndDroppedFiles)
{
    // Closing before any run gives true without a question.
    {
        TFrmSqlScriptExec form(TDbIbc::Class(), Db.get());
        form.show();
        form.close();
        EXPECT_TRUE(form.Succeeded());
        EXPECT_TRUE(TBoxes::Shown.isEmpty());
    }
    // A cancel from the progress window: aborted.
    TFrmSqlScriptExec form(TDbIbc::Class(), Db.get());
    form.show();
    form.FraScript->MmoScript->setPlainText(QStringLiteral("insert into T values (1);\ninsert into T values (2);"));
    auto *timer = new QTimer(&form);
    // ExecuteScript does not return until the run is over, so the click has to come from a timer
    // served while it runs. The timer fires repeatedly because the progress window does not exist
    // at first and FrmProgress() may still be null.
    QObject::connect(timer, &QTimer::timeout, [] {
        if (TFrmProgress *p = FrmProgress())
            p->BtnCancel->click();
    });
    timer->start(0);
    form.FraScript->ExecuteScript();
    timer->stop();
    EXPECT_EQ(form.FraScript->LastResult(), srAborted);
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Script execution aborted."));

    // One dropped file loads; two are refused.
    const QString dir = TestEnv::NewTempDir(QStringLiteral("drop"));
    ASSERT_TRUE(TestEnv::PutFile(dir + QStringLiteral("/a.sql"), "select 1 from rdb$database;\n"));
    // b.sql is never created: the refusal depends on the number of files, before their content
    // matters.
    form.FraScript->FilesDropped({dir + QStringLiteral("/a.sql"), dir + QStringLiteral("/b.sql")});
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Please drop exactly one script file."));
    form.FraScript->FilesDropped({dir + QStringLiteral("/a.sql")});
    EXPECT_EQ(form.FraScript->MmoScript->toPlainText(), QStringLiteral("select 1 from rdb$database;"));
    EXPECT_EQ(form.FraScript->PgcMain->currentIndex(), 0);
    TBoxes::Answers2 = {-2};
    form.close();
}
